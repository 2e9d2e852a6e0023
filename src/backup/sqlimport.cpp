#include "sqlimport.h"

#include <QFile>
#include <QFileInfo>

#include <mysql.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::backup {

namespace {

// A batch is one round trip and, in auto-commit mode, one transaction.
constexpr size_t kBatchStatements = 1000;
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

bool startsWithInsert(std::string_view sql) {
    static constexpr std::string_view word = "INSERT";
    if (sql.size() <= word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if ((sql[i] & ~0x20) != word[i])
            return false;
    return static_cast<unsigned char>(sql[word.size()]) <= ' ';
}

// True for an INSERT that is certainly one statement and may be joined to
// others with ";": every quote closed, and no semicolon, comment or double
// quote (an identifier under ANSI_QUOTES) outside apostrophes and backquotes.
bool batchable(std::string_view sql, bool backslashEscapes) {
    if (!startsWithInsert(sql))
        return false;
    const size_t n = sql.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '`') {
            for (++i;; ++i) {
                if (i >= n)
                    return false;
                if (c == '\'' && backslashEscapes && sql[i] == '\\') {
                    ++i;
                } else if (sql[i] == c) {
                    if (i + 1 < n && sql[i + 1] == c)
                        ++i;
                    else
                        break;
                }
            }
        } else if (c == ';' || c == '"' || c == '#' ||
                   (c == '-' && i + 1 < n && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < n && sql[i + 1] == '*')) {
            return false;
        }
    }
    return true;
}

class Importer {
public:
    Importer(db::Connection& conn, QFile& log, ImportResult& result)
        : conn_(conn), log_(log), result_(result) {
        batch_.reserve(kBatchBytes + 64 * 1024);
    }

    // False once a statement has failed: the run ends there.
    bool feed(std::string_view sql) {
        if (batchable(sql, !(serverStatus() & SERVER_STATUS_NO_BACKSLASH_ESCAPES))) {
            if (!parts_.empty() &&
                (parts_.size() >= kBatchStatements || batch_.size() + sql.size() > kBatchBytes) &&
                !flush())
                return false;
            if (!parts_.empty())
                batch_ += ";\n";
            parts_.emplace_back(batch_.size(), sql.size());
            batch_ += sql;
            return true;
        }
        return flush() && runAlone(sql);
    }

    bool finish() { return flush(); }

private:
    std::string_view part(size_t i) const {
        return std::string_view(batch_).substr(parts_[i].first, parts_[i].second);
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
        batch_.clear();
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
        const size_t first = wrap ? 1 : 0;
        const size_t n = parts_.size();
        std::string text;
        text.reserve(batch_.size() + 64);
        if (wrap)
            text += "SET autocommit=0;";
        text += batch_;
        if (wrap)
            text += ";COMMIT;SET autocommit=1";

        const Failure failure = send(text);
        if (failure.position == SIZE_MAX) {
            result_.queryCount += static_cast<long long>(n);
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
            result_.queryCount += static_cast<long long>(n);
            return true;
        }

        const size_t k = failure.position - first;
        if (wrap) {
            // A deadlock (or a lock wait with rollback on time-out) takes the
            // whole transaction with it; the statements before k run again.
            const bool lost = (failure.code == kDeadlock || failure.code == kLockWaitTimeout) &&
                              !(serverStatus() & SERVER_STATUS_IN_TRANS);
            if (lost || !quietly("COMMIT")) {
                quietly("ROLLBACK");
                quietly("SET autocommit=1");
                return runEach(0);
            }
            quietly("SET autocommit=1");
        }
        result_.queryCount += static_cast<long long>(k);
        // A syntax error quotes the text after the error, here the following
        // statements too; alone the statement gets its own message.
        if (failure.code == kParseError)
            return runEach(k);
        fail(part(k), failure.message);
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
    std::string batch_;                            // statements joined by ";\n"
    std::vector<std::pair<size_t, size_t>> parts_; // offset and length in batch_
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

ImportResult importDump(db::Connection& conn, const QString& fileName) {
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
    log.close();
    return result;
}

} // namespace tav::backup
