#pragma once
// Runs a dump's statements in order and stops at the first one the server
// rejects, with the outcome of running them one at a time; for speed,
// consecutive INSERTs travel to the server together:
// - INSERTs into InnoDB tables without triggers share a transaction, and
//   consecutive rows of literal values for one such table share an INSERT
//   (never rows that generate an AUTO_INCREMENT value: that would change
//   LAST_INSERT_ID()). When a statement fails, the server is asked whether the
//   transaction survived: if so the statements before are committed and
//   counted, otherwise (a deadlock) the whole batch runs again one by one.
//   A shared INSERT the server answers with warnings is undone the same way
//   and its rows run one by one: several rows turn into warnings what one
//   row alone is refused for. Inside a transaction of the dump's own, which
//   could not be undone, rows never share an INSERT.
// - other INSERTs travel together but each commits on its own, as alone.
// - a batch stays under the server's max_allowed_packet.
// - a batch of rows sharing one INSERT whose values are plain texts, NULLs
//   and numbers for number columns reaches the server as LOAD DATA, which
//   stores the same rows without parsing them as SQL. It is kept only when
//   the server stored every row with no warning; otherwise it is rolled back
//   and the INSERT runs as above, with the outcome it has alone.
// With deferKeys, a table just created empty whose rows fill a whole batch
// gets its ordinary (non-unique) indexes only after its rows: the server
// builds an index from sorted rows several times faster than it grows one
// row by row. The indexes come back, as the server showed them, before the
// next statement of any other kind and before the run ends, failed or not.
// A LOAD DATA batch is stored by the server while the next one is read: the
// session is busy until then, so anyone else reaches it through connection(),
// which waits for the batch (and runs it again as INSERTs if it was not kept).
// When the rows of a fresh table can be read again from the file (rowsFrom),
// they all go into one LOAD DATA, fed batch by batch as they are read: the
// server fills an empty table in one statement several times faster (no
// undo per row, pages built in order). Should the server not keep every
// row, the statement is rolled back and the rows run again from the file,
// as they would without it.

#include "connection.h"
#include "rowstream.h"

#include <QString>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::backup {

class ImportExecutor {
public:
    explicit ImportExecutor(db::Connection& conn, bool deferKeys = false);
    ~ImportExecutor();
    ImportExecutor(const ImportExecutor&) = delete;
    ImportExecutor& operator=(const ImportExecutor&) = delete;

    // False once a statement has failed: the run ends there.
    bool feed(std::string_view statement);
    // Runs what is still waiting; false when a statement of it failed.
    bool finish();

    long long executed() const { return executed_; }
    // After a failure: the statement as it was sent alone, and the server's message.
    const std::string& failedStatement() const { return failedStatement_; }
    const std::string& error() const { return error_; }

    // The table the last statement created, as long as no row was sent to it.
    const std::string& freshTable() const { return freshTable_; }
    // Rows of the fresh table waiting for the next batch, when that is all
    // that waits and every one is of literal values; 0 otherwise.
    size_t freshRowsWaiting() const;
    // The next statement starts at this offset of the file; called before
    // feeding the fresh table's first row. A negative offset: unknown.
    void rowsFrom(const QString& fileName, qint64 offset);

    // The session's string mode now, for reading the next statement.
    bool backslashEscapes() const { return escapes_; }
    // The session, once the rows on their way are stored. A failure of theirs
    // shows in the next feed() or finish().
    db::Connection& connection() { return session(); }

private:
    struct Part {
        size_t offset; // in pending_
        size_t length;
        size_t values;      // where its rows start, 0 when it may not share an INSERT
        bool joinsPrevious; // its rows go into the previous part's INSERT
    };
    struct Table {
        bool transactional = false; // InnoDB without triggers
        int autoIncrement = -1;     // the column's place in a VALUES row; -2: unknown
        // Rows may travel as LOAD DATA: every column is one a VALUES row
        // fills; numeric: a number for it means the same as its text.
        bool loadable = false;
        std::vector<bool> numeric;
    };

    // The rows of one LOAD DATA the server is storing now.
    struct Flight {
        std::string text; // the batch's statements, as pending_
        std::vector<Part> parts;
        size_t pendingText = 0;
        std::string load; // what LOAD DATA reads
        std::future<bool> kept;
    };

    // The one LOAD DATA that takes a fresh table's rows, while it runs.
    struct WholeTable {
        bool open = false;
        std::string table;
        QString fileName;
        qint64 offset = -1;       // of its first row
        long long statements = 0; // sent so far
        unsigned long long rows = 0;
        std::unique_ptr<RowStream> stream;
        std::future<db::Connection::LoadOutcome> stored;
    };

    // parts_[first, end) of a batch: one statement, or rows sharing one INSERT.
    struct Unit {
        size_t first, end;
    };

    db::Connection& session();
    void settle();
    bool openWholeTable(const std::string& table);
    void sendToWholeTable();
    void endWholeTable();
    void runAgainFromFile(long long statements);
    bool feedStatement(std::string_view sql);
    bool stop();
    const Table& table(const std::string& name);
    void deferKeys(const std::string& name);
    bool restoreKeys();
    std::string_view part(size_t i) const;
    bool runAlone(std::string_view sql);
    bool quietly(std::string_view sql);
    bool runEach(size_t from);
    bool flush();
    bool runBatch();
    std::optional<bool> loadBatch();
    std::string batchText(bool wrap, std::vector<Unit>& units) const;
    bool outsideTransaction();
    bool prepareLoad();
    void launchLoad();
    bool loadInFlight(const std::string& sql, size_t rows);
    void fail(std::string_view sql, const std::string& error);
    size_t batchLimit();

    db::Connection& conn_; // the import's thread reaches it through session() only
    long long executed_ = 0;
    bool failed_ = false;
    bool escapes_ = true; // backslashes escape in strings (no NO_BACKSLASH_ESCAPES)
    std::string failedStatement_;
    std::string error_;

    std::string pending_; // the statements waiting for the next batch, back to back
    std::vector<Part> parts_;
    bool pendingTransactional_ = false;
    bool pendingFresh_ = false;            // every waiting statement goes into freshTable_
    bool pendingLiteral_ = false;          // every waiting statement is rows of literal values
    size_t pendingText_ = 0;               // the size of the batch's text as it will be sent
    size_t limit_ = 0;                     // 0 until read from the server
    std::atomic<bool> loadRefused_{false}; // the server does not take LOAD DATA LOCAL
    bool loadSession_ = false;             // auto-commit is off for the next LOAD DATA
    bool mayLoad_ = true;                  // false while a batch LOAD DATA did not keep runs again
    std::string loadCharset_;              // for LOAD DATA; "-" when texts may not travel so
    std::string loadText_;                 // the next batch's LOAD DATA input
    std::string loadSql_;
    size_t loadRows_ = 0;
    Flight flight_;
    QString rowsFile_;
    qint64 rowsOffset_ = -1;  // of the next statement fed, when known
    qint64 batchOffset_ = -1; // of the first waiting statement, when it is a fresh row
    WholeTable whole_;
    std::map<std::string, Table> tables_;

    bool mayDeferKeys_;
    std::string freshTable_;      // created by the last statement, no rows sent to it yet
    std::string deferredTable_;   // its ordinary indexes wait for the end of its rows
    std::string restoreSql_;      // the ALTER TABLE that gives them back
    std::string freshCreate_;     // the CREATE TABLE of freshTable_, as in the file
    long long freshCreateAt_ = 0; // statements run before it
    std::string deferredCreate_;
    long long deferredCreateAt_ = 0;
};

} // namespace tav::backup
