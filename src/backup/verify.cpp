#include "verify.h"

#include "sqltext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::backup {

namespace {

// Reads statement text the way the server does, just far enough to see how
// each statement begins and which names are qualified by a database.
class StatementScanner {
public:
    explicit StatementScanner(std::string liveDatabase) : live_(std::move(liveDatabase)) {}

    // One line of the file, with its line feed. Returns the reason to refuse
    // the file, or empty.
    std::string line(std::string_view text) {
        size_t i = 0;
        if (state_ == Code && wordCount_ == 0 && startsWithDelimiterCommand(text)) {
            // The importer reads this line itself; the server never sees it.
            const std::string_view rest = text.substr(text.find('D') + 10);
            const size_t b = rest.find_first_not_of(" \t\r\n");
            const size_t e = rest.find_last_not_of(" \t\r\n");
            delimiter_ = b == std::string::npos ? ";" : std::string(rest.substr(b, e - b + 1));
            return {};
        }
        while (i < text.size()) {
            const char c = text[i];
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            switch (state_) {
            case LineComment:
                if (c == '\n')
                    state_ = Code;
                ++i;
                continue;
            case BlockComment:
                if (c == '*' && next == '/') {
                    state_ = Code;
                    i += 2;
                } else {
                    ++i;
                }
                continue;
            case Quoted:
                if (quote_ != '`') {
                    // Most of a dump is texts: on to the next quote or backslash.
                    const char* base = text.data();
                    const void* q = std::memchr(base + i, quote_, text.size() - i);
                    size_t k =
                        q ? static_cast<size_t>(static_cast<const char*>(q) - base) : text.size();
                    if (const void* b = std::memchr(base + i, '\\', k - i))
                        k = static_cast<size_t>(static_cast<const char*>(b) - base);
                    if (k != i) {
                        i = k;
                        continue;
                    }
                }
                if (c == '\\' && quote_ != '`') {
                    i += 2;
                } else if (c == quote_ && next == quote_) {
                    if (quote_ == '`')
                        name_ += c;
                    i += 2;
                } else if (c == quote_) {
                    state_ = Code;
                    ++i;
                    if (quote_ == '`')
                        if (std::string r = word(name_, true); !r.empty())
                            return r;
                } else {
                    if (quote_ == '`')
                        name_ += c;
                    ++i;
                }
                continue;
            case Code:
                break;
            }
            if (qualifiedLive_ && c == '.')
                return "odwołuje się wprost do bazy danych " + live_;
            qualifiedLive_ = false;
            if (c == ';' || (c == delimiter_[0] && text.substr(i).starts_with(delimiter_))) {
                wordCount_ = 0;
                i += c == ';' ? 1 : delimiter_.size();
            } else if (c == '-' && next == '-' &&
                       (i + 2 >= text.size() || isspace(static_cast<unsigned char>(text[i + 2])))) {
                state_ = LineComment;
            } else if (c == '#') {
                state_ = LineComment;
            } else if (c == '/' && next == '*') {
                // "/*!50001 text */" and "/*M!100101 text */" are statement text.
                size_t j = i + 2;
                if (j < text.size() && text[j] == 'M')
                    ++j;
                if (j < text.size() && text[j] == '!') {
                    ++j;
                    while (j < text.size() && isdigit(static_cast<unsigned char>(text[j])))
                        ++j;
                    i = j;
                } else {
                    state_ = BlockComment;
                    i += 2;
                }
            } else if (c == '*' && next == '/') {
                i += 2; // the end of an executable comment
            } else if (c == '\'' || c == '"' || c == '`') {
                state_ = Quoted;
                quote_ = c;
                name_.clear();
                ++i;
            } else if (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
                size_t j = i;
                // "END$$" with "$$" as the delimiter ends a statement.
                while (j < text.size() &&
                       (text[j] != delimiter_[0] || !text.substr(j).starts_with(delimiter_)) &&
                       (isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' ||
                        text[j] == '$' || static_cast<unsigned char>(text[j]) >= 0x80))
                    ++j;
                if (std::string r = word(text.substr(i, j - i), false); !r.empty())
                    return r;
                i = j;
            } else {
                if (!isspace(static_cast<unsigned char>(c)) && wordCount_ < kWordsKept)
                    words_[wordCount_++].assign(1, c);
                ++i;
            }
        }
        return {};
    }

private:
    enum State { Code, Quoted, LineComment, BlockComment };
    static constexpr size_t kWordsKept = 4;

    static bool startsWithDelimiterCommand(std::string_view text) {
        const size_t b = text.find_first_not_of(" \t\r");
        return b != std::string::npos && text.substr(b).starts_with("DELIMITER ");
    }

    std::string word(std::string_view w, bool quoted) {
        qualifiedLive_ = w == live_;
        if (wordCount_ >= kWordsKept)
            return {};
        // Reused strings: a dump has millions of statements.
        std::string& upper = words_[wordCount_++];
        upper.assign(quoted ? std::string_view() : w);
        for (char& ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        if (words_[0] == "USE")
            return "zmienia bazę danych poleceniem USE";
        const bool changesDatabase = words_[0] == "CREATE" || words_[0] == "DROP" ||
                                     words_[0] == "ALTER";
        if (changesDatabase && wordCount_ > 1 && (upper == "DATABASE" || upper == "SCHEMA"))
            return "tworzy, usuwa lub zmienia bazę danych (" + words_[0] + " " + upper + ")";
        return {};
    }

    std::string live_;
    State state_ = Code;
    char quote_ = 0;
    std::string name_;
    std::string delimiter_ = ";";
    std::array<std::string, kWordsKept> words_; // the first words of the current statement
    size_t wordCount_ = 0;
    bool qualifiedLive_ = false;
};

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
// where the server writes it.
QString normalised(QString text, const QString& database) {
    QString quoted = database;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return text.remove(QLatin1Char('`') + quoted + QStringLiteral("`."));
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
        "EVENT_OBJECT_TABLE, ACTION_ORDER, SQL_MODE, DEFINER, ACTION_STATEMENT) "
        "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()");
    for (size_t r = 0; r < triggers.rowCount(); ++r)
        add(label("wyzwalacz", triggers.text(r, 0)), triggers.text(r, 1));
    const db::ResultSet routines = conn.executeDirect(
        "SELECT ROUTINE_TYPE, ROUTINE_NAME FROM information_schema.ROUTINES "
        "WHERE ROUTINE_SCHEMA = DATABASE()");
    for (size_t r = 0; r < routines.rowCount(); ++r) {
        const bool procedure = routines.raw(r, 0) == "PROCEDURE";
        const db::ResultSet c =
            conn.executeDirect(std::string(procedure ? "SHOW CREATE PROCEDURE " :
                                                       "SHOW CREATE FUNCTION ") +
                               quoteIdentifier(routines.raw(r, 1)));
        add(label(procedure ? "procedura" : "funkcja", routines.text(r, 1)),
            c.text(0, "sql_mode") + QLatin1Char('\n') +
                c.text(0, procedure ? "Create Procedure" : "Create Function"));
    }
    const db::ResultSet events = conn.executeDirect("SHOW EVENTS");
    for (size_t r = 0; r < events.rowCount(); ++r) {
        const db::ResultSet c = conn.executeDirect("SHOW CREATE EVENT " +
                                                   quoteIdentifier(events.raw(r, "Name")));
        add(label("zdarzenie", events.text(r, "Name")),
            c.text(0, "sql_mode") + QLatin1Char('\n') + c.text(0, "time_zone") +
                QLatin1Char('\n') + c.text(0, "Create Event"));
    }
    return s;
}

void addChecksums(db::Connection& conn, Snapshot& s) {
    for (const auto& [key, name] : s.tables)
        s.checksums[key] = conn.executeDirect("CHECKSUM TABLE " + quoteIdentifier(name)).text(0, 1);
}

// The events of the copy must not run while it exists: the server's event
// scheduler would execute them on their schedule.
void disableEvents(db::Connection& scratch) {
    const db::ResultSet events = scratch.executeDirect("SHOW EVENTS");
    for (size_t r = 0; r < events.rowCount(); ++r)
        scratch.executeDirect("ALTER EVENT " + quoteIdentifier(events.raw(r, "Name")) +
                              " DISABLE");
}

void compare(const Snapshot& live, const Snapshot& copy, VerifyResult& result) {
    for (const auto& [key, text] : live.definitions) {
        const auto other = copy.definitions.find(key);
        if (other == copy.definitions.end())
            result.differences << key + QStringLiteral(": brak w kopii");
        else if (other->second != text)
            result.differences << key + QStringLiteral(": inna definicja");
        else if (live.checksums.count(key) &&
                 live.checksums.at(key) != copy.checksums.at(key))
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
        QString text = QStringLiteral("Kopia różni się od bazy danych %1: %2\n").arg(database, fileName);
        text += differences.mid(0, kShown).join(QLatin1Char('\n'));
        if (differences.size() > kShown)
            text += QStringLiteral("\n… i %1 innych różnic").arg(differences.size() - kShown);
        return text;
    }
    case NotRestored:
        return QStringLiteral("Kopii nie da się odtworzyć: %1\n").arg(fileName) + importMessage;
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
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                                 file.errorString().toStdString());
    StatementScanner scanner(liveDatabase.toStdString());
    long long lineNumber = 0;
    // Whole chunks, cut into lines in place: a dump has millions of lines.
    constexpr qint64 kChunk = qint64(1) << 20;
    std::string buffer;
    for (bool end = false; !end;) {
        const size_t kept = buffer.size();
        buffer.resize(kept + kChunk);
        const qint64 n = file.read(buffer.data() + kept, kChunk);
        if (n < 0)
            throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                                     file.errorString().toStdString());
        buffer.resize(kept + static_cast<size_t>(n));
        end = n == 0;
        size_t from = 0;
        for (size_t feed; (feed = buffer.find('\n', from)) != std::string::npos || (end && from < buffer.size());) {
            const size_t to = feed == std::string::npos ? buffer.size() : feed + 1;
            ++lineNumber;
            const std::string reason = scanner.line(std::string_view(buffer).substr(from, to - from));
            if (!reason.empty())
                return QStringLiteral("w wierszu %1 ").arg(lineNumber) + QString::fromStdString(reason);
            from = to;
        }
        buffer.erase(0, from);
    }
    return {};
}

VerifyResult verifyDump(db::Connection& live, const QString& fileName,
                        const ImportProgress& progress) {
    VerifyResult result;
    result.fileName = fileName;
    const db::ResultSet schema = live.executeDirect(
        "SELECT DATABASE(), DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME "
        "FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()");
    if (schema.empty())
        throw std::runtime_error("Połączenie nie wskazuje bazy danych do porównania");
    result.database = schema.text(0, 0);

    if (!QFile::exists(fileName)) {
        result.status = VerifyResult::NotRestored;
        result.importMessage = QStringLiteral("Plik nie istnieje: ") + fileName;
        return result;
    }
    // The live database is read on a connection of its own while the file is
    // checked and the copy restored: the server reads it meanwhile.
    db::ConnectionSettings liveSettings = live.settings();
    liveSettings.database = result.database.toStdString();
    db::Connection liveReader;
    liveReader.open(liveSettings);
    std::future<Snapshot> liveSnapshot = std::async(std::launch::async, [&] {
        Snapshot now = definitions(liveReader, result.database);
        addChecksums(liveReader, now);
        return now;
    });

    result.refusal = reasonNotToRestore(fileName, result.database);
    if (!result.refusal.isEmpty()) {
        result.status = VerifyResult::Refused;
        return result;
    }

    const QString scratchDb = scratchName();
    const std::string quotedScratch = quoteIdentifier(scratchDb.toStdString());
    try {
        live.executeDirect("CREATE DATABASE " + quotedScratch + " CHARACTER SET " +
                           identifierCharacters(schema.text(0, 1)).toStdString() + " COLLATE " +
                           identifierCharacters(schema.text(0, 2)).toStdString());
    } catch (const db::DbError& e) {
        throw db::DbError(QStringLiteral("Nie można utworzyć tymczasowej bazy danych %1 do "
                                         "sprawdzenia kopii: użytkownik %2 potrzebuje prawa "
                                         "CREATE i DROP dla baz tav_verify_%.\n")
                                  .arg(scratchDb, QString::fromStdString(live.settings().user))
                                  .toStdString() +
                              e.what(),
                          e.code());
    }
    struct DropScratch {
        db::Connection& conn;
        const std::string& name;
        ~DropScratch() {
            try {
                conn.executeDirect("DROP DATABASE IF EXISTS " + name);
            } catch (const std::exception&) {
                // The session is gone; the name says what the leftover is.
            }
        }
    } dropScratch{live, quotedScratch};

    db::ConnectionSettings settings = live.settings();
    settings.database = scratchDb.toStdString();
    db::Connection scratch;
    scratch.open(settings);
    const ImportResult imported = importDump(scratch, fileName, progress);
    if (imported.status != ImportResult::Done) {
        result.status = VerifyResult::NotRestored;
        result.importMessage = imported.message();
        return result;
    }

    Snapshot copy = definitions(scratch, scratchDb);
    disableEvents(scratch);
    addChecksums(scratch, copy);
    scratch.close();
    compare(liveSnapshot.get(), copy, result);
    result.status = result.differences.isEmpty() ? VerifyResult::Equal : VerifyResult::Different;
    return result;
}

} // namespace tav::backup
