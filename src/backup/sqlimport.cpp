#include "sqlimport.h"

#include "dumpformat.h"
#include "importexecutor.h"
#include "savedsession.h"
#include "sqlshape.h"
#include "sqltext.h"
#include "statementreader.h"
#include "tableloader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tav::backup {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void unreadable(const QString& fileName, const QFile& in) {
    throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                             in.errorString().toStdString());
}

// The last line of the file that holds more than blanks, read from its end.
std::string lastLine(QFile& in, const QString& fileName) {
    constexpr qint64 kBlock = 4096;
    std::string tail;
    for (qint64 pos = in.size(); pos > 0;) {
        const qint64 from = std::max<qint64>(0, pos - kBlock);
        if (!in.seek(from))
            unreadable(fileName, in);
        const QByteArray block = in.read(pos - from);
        if (block.size() != pos - from)
            unreadable(fileName, in);
        tail.insert(0, block.constData(), static_cast<size_t>(block.size()));
        pos = from;
        const std::string_view text = trim(tail);
        if (text.empty()) {
            tail.clear();
            continue;
        }
        const size_t feed = text.rfind('\n');
        if (feed != std::string_view::npos || pos == 0)
            return std::string(feed == std::string_view::npos ? text : text.substr(feed + 1));
    }
    return {};
}

// A file that starts with our header was written by our dump writer, which
// ends every complete dump with the closing line.
bool ourHeader(QFile& in) {
    const qsizetype prefix = static_cast<qsizetype>(std::strlen(kDumpHeaderPrefix));
    std::string head = in.read(kByteOrderMark.size() + prefix).toStdString();
    if (std::string_view(head).starts_with(kByteOrderMark))
        head.erase(0, kByteOrderMark.size());
    return std::string_view(head).starts_with(kDumpHeaderPrefix);
}

bool containsWord(std::string_view sql, std::string_view upperWord) {
    std::string upper(sql);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper.find(upperWord) != std::string::npos;
}

// LOCK TABLES, FLUSH TABLES … WITH READ LOCK: locks the loader's session
// would wait for while this one waits for the loader.
bool locks(std::string_view sql) {
    size_t w = 0;
    while (w < sql.size() && std::isalpha(static_cast<unsigned char>(sql[w])))
        ++w;
    std::string word(sql.substr(0, w));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word == "LOCK" || word == "FLUSH";
}

bool outsideTransaction(db::Connection& conn) {
    const db::Connection::SessionState state = conn.sessionState();
    return state.autocommit && !state.inTransaction;
}

// While the loader stores a table's rows, the statements after them run at
// once only when running them before the rows are in changes nothing, also
// when the rows fail and the import stops there: rows of tables created
// since, the creation of such tables (which a failure takes back), and the
// drop of a table that is not there. Anything else waits for the rows.
class RunAhead {
public:
    explicit RunAhead(ImportExecutor& executor) : executor_(executor) {}

    void started(const std::string& table) { loading_ = table; }

    bool allows(std::string_view sql, bool backslashEscapes) {
        if (std::string t = literalInsertTable(sql, backslashEscapes); !t.empty())
            return created(t);
        if (std::string t = createdTable(sql); !t.empty())
            return t != loading_ && !containsWord(sql, "SELECT") && !containsWord(sql, " LIKE") &&
                   !containsWord(sql, "REFERENCES");
        if (std::string t = droppedTable(sql); !t.empty())
            return t != loading_ && !created(t) && !exists(t);
        return false;
    }

    // After the statement ran.
    void ran(std::string_view sql) {
        if (std::string t = createdTable(sql); !t.empty())
            created_.push_back(std::move(t));
    }

    // The rows failed: the tables created since are taken back.
    void undo() {
        for (const std::string& t : created_) {
            try {
                executor_.connection().executeDirect("DROP TABLE IF EXISTS " + quoteIdentifier(t));
            } catch (const db::DbError&) {
            }
        }
        settled();
    }

    void settled() {
        created_.clear();
        loading_.clear();
    }

private:
    bool created(const std::string& t) const {
        return std::find(created_.begin(), created_.end(), t) != created_.end();
    }
    bool exists(const std::string& t) {
        try {
            return executor_.connection()
                       .query("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                              "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t",
                              {{"t", QString::fromStdString(t)}})
                       .integer(0, 0) != 0;
        } catch (const db::DbError&) {
            return true;
        }
    }

    ImportExecutor& executor_;
    std::string loading_;
    std::vector<std::string> created_;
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
    case Incomplete:
        return QStringLiteral("Kopia jest niekompletna (urwana przed końcem): ") + fileName +
               QStringLiteral("\nNie wczytano żadnych danych.");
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

    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error("Nie można otworzyć pliku " + fileName.toStdString() + ": " +
                                 in.errorString().toStdString());
    const bool ours = ourHeader(in);
    if (ours && trim(lastLine(in, fileName)) != kDumpClosingLine) {
        result.status = ImportResult::Incomplete;
        return result;
    }
    QFile log(result.logFileName);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Nie można utworzyć pliku " + result.logFileName.toStdString() +
                                 ": " + log.errorString().toStdString());

    if (!in.seek(0))
        unreadable(fileName, in);
    // A byte order mark would hide the first line's comment.
    const qint64 skipped =
        in.peek(kByteOrderMark.size()).toStdString() == kByteOrderMark ? kByteOrderMark.size() : 0;
    if (skipped != 0)
        in.read(skipped);
    const qint64 total = in.size();
    // Our own dumps: the rows of one table may load beside the statements
    // after them (see RunAhead), while the program's session holds no lock
    // or transaction the second session would have to wait for or miss.
    TableLoader loader;
    bool mayHandOff = ours;
    std::string skipping; // the loader's rows, which this reader passes over
    // A small table is done sooner here than by the loader.
    constexpr size_t kHandOffRows = 1000;
    qint64 firstRow = -1; // where the fresh table's rows start in the file
    auto report = [&](qint64 position) {
        if (progress)
            progress(loader.busy() ? std::min(position, loader.position()) : position, total);
    };
    StatementReader reader(in, [&](qint64 bytesRead) { report(skipped + bytesRead); });
    const SavedSession session(conn,
                               {"time_zone", "sql_mode", "foreign_key_checks", "unique_checks",
                                "character_set_client", "character_set_connection",
                                "character_set_results", "collation_connection", "autocommit"});
    ImportExecutor executor(conn, ours);
    reader.setBackslashEscapes(executor.backslashEscapes());
    RunAhead ahead(executor);

    long long loaded = 0;    // statements the loader ran, of tables settled
    long long atHandOff = 0; // the executor's count when the loader started
    bool loaderFailed = false;
    std::string failedStatement, error;
    // Waits for the loader. A failure of its rows comes first in the file.
    auto settle = [&](bool ok) {
        while (!loader.done()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            report(loader.position());
        }
        const TableLoader::Outcome rows = loader.finish();
        if (!rows.ok) {
            ahead.undo();
            loaderFailed = true;
            loaded += rows.executed;
            failedStatement = rows.failedStatement;
            error = rows.error;
            return false;
        }
        ahead.settled();
        loaded += rows.executed;
        return ok;
    };

    bool ok = true;
    for (std::string_view statement; ok;) {
        bool more = false;
        try {
            more = reader.next(statement);
        } catch (const std::runtime_error&) {
            unreadable(fileName, in);
        }
        if (!more)
            break;
        const bool backslashEscapes = executor.backslashEscapes();
        if (!skipping.empty()) {
            if (literalInsertTable(statement, backslashEscapes) == skipping)
                continue;
            skipping.clear();
        }
        // Statements waiting in the executor come after the loader's rows: they
        // run only if those are all in.
        if (loader.busy() && (loader.done() || !ahead.allows(statement, backslashEscapes)) &&
            !(ok = settle(true)))
            break;
        // A table goes to the loader once enough of its rows are waiting and
        // none has been sent: the loader reads them again from the first.
        const std::string& fresh = executor.freshTable();
        if (!fresh.empty() && executor.freshRowsWaiting() == 0) {
            firstRow = reader.statementStartsLine() && reader.delimiter() == ";"
                           ? skipped + reader.statementOffset()
                           : -1;
            executor.rowsFrom(fileName, firstRow);
        }
        if (mayHandOff && !loader.busy() && firstRow >= 0 &&
            executor.freshRowsWaiting() >= kHandOffRows &&
            literalInsertTable(statement, backslashEscapes) == fresh &&
            outsideTransaction(executor.connection())) {
            try {
                loader.start(executor.connection(), fileName, firstRow, fresh, backslashEscapes);
                executor.discardWaiting();
                ahead.started(fresh);
                skipping = fresh;
                atHandOff = executor.executed();
                executor.setFreshTable({});
                firstRow = -1;
                continue;
            } catch (const db::DbError&) {
                mayHandOff = false; // one session does it all, as without a loader
            }
        }
        if (locks(statement))
            mayHandOff = false;
        ok = executor.feed(statement);
        if (ok && loader.busy())
            ahead.ran(statement);
        reader.setBackslashEscapes(executor.backslashEscapes());
    }
    if (ok)
        ok = executor.finish();
    if (loader.busy())
        ok = settle(ok);
    if (!loaderFailed) {
        failedStatement = executor.failedStatement();
        error = executor.error();
    }
    result.queryCount = (loaderFailed ? atHandOff : executor.executed()) + loaded;
    if (!ok) {
        std::string lines = "✗ BŁĄD: " + error + "\n";
        lines += failedStatement;
        lines += "\n---\n";
        log.write(lines.data(), static_cast<qint64>(lines.size()));
        result.status = ImportResult::Failed;
        result.failedStatement = QString::fromStdString(failedStatement);
        result.serverError = QString::fromStdString(error);
    }
    if (progress)
        progress(total, total);
    log.close();
    return result;
}

} // namespace tav::backup
