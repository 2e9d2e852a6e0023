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
// - other INSERTs travel together but each commits on its own, as alone.
// - a batch stays under the server's max_allowed_packet.

#include "connection.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tav::backup {

class ImportExecutor {
public:
    explicit ImportExecutor(db::Connection& conn);

    // False once a statement has failed: the run ends there.
    bool feed(std::string_view statement);
    // Runs what is still waiting; false when a statement of it failed.
    bool finish();

    long long executed() const { return executed_; }
    // After a failure: the statement as it was sent alone, and the server's message.
    const std::string& failedStatement() const { return failedStatement_; }
    const std::string& error() const { return error_; }

    // The session's string mode now, for reading the next statement.
    bool backslashEscapes() { return conn_.sessionState().backslashEscapes; }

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
    };

    const Table& table(const std::string& name);
    std::string_view part(size_t i) const;
    bool runAlone(std::string_view sql);
    bool quietly(std::string_view sql);
    bool runEach(size_t from);
    bool flush();
    bool runBatch();
    void fail(std::string_view sql, const std::string& error);
    size_t batchLimit();

    db::Connection& conn_;
    long long executed_ = 0;
    std::string failedStatement_;
    std::string error_;

    std::string pending_; // the statements waiting for the next batch, back to back
    std::vector<Part> parts_;
    bool pendingTransactional_ = false;
    size_t pendingText_ = 0; // the size of the batch's text as it will be sent
    size_t limit_ = 0;       // 0 until read from the server
    std::map<std::string, Table> tables_;
};

} // namespace tav::backup
