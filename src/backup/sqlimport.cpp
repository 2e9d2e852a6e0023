#include "sqlimport.h"

#include <QFile>
#include <QFileInfo>

#include <mysql.h>

#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::backup {

namespace {

// A batch is one round trip and, in auto-commit mode, one transaction.
constexpr size_t kBatchStatements = 5000;
constexpr size_t kBatchBytes = 1 << 20;

constexpr unsigned kParseError = 1064;      // ER_PARSE_ERROR
constexpr unsigned kLockWaitTimeout = 1205; // ER_LOCK_WAIT_TIMEOUT
constexpr unsigned kDeadlock = 1213;        // ER_LOCK_DEADLOCK

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Case-insensitive keyword at i, not followed by a letter or digit.
bool keyword(std::string_view sql, size_t& i, std::string_view word) {
    if (sql.size() - i < word.size())
        return false;
    for (size_t k = 0; k < word.size(); ++k)
        if ((sql[i + k] & ~0x20) != word[k])
            return false;
    const size_t end = i + word.size();
    if (end < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_'))
        return false;
    i = end;
    return true;
}

bool skipBlanks(std::string_view sql, size_t& i) {
    const size_t start = i;
    while (i < sql.size() && blank(sql[i]))
        ++i;
    return i > start;
}

// sql[i] opens an apostrophe or backquote string; moves i onto its closing
// quote. False when the string is not closed.
bool skipQuoted(std::string_view sql, size_t& i, bool backslashEscapes) {
    const char quote = sql[i];
    for (++i; i < sql.size(); ++i) {
        if (quote == '\'' && backslashEscapes && sql[i] == '\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return true;
        }
    }
    return false;
}

// True for an INSERT that is certainly one statement and may be joined to
// others with ";": every quote closed, and no semicolon, comment or double
// quote (an identifier under ANSI_QUOTES) outside apostrophes and backquotes.
bool batchable(std::string_view sql, bool backslashEscapes) {
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || i == sql.size() || !blank(sql[i]))
        return false;
    for (; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '`') {
            if (!skipQuoted(sql, i, backslashEscapes))
                return false;
        } else if (c == ';' || c == '"' || c == '#' ||
                   (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
            return false;
        }
    }
    return true;
}

// "INSERT INTO name VALUES (...)[, (...)]" with one plain or backquoted name:
// consecutive statements of this form into one table can share one INSERT.
struct RowInsert {
    size_t values = 0; // where the first "(" of the rows starts
    std::string table;
};

std::optional<RowInsert> rowInsert(std::string_view sql, bool backslashEscapes) {
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || !skipBlanks(sql, i) || !keyword(sql, i, "INTO") ||
        !skipBlanks(sql, i) || i == sql.size())
        return std::nullopt;
    RowInsert insert;
    if (sql[i] == '`') {
        const size_t open = i;
        if (!skipQuoted(sql, i, false))
            return std::nullopt;
        for (size_t k = open + 1; k < i; ++k) {
            insert.table += sql[k];
            if (sql[k] == '`')
                ++k;
        }
        ++i;
    } else {
        while (i < sql.size() &&
               (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_' || sql[i] == '$'))
            insert.table += sql[i++];
    }
    if (insert.table.empty() || !skipBlanks(sql, i) || !keyword(sql, i, "VALUES"))
        return std::nullopt;
    skipBlanks(sql, i);
    insert.values = i;
    // Nothing but parenthesised rows separated by commas may follow.
    int depth = 0;
    bool expectRow = true;
    for (; i < sql.size(); ++i) {
        const char c = sql[i];
        if (depth == 0) {
            if (blank(c))
                continue;
            if (c == '(' && expectRow)
                expectRow = false, depth = 1;
            else if (c == ',' && !expectRow)
                expectRow = true;
            else
                return std::nullopt;
        } else if (c == '\'' || c == '`') {
            if (!skipQuoted(sql, i, backslashEscapes))
                return std::nullopt;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        }
    }
    if (depth != 0 || expectRow)
        return std::nullopt;
    return insert;
}

class Importer {
public:
    Importer(db::Connection& conn, QFile& log, ImportResult& result)
        : conn_(conn), log_(log), result_(result) {
        pending_.reserve(kBatchBytes + 64 * 1024);
    }

    // False once a statement has failed: the run ends there.
    bool feed(std::string_view sql) {
        const bool backslashEscapes = !(serverStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES);
        if (!batchable(sql, backslashEscapes)) {
            if (!flush())
                return false;
            // Anything else may change tables and triggers.
            mergeable_.clear();
            return runAlone(sql);
        }
        if (!parts_.empty() &&
            (parts_.size() >= kBatchStatements || pending_.size() + sql.size() > kBatchBytes) &&
            !flush())
            return false;
        Part part{pending_.size(), sql.size(), 0};
        if (const auto insert = rowInsert(sql, backslashEscapes);
            insert && mergeable(insert->table))
            part.values = insert->values;
        parts_.push_back(part);
        pending_ += sql;
        return true;
    }

    bool finish() { return flush(); }

private:
    struct Part {
        size_t offset; // in pending_
        size_t length;
        size_t values; // where its rows start, 0 when it cannot share an INSERT
    };
    // Statements sent as one: a single statement or rows for one INSERT.
    struct Unit {
        size_t first, end; // parts_[first, end)
    };

    std::string_view part(size_t i) const {
        return std::string_view(pending_).substr(parts_[i].offset, parts_[i].length);
    }

    bool sameInsert(size_t a, size_t b) const {
        return parts_[a].values != 0 && parts_[a].values == parts_[b].values &&
               part(a).substr(0, parts_[a].values) == part(b).substr(0, parts_[b].values);
    }

    // A failing INSERT of several rows must leave nothing behind, so that its
    // statements can run again one by one: only tables of a transactional
    // engine, and without triggers that might write elsewhere.
    bool mergeable(const std::string& table) {
        if (auto known = mergeable_.find(table); known != mergeable_.end())
            return known->second;
        bool ok = false;
        try {
            const db::ResultSet rs =
                conn_.query("SELECT t.ENGINE, (SELECT COUNT(*) FROM information_schema.TRIGGERS g "
                            "WHERE g.EVENT_OBJECT_SCHEMA = t.TABLE_SCHEMA AND g.EVENT_OBJECT_TABLE "
                            "= t.TABLE_NAME) "
                            "FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() "
                            "AND t.TABLE_NAME = :t AND t.TABLE_TYPE = 'BASE TABLE'",
                            {{"t", QString::fromStdString(table)}});
            ok = rs.rowCount() == 1 && rs.text(0, 0).compare("InnoDB", Qt::CaseInsensitive) == 0 &&
                 rs.integer(0, 1) == 0;
        } catch (const db::DbError&) {
            ok = false;
        }
        mergeable_.emplace(table, ok);
        return ok;
    }

    unsigned serverStatus() {
        unsigned status = 0;
        if (conn_.isOpen())
            mariadb_get_infov(conn_.handle(), MARIADB_CONNECTION_SERVER_STATUS, &status);
        return status;
    }

    bool runAlone(std::string_view sql) {
        try {
            conn_.executeDirect(sql);
        } catch (const db::DbError& e) {
            fail(sql, e.what());
            return false;
        }
        ++result_.queryCount;
        return true;
    }

    // For the bookkeeping around a batch: its outcome shows in what follows.
    bool quietly(std::string_view sql) {
        try {
            conn_.executeDirect(sql);
            return true;
        } catch (const db::DbError&) {
            return false;
        }
    }

    bool runEach(size_t from) {
        for (size_t i = from; i < parts_.size(); ++i)
            if (!runAlone(part(i)))
                return false;
        return true;
    }

    bool flush() {
        bool ok = true;
        if (parts_.size() == 1)
            ok = runAlone(part(0));
        else if (!parts_.empty())
            ok = runBatch();
        pending_.clear();
        parts_.clear();
        return ok;
    }

    struct Failure {
        size_t position = SIZE_MAX; // of the failing statement in the text sent
        unsigned code = 0;
        std::string message;
    };

    // Sends a multi-statement text; the server stops at the first error.
    Failure send(const std::string& text) {
        MYSQL* m = conn_.handle();
        Failure failure;
        if (mysql_real_query(m, text.data(), text.size()) != 0) {
            failure = {0, mysql_errno(m), mysql_error(m)};
            return failure;
        }
        for (size_t position = 0;; ++position) {
            if (MYSQL_RES* rows = mysql_store_result(m))
                mysql_free_result(rows);
            else if (mysql_field_count(m) != 0)
                failure = {position, mysql_errno(m), mysql_error(m)};
            const int next = mysql_next_result(m);
            if (failure.position != SIZE_MAX) {
                while (next == 0 && mysql_next_result(m) == 0) {
                }
                return failure;
            }
            if (next < 0)
                return failure;
            if (next > 0)
                return {position + 1, mysql_errno(m), mysql_error(m)};
        }
    }

    bool runBatch() {
        if (!conn_.isOpen())
            return runEach(0);
        const unsigned status = serverStatus();
        // Inside a transaction of the dump's own (or with auto-commit off) the
        // statements simply join it; otherwise the batch becomes one.
        const bool wrap = (status & SERVER_STATUS_AUTOCOMMIT) && !(status & SERVER_STATUS_IN_TRANS);
        std::string text;
        text.reserve(pending_.size() + 2 * parts_.size() + 64);
        if (wrap)
            text += "SET autocommit=0;\n";
        std::vector<Unit> units;
        for (size_t i = 0; i < parts_.size(); ++i) {
            if (!units.empty() && sameInsert(units.back().first, i)) {
                text += ',';
                text += part(i).substr(parts_[i].values);
                units.back().end = i + 1;
                continue;
            }
            if (!units.empty())
                text += ";\n";
            text += part(i);
            units.push_back({i, i + 1});
        }
        if (wrap)
            text += ";\nCOMMIT;\nSET autocommit=1";

        const size_t first = wrap ? 1 : 0;
        const size_t n = units.size();
        const Failure failure = send(text);
        if (failure.position == SIZE_MAX) {
            result_.queryCount += static_cast<long long>(parts_.size());
            return true;
        }
        if (failure.position < first) // nothing ran
            return runEach(0);
        if (failure.position == first + n) { // COMMIT: the batch may be gone
            quietly("ROLLBACK");
            quietly("SET autocommit=1");
            return runEach(0);
        }
        if (failure.position == first + n + 1) { // committed; only the mode is left
            quietly("SET autocommit=1");
            result_.queryCount += static_cast<long long>(parts_.size());
            return true;
        }

        const Unit& failed = units[failure.position - first];
        if (wrap) {
            // A deadlock (or a lock wait with rollback on time-out) takes the
            // whole transaction with it; the statements before run again.
            const bool lost = (failure.code == kDeadlock || failure.code == kLockWaitTimeout) &&
                              !(serverStatus() & SERVER_STATUS_IN_TRANS);
            if (lost || !quietly("COMMIT")) {
                quietly("ROLLBACK");
                quietly("SET autocommit=1");
                return runEach(0);
            }
            quietly("SET autocommit=1");
        }
        result_.queryCount += static_cast<long long>(failed.first);
        // Shared rows were undone as one statement; one by one, the failing
        // statement gets its own message. So does a syntax error, which
        // would otherwise quote the statements after it too.
        if (failed.end - failed.first > 1 || failure.code == kParseError)
            return runEach(failed.first);
        fail(part(failed.first), failure.message);
        return false;
    }

    void fail(std::string_view sql, const std::string& error) {
        std::string lines = "✗ BŁĄD: " + error + "\n";
        lines += sql;
        lines += "\n---\n";
        log_.write(lines.data(), static_cast<qint64>(lines.size()));
        log_.flush();
        result_.status = ImportResult::Failed;
        result_.failedStatement = QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size()));
        result_.serverError = QString::fromStdString(error);
    }

    db::Connection& conn_;
    QFile& log_;
    ImportResult& result_;
    std::string pending_; // the statements waiting for the next batch, back to back
    std::vector<Part> parts_;
    std::map<std::string, bool> mergeable_;
};

} // namespace

QString ImportResult::message() const {
    switch (status) {
    case MissingFile:
        return QStringLiteral("Plik nie istnieje: ") + fileName;
    case Failed:
        return QStringLiteral("Błąd w zapytaniu nr ") + QString::number(queryCount + 1) +
               QStringLiteral(":\n") + failedStatement + QStringLiteral("\n") + serverError +
               QStringLiteral("\nSzczegóły zapisano do: ") + logFileName;
    case Incomplete: // filled in with the importer's checks of the closing line
    case Done:
        break;
    }
    return QStringLiteral("Import zakończony. Wykonano ") + QString::number(queryCount) +
           QStringLiteral(" zapytań.\nSzczegóły: ") + logFileName;
}

QString importLogFileName(const QString& dumpFile) {
    const qsizetype slash = dumpFile.lastIndexOf(u'/');
    const qsizetype dot = dumpFile.lastIndexOf(u'.');
    const QString stem = dot > slash ? dumpFile.left(dot) : dumpFile;
    return stem + QStringLiteral(".import_log.txt");
}

ImportResult importDump(db::Connection& conn, const QString& fileName,
                        const ImportProgress& progress) {
    ImportResult result;
    result.fileName = fileName;
    result.logFileName = importLogFileName(fileName);
    if (!QFileInfo(fileName).isFile()) {
        result.status = ImportResult::MissingFile;
        return result;
    }

    QFile log(result.logFileName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Nie można utworzyć pliku " + result.logFileName.toStdString() +
                                 ": " + log.errorString().toStdString());
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Nie można otworzyć pliku " + fileName.toStdString() + ": " +
                                 in.errorString().toStdString());
    const QByteArray content = in.readAll();
    if (in.error() != QFileDevice::NoError)
        throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                                 in.errorString().toStdString());

    std::string_view data(content.constData(), static_cast<size_t>(content.size()));
    if (data.starts_with("\xEF\xBB\xBF")) // a byte order mark would hide the first line's comment
        data.remove_prefix(3);

    Importer importer(conn, log, result);
    std::string delimiter = ";";
    std::string block;
    bool ok = true;
    for (size_t pos = 0; ok && pos < data.size();) {
        size_t end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const std::string_view line = trim(data.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.starts_with("--") || line.starts_with("/*"))
            continue;
        if (line.starts_with("DELIMITER ")) {
            delimiter = trim(line.substr(10));
            continue;
        }
        block += line;
        block += '\n';
        std::string_view statement(block.data(), block.size() - 1);
        if (statement.ends_with(delimiter)) {
            statement.remove_suffix(delimiter.size());
            ok = importer.feed(statement);
            block.clear();
        }
    }
    if (ok)
        importer.finish();
    if (progress)
        progress(content.size(), content.size());
    log.close();
    return result;
}

} // namespace tav::backup
