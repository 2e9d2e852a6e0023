#include "verify.h"

#include "scopeexit.h"

#include "sqlshape.h"
#include "sqltext.h"
#include "statementreader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <future>
#include <map>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace tav::backup {

namespace {

constexpr char kScratchMarker[] = "tav-verify"; // the comment of every scratch database

// What one statement of the file could do beyond the scratch database, read
// from the statements the import itself runs (one reader for both). A text
// check covers names and the first words of a statement; what runs later
// or is built while running (routine, trigger and event bodies, prepared
// statements, compound blocks), and string modes that would make the server
// read the text differently, it cannot prove harmless.
struct Findings {
    std::string refusal;
    std::string unprovable;
};

bool wordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

void examine(std::string_view sql, const std::string& live, Findings& found) {
    constexpr size_t kHead = 12;
    std::vector<std::string> head; // the first words, upper case; quoted names as they stand
    bool afterLiveName = false;
    auto name = [&](std::string word, bool quoted) {
        afterLiveName = word == live;
        if (head.size() < kHead) {
            if (!quoted)
                for (char& ch : word)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            head.push_back(std::move(word));
        }
    };
    const size_t n = sql.size();
    for (size_t i = 0; i < n && found.refusal.empty();) {
        const char c = sql[i];
        const char next = i + 1 < n ? sql[i + 1] : '\0';
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (afterLiveName && c == '.') {
            found.refusal = "odwołuje się wprost do bazy danych " + live;
            break;
        }
        afterLiveName = false;
        if ((c == '-' && next == '-' &&
             (i + 2 >= n || std::isspace(static_cast<unsigned char>(sql[i + 2])))) ||
            c == '#') {
            const size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? n : end + 1;
        } else if (c == '/' && next == '*') {
            // "/*!50001 text */" and "/*M!100101 text */" are statement text.
            size_t j = i + 2;
            if (j < n && sql[j] == 'M')
                ++j;
            if (j < n && sql[j] == '!') {
                for (++j; j < n && std::isdigit(static_cast<unsigned char>(sql[j]));)
                    ++j;
                i = j;
            } else {
                const size_t end = sql.find("*/", i + 2);
                i = end == std::string_view::npos ? n : end + 2;
            }
        } else if (c == '*' && next == '/') {
            i += 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            std::string text;
            size_t j = i + 1;
            for (; j < n; ++j) {
                if (sql[j] == '\\' && c != '`') {
                    ++j;
                } else if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        text += c;
                        ++j;
                    } else {
                        break;
                    }
                } else {
                    text += sql[j];
                }
            }
            i = j + 1;
            if (c == '`')
                name(std::move(text), true);
        } else if (wordChar(c)) {
            size_t j = i;
            while (j < n && wordChar(sql[j]))
                ++j;
            name(std::string(sql.substr(i, j - i)), false);
            i = j;
        } else {
            ++i;
        }
    }
    if (!found.refusal.empty() || head.empty())
        return;
    const std::string& first = head[0];
    auto among = [&](std::initializer_list<const char*> words, size_t from) {
        for (size_t k = from; k < head.size(); ++k)
            for (const char* w : words)
                if (head[k] == w)
                    return true;
        return false;
    };
    if (first == "USE")
        found.refusal = "zmienia bazę danych poleceniem USE";
    else if (first == "CREATE" || first == "DROP" || first == "ALTER")
        for (size_t k = 1; k < std::min<size_t>(head.size(), 4); ++k)
            if (head[k] == "DATABASE" || head[k] == "SCHEMA") {
                found.refusal =
                    "tworzy, usuwa lub zmienia bazę danych (" + first + " " + head[k] + ")";
                break;
            }
    if (!found.refusal.empty() || !found.unprovable.empty())
        return;
    if (first == "PREPARE" || first == "EXECUTE" || first == "BEGIN" || first == "CALL" ||
        ((first == "CREATE" || first == "ALTER") &&
         among({"PROCEDURE", "FUNCTION", "TRIGGER", "EVENT", "PACKAGE"}, 1)))
        found.unprovable = "zawiera procedury, funkcje, wyzwalacze, zdarzenia lub polecenia "
                           "budowane w trakcie działania (" +
                           first + ")";
    else if (first == "SET") {
        std::string upper(sql);
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (upper.find("NO_BACKSLASH_ESCAPES") != std::string::npos ||
            upper.find("ANSI_QUOTES") != std::string::npos)
            found.unprovable = "zmienia sposób czytania tekstu poleceń (sql_mode)";
    }
}

// The line of the file a byte offset lies on, counting from 1.
long long lineAt(const QString& fileName, qint64 offset) {
    QFile file(fileName);
    long long line = 1;
    if (!file.open(QIODevice::ReadOnly))
        return line;
    for (qint64 left = offset; left > 0;) {
        const QByteArray chunk = file.read(std::min<qint64>(left, qint64(1) << 20));
        if (chunk.isEmpty())
            break;
        line += chunk.count('\n');
        left -= chunk.size();
    }
    return line;
}

// The statements of one file examined in order, as its reader gives them;
// the first refusal and the first statement that cannot be proved harmless
// are told with their line.
class Examiner {
public:
    Examiner(const QString& fileName, const QString& liveDatabase)
        : fileName_(fileName), live_(liveDatabase.toStdString()) {}

    // False once the file is refused.
    bool pass(std::string_view statement, qint64 offset) {
        const bool hadUnprovable = !found_.unprovable.empty();
        examine(statement, live_, found_);
        auto where = [&] { return "w wierszu " + std::to_string(lineAt(fileName_, offset)) + " "; };
        if (!found_.refusal.empty()) {
            found_.refusal = where() + found_.refusal;
            return false;
        }
        if (!hadUnprovable && !found_.unprovable.empty())
            found_.unprovable = where() + found_.unprovable;
        return true;
    }
    const Findings& found() const { return found_; }

private:
    QString fileName_;
    std::string live_;
    Findings found_;
};

Findings examineFile(const QString& fileName, const QString& liveDatabase) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                                 file.errorString().toStdString());
    StatementReader reader(file);
    Examiner examiner(fileName, liveDatabase);
    for (std::string_view statement;
         reader.next(statement) && examiner.pass(statement, reader.statementOffset());)
        ;
    return examiner.found();
}

// Under the scratch account a routine, view, trigger or event can only be
// created for that account itself: the one named in the file goes.
std::string_view withoutDefiner(std::string_view statement, std::string& scratch) {
    static const QRegularExpression definer(
        QStringLiteral(
            R"(\bDEFINER\s*=\s*(`[^`]*`|'[^']*'|CURRENT_USER(\(\))?|[\w.%-]+)(\s*@\s*(`[^`]*`|'[^']*'|[\w.%-]+))?)"),
        QRegularExpression::CaseInsensitiveOption);
    if (!(startsWithWord(statement, "CREATE") || startsWithWord(statement, "ALTER") ||
          statement.starts_with("/*!")))
        return statement;
    const std::string_view head = statement.substr(0, 600);
    const QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
    const QRegularExpressionMatch m = definer.match(text);
    if (!m.hasMatch())
        return statement;
    const qsizetype from = text.left(m.capturedStart()).toUtf8().size();
    const qsizetype length = m.captured().toUtf8().size();
    scratch.assign(statement.substr(0, static_cast<size_t>(from)));
    scratch += statement.substr(static_cast<size_t>(from + length));
    return scratch;
}

QString scratchName() {
    static std::atomic<int> made{0};
    return QStringLiteral("tav_verify_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(QDateTime::currentSecsSinceEpoch())
        .arg(++made);
}

struct Snapshot {
    std::map<QString, QString> definitions; // "tabela `x`" -> normalised text
    std::map<QString, QString> checksums;   // "tabela `x`" -> CHECKSUM TABLE
    std::map<QString, std::string> tables;  // "tabela `x`" -> x
};

QString label(const char* kind, const QString& name) {
    return QString::fromUtf8(kind) + QStringLiteral(" `") + name + QStringLiteral("`");
}

// The same definition in two databases differs only by the database's name
// where the server writes it, and by the definer: the copy is restored under
// an account of its own, which becomes the definer of its routines, views,
// triggers and events.
QString normalised(QString text, const QString& database) {
    static const QRegularExpression definer(
        QStringLiteral(R"(DEFINER=`(?:[^`]|``)*`@`(?:[^`]|``)*` ?)"));
    QString quoted = database;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return text.remove(QLatin1Char('`') + quoted + QStringLiteral("`.")).remove(definer);
}

Snapshot definitions(db::Connection& conn, const QString& database) {
    Snapshot s;
    auto add = [&](const QString& key, const QString& text) {
        s.definitions[key] = normalised(text, database);
    };
    const db::ResultSet tables = conn.executeDirect("SHOW FULL TABLES");
    for (size_t r = 0; r < tables.rowCount(); ++r) {
        const QString name = tables.text(r, 0);
        const std::string quoted = quoteIdentifier(tables.raw(r, 0));
        if (tables.raw(r, 1) == "VIEW") {
            const db::ResultSet v = conn.executeDirect("SHOW CREATE VIEW " + quoted);
            add(label("widok", name), v.text(0, 1));
            continue;
        }
        const char* kind = tables.raw(r, 1) == "SEQUENCE" ? "sekwencja" : "tabela";
        const db::ResultSet t = conn.executeDirect("SHOW CREATE TABLE " + quoted);
        add(label(kind, name), t.text(0, 1));
        s.tables[label(kind, name)] = std::string(tables.raw(r, 0));
    }
    const db::ResultSet triggers = conn.executeDirect(
        "SELECT TRIGGER_NAME, CONCAT_WS('\\n', ACTION_TIMING, EVENT_MANIPULATION, "
        "EVENT_OBJECT_TABLE, ACTION_ORDER, SQL_MODE, ACTION_STATEMENT) "
        "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()");
    for (size_t r = 0; r < triggers.rowCount(); ++r)
        add(label("wyzwalacz", triggers.text(r, 0)), triggers.text(r, 1));
    const db::ResultSet routines =
        conn.executeDirect("SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES "
                           "WHERE ROUTINE_SCHEMA = DATABASE()");
    for (size_t r = 0; r < routines.rowCount(); ++r) {
        const bool procedure = routines.raw(r, 0) == "PROCEDURE";
        const db::ResultSet c = conn.executeDirect(
            std::string(procedure ? "SHOW CREATE PROCEDURE " : "SHOW CREATE FUNCTION ") +
            quoteIdentifier(routines.raw(r, 1)));
        add(label(procedure ? "procedura" : "funkcja", routines.text(r, 1)),
            c.text(0, "sql_mode") + QLatin1Char('\n') +
                c.text(0, procedure ? "Create Procedure" : "Create Function"));
    }
    const db::ResultSet events = conn.executeDirect("SHOW EVENTS");
    for (size_t r = 0; r < events.rowCount(); ++r) {
        const db::ResultSet c =
            conn.executeDirect("SHOW CREATE EVENT " + quoteIdentifier(events.raw(r, "Name")));
        add(label("zdarzenie", events.text(r, "Name")),
            c.text(0, "sql_mode") + QLatin1Char('\n') + c.text(0, "time_zone") + QLatin1Char('\n') +
                c.text(0, "Create Event"));
    }
    return s;
}

// How rows are summed: CRC-32 and CRC-32C of a row are computed by the
// processor and together give 64 bits per row; a server before MariaDB 10.8
// has no CRC32C and sums each row by MD5, about three times as slow.
enum class RowSum { Crc, Md5 };

RowSum rowSumOf(db::Connection& conn) {
    try {
        conn.executeDirect("SELECT CRC32C('')");
        return RowSum::Crc;
    } catch (const db::DbError&) {
        return RowSum::Md5;
    }
}

// What a table holds, from every column as the server gives it back, the
// invisible and the generated ones too; CHECKSUM TABLE reads the stored
// record, which for generated columns is not the same in two copies of
// equal data. Each row is summed from its values, quoted (so NULL and
// 'NULL' differ) as bytes (so no character set conversion meets another);
// a FLOAT as a DOUBLE, since its text keeps only 6 digits. The rows' sums
// are combined without regard to order: a row count, the XOR of one sum
// and the total of the other, so rows appearing twice still count.
std::string contentSum(db::Connection& conn, const std::string& table, RowSum how) {
    const db::ResultSet columns =
        conn.query("SELECT COLUMN_NAME, DATA_TYPE = 'float' FROM information_schema.COLUMNS "
                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t ORDER BY ORDINAL_POSITION",
                   {{"t", QString::fromStdString(table)}});
    std::string row = "CONCAT_WS(','";
    for (size_t r = 0; r < columns.rowCount(); ++r) {
        row += ", QUOTE(CAST(";
        appendIdentifier(row, columns.raw(r, 0));
        if (columns.raw(r, 1) == "1")
            row += " + 0e0";
        row += " AS BINARY))";
    }
    row += ")";
    const std::string sums = how == RowSum::Crc
                                 ? "BIT_XOR(CRC32(r)), SUM(CRC32C(r))"
                                 : "BIT_XOR(CAST(CONV(LEFT(MD5(r), 16), 16, 10) AS UNSIGNED)), "
                                   "SUM(CAST(CONV(RIGHT(MD5(r), 16), 16, 10) AS UNSIGNED))";
    const db::ResultSet sum =
        conn.executeDirect("SELECT CONCAT_WS(' ', COUNT(*), " + sums + ") FROM (SELECT " + row +
                           " AS r FROM " + quoteIdentifier(table) + ") AS wiersze");
    return std::string(sum.raw(0, 0));
}

void addChecksums(db::Connection& conn, Snapshot& s, const std::stop_token& stop) {
    const RowSum how = rowSumOf(conn);
    for (const auto& [key, name] : s.tables) {
        if (stop.stop_requested())
            return;
        s.checksums[key] = QString::fromStdString(contentSum(conn, name, how));
    }
}

// The events of the copy must not run while it exists: the server's event
// scheduler would execute them on their schedule.
void disableEvents(db::Connection& scratch) {
    const db::ResultSet events = scratch.executeDirect("SHOW EVENTS");
    for (size_t r = 0; r < events.rowCount(); ++r)
        scratch.executeDirect("ALTER EVENT " + quoteIdentifier(events.raw(r, "Name")) + " DISABLE");
}

void compare(const Snapshot& live, const Snapshot& copy, VerifyResult& result) {
    for (const auto& [key, text] : live.definitions) {
        const auto other = copy.definitions.find(key);
        if (other == copy.definitions.end())
            result.differences << key + QStringLiteral(": brak w kopii");
        else if (other->second != text)
            result.differences << key + QStringLiteral(": inna definicja");
        else if (live.checksums.count(key) && live.checksums.at(key) != copy.checksums.at(key))
            result.differences << key + QStringLiteral(": inne dane");
    }
    for (const auto& [key, text] : copy.definitions)
        if (!live.definitions.count(key))
            result.differences << key + QStringLiteral(": jest w kopii, nie ma w bazie danych");
    result.differences.sort();
    result.tablesCompared = static_cast<int>(live.tables.size());
    result.objectsCompared = static_cast<int>(live.definitions.size() - live.tables.size());
}

QString identifierCharacters(const QString& name) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plain.match(name).hasMatch())
        throw std::runtime_error("Nieoczekiwana nazwa zestawu znaków: " + name.toStdString());
    return name;
}

} // namespace

QString VerifyResult::message() const {
    if (cleanupError.isEmpty())
        return outcome();
    return outcome() + QStringLiteral("\nNie udało się usunąć tymczasowej bazy danych lub konta "
                                      "sprawdzenia (%1); następne sprawdzenie usunie je samo.")
                           .arg(cleanupError);
}

QString VerifyResult::outcome() const {
    switch (status) {
    case Equal:
        return QStringLiteral("Kopia jest zgodna z bazą danych %1: %2\n"
                              "Porównano tabel: %3, widoków, wyzwalaczy, procedur, funkcji "
                              "i zdarzeń: %4.")
            .arg(database, fileName)
            .arg(tablesCompared)
            .arg(objectsCompared);
    case Different: {
        constexpr int kShown = 20;
        QString text =
            QStringLiteral("Kopia różni się od bazy danych %1: %2\n").arg(database, fileName);
        text += differences.mid(0, kShown).join(QLatin1Char('\n'));
        if (differences.size() > kShown)
            text += QStringLiteral("\n… i %1 innych różnic").arg(differences.size() - kShown);
        return text;
    }
    case NotRestored:
        return QStringLiteral("Kopii nie da się odtworzyć: %1\n").arg(fileName) + importMessage;
    case Stopped:
        return QStringLiteral("Sprawdzanie kopii przerwane: %1\nTymczasowa baza danych została "
                              "usunięta; bieżąca baza danych nie była zmieniana.")
            .arg(fileName);
    case Refused:
        return QStringLiteral("Kopia nie została sprawdzona: plik %1 %2.\n"
                              "Sprawdzenie odtwarza kopię w tymczasowej bazie danych, a ten plik "
                              "mógłby zmienić bieżącą bazę. Sprawdzić można kopię jednej bazy "
                              "danych (mariadb-dump bez opcji --databases).")
            .arg(fileName, refusal);
    }
    return {};
}

QString reasonNotToRestore(const QString& fileName, const QString& liveDatabase) {
    return QString::fromStdString(examineFile(fileName, liveDatabase).refusal);
}

namespace {

std::string quotedText(std::string_view text) {
    std::string out;
    appendQuotedText(out, text);
    return out;
}

// Scratch databases and accounts of checks that never ended (killed, power
// lost) are dropped at the next check: recognised by their name, by the
// marker in the database's comment, and by nobody holding the named lock a
// running check holds on its scratch name. Throws when one cannot be dropped.
void dropLeftovers(db::Connection& conn) {
    const db::ResultSet databases = conn.query(
        "SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
        "'tav\\_verify\\_%' AND SCHEMA_COMMENT = :marker AND IS_USED_LOCK(SCHEMA_NAME) IS NULL",
        {{"marker", QString::fromLatin1(kScratchMarker)}});
    for (size_t r = 0; r < databases.rowCount(); ++r)
        conn.executeDirect("DROP DATABASE IF EXISTS " + quoteIdentifier(databases.raw(r, 0)));
    db::ResultSet accounts;
    try {
        accounts = conn.executeDirect("SELECT User, Host FROM mysql.user WHERE User LIKE "
                                      "'tav\\_verify\\_%' AND IS_USED_LOCK(User) IS NULL");
    } catch (const db::DbError&) {
        return; // an account that cannot read the list cannot have made any
    }
    for (size_t r = 0; r < accounts.rowCount(); ++r)
        conn.executeDirect("DROP USER IF EXISTS " + quotedText(accounts.raw(r, 0)) + "@" +
                           quotedText(accounts.raw(r, 1)));
}

// The scratch copy is restored under an account whose only rights are on
// the scratch database: whatever a file does, also in bodies and statements
// built at run time, the live data stay out of its reach. The account has
// the scratch database's name and a random password, and goes with it.
class ScratchAccount {
public:
    ScratchAccount(db::Connection& conn, const std::string& name, const std::string& database)
        : conn_(conn) {
        try {
            host_ = std::string(
                conn.executeDirect("SELECT SUBSTRING_INDEX(USER(), '@', -1)").raw(0, 0));
            QByteArray secret(24, '\0');
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()),
                                                  secret.size() / 4);
            password_ = secret.toHex().toStdString();
            const std::string account = quotedText(name) + "@" + quotedText(host_);
            conn.executeDirect("CREATE USER " + account + " IDENTIFIED BY " +
                               quotedText(password_));
            name_ = name;
            conn.executeDirect("GRANT ALL PRIVILEGES ON " + quoteIdentifier(database) + ".* TO " +
                               account);
        } catch (const db::DbError& e) {
            error_ = e.what();
            drop();
        }
    }
    ~ScratchAccount() {
        try {
            drop();
        } catch (const db::DbError&) {
            // The next check drops it: the name and the free lock say what it is.
        }
    }
    ScratchAccount(const ScratchAccount&) = delete;
    ScratchAccount& operator=(const ScratchAccount&) = delete;

    bool made() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    db::ConnectionSettings settings(db::ConnectionSettings base) const {
        base.user = name_;
        base.password = password_;
        return base;
    }
    void drop() {
        if (name_.empty())
            return;
        conn_.executeDirect("DROP USER IF EXISTS " + quotedText(name_) + "@" + quotedText(host_));
        name_.clear();
    }

private:
    db::Connection& conn_;
    std::string name_; // empty once dropped, or when never made
    std::string host_;
    std::string password_;
    std::string error_;
};

// The scratch database, marked as ours and under a named lock for as long
// as this check runs.
class ScratchDatabase {
public:
    ScratchDatabase(db::Connection& conn, const QString& name, const QString& charset,
                    const QString& collation)
        : conn_(conn), name_(name.toStdString()) {
        if (conn.query("SELECT GET_LOCK(:n, 0)", {{"n", name}}).integer(0, 0) != 1)
            throw std::runtime_error("Nie można zająć nazwy tymczasowej bazy danych " + name_);
        try {
            conn.executeDirect("CREATE DATABASE " + quoteIdentifier(name_) + " CHARACTER SET " +
                               identifierCharacters(charset).toStdString() + " COLLATE " +
                               identifierCharacters(collation).toStdString() + " COMMENT '" +
                               kScratchMarker + "'");
        } catch (const db::DbError& e) {
            release();
            throw db::DbError(QStringLiteral("Nie można utworzyć tymczasowej bazy danych %1 do "
                                             "sprawdzenia kopii: użytkownik %2 potrzebuje prawa "
                                             "CREATE i DROP dla baz tav_verify_%.\n")
                                      .arg(name, QString::fromStdString(conn.settings().user))
                                      .toStdString() +
                                  e.what(),
                              e.code());
        }
        made_ = true;
    }
    ~ScratchDatabase() {
        try {
            drop();
        } catch (const db::DbError&) {
            // The next check drops it: its name, marker and free lock say what it is.
        }
        release();
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    void drop() {
        if (std::exchange(made_, false))
            conn_.executeDirect("DROP DATABASE IF EXISTS " + quoteIdentifier(name_));
    }

private:
    void release() {
        try {
            conn_.query("SELECT RELEASE_LOCK(:n)", {{"n", QString::fromStdString(name_)}});
        } catch (const db::DbError&) {
        }
    }

    db::Connection& conn_;
    std::string name_;
    bool made_ = false;
};

} // namespace

VerifyResult verifyDump(db::Connection& live, const QString& fileName,
                        const ImportProgress& progress, std::stop_token stop) {
    VerifyResult result;
    result.fileName = fileName;
    const db::ResultSet schema =
        live.executeDirect("SELECT DATABASE(), DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME "
                           "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()");
    if (schema.empty())
        throw std::runtime_error("Połączenie nie wskazuje bazy danych do porównania");
    result.database = schema.text(0, 0);

    if (!QFile::exists(fileName)) {
        result.status = VerifyResult::NotRestored;
        result.importMessage = QStringLiteral("Plik nie istnieje: ") + fileName;
        return result;
    }
    try {
        dropLeftovers(live);
    } catch (const db::DbError& e) {
        throw db::DbError(std::string("Nie można usunąć pozostałości wcześniejszego sprawdzenia "
                                      "kopii (bazy lub konta tav_verify_…): ") +
                              e.what(),
                          e.code());
    }
    const QString scratchDb = scratchName();
    ScratchDatabase scratchDatabase(live, scratchDb, schema.text(0, 1), schema.text(0, 2));
    ScratchAccount account(live, scratchDb.toStdString(), scratchDb.toStdString());
    db::ConnectionSettings settings = live.settings();
    settings.database = scratchDb.toStdString();
    db::Connection scratch;
    scratch.open(account.made() ? account.settings(settings) : settings);
    // Each statement is examined just before it runs, by the import's own
    // reader: the file is read once, and nothing after a refused statement
    // runs. Without an account of its own only the text check stands guard,
    // so a statement it cannot vouch for ends the check there.
    Examiner examiner(fileName, result.database);
    auto examined = [&](std::string_view statement, qint64 offset,
                        std::string& rewritten) -> std::optional<std::string_view> {
        if (!examiner.pass(statement, offset))
            return std::nullopt;
        if (!account.made())
            return examiner.found().unprovable.empty() ? std::optional(statement) : std::nullopt;
        return withoutDefiner(statement, rewritten);
    };
    const ImportResult imported = importDump(scratch, fileName, progress, stop, examined);
    const Findings& found = examiner.found();
    if (!found.refusal.empty()) {
        result.status = VerifyResult::Refused;
        result.refusal = QString::fromStdString(found.refusal);
        return result;
    }
    if (!account.made() && !found.unprovable.empty()) {
        result.status = VerifyResult::Refused;
        result.refusal =
            QString::fromStdString(found.unprovable) +
            QStringLiteral(
                ", a użytkownik %1 nie może utworzyć konta z prawami tylko do "
                "tymczasowej bazy danych (potrzebne prawa CREATE USER i GRANT OPTION: %2)")
                .arg(QString::fromStdString(live.settings().user),
                     QString::fromStdString(account.error()));
        return result;
    }
    if (imported.status == ImportResult::Stopped) {
        result.status = VerifyResult::Stopped;
        return result;
    }
    if (imported.status != ImportResult::Done) {
        result.status = VerifyResult::NotRestored;
        result.importMessage = imported.message();
        return result;
    }

    // The live database is summed on a session of its own while this one sums
    // the copy: the server works on both at once. Not during the restore,
    // which it would only slow down.
    db::ConnectionSettings liveSettings = live.settings();
    liveSettings.database = result.database.toStdString();
    db::Connection liveReader;
    liveReader.open(liveSettings);
    std::stop_source liveStop;
    const std::stop_callback passOn(stop, [&] { liveStop.request_stop(); });
    std::future<Snapshot> liveSnapshot = std::async(std::launch::async, [&] {
        Snapshot now = definitions(liveReader, result.database);
        addChecksums(liveReader, now, liveStop.get_token());
        return now;
    });
    // A check that ends early waits only for the table being summed.
    const ScopeExit stopReading([&] { liveStop.request_stop(); });

    Snapshot copy = definitions(scratch, scratchDb);
    disableEvents(scratch);
    addChecksums(scratch, copy, stop);
    scratch.close();
    const Snapshot now = liveSnapshot.get();
    if (liveStop.stop_requested()) {
        result.status = VerifyResult::Stopped;
        return result;
    }
    compare(now, copy, result);
    result.status = result.differences.isEmpty() ? VerifyResult::Equal : VerifyResult::Different;
    // Said, never passed over: a copy left behind holds a full set of data.
    try {
        scratchDatabase.drop();
        account.drop();
    } catch (const db::DbError& e) {
        result.cleanupError = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace tav::backup
