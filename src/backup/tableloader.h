#pragma once
// Loads the rows of a table the import has just created on a second
// connection of its own, in a thread, while the import reads on: the server
// then stores two tables at once. It reads the dump file itself from the
// first row on and stops at the first statement that is not a row of that
// table, the same one the import skips to.

#include "connection.h"

#include <QString>

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace tav::backup {

class TableLoader {
public:
    TableLoader() = default;
    ~TableLoader(); // waits for the rows still loading
    TableLoader(const TableLoader&) = delete;
    TableLoader& operator=(const TableLoader&) = delete;

    // Starts on the rows of `table` at byte `offset` of the file, on a session
    // set up as the import's session `main` is now. Throws db::DbError when the second
    // connection cannot be opened or set up; nothing has started then.
    void start(db::Connection& main, const QString& fileName, qint64 offset,
               const std::string& table, bool backslashEscapes);
    bool busy() const { return thread_.joinable(); }
    bool done() const { return done_; }
    // Where the loader has read the file to.
    qint64 position() const { return position_; }

    struct Outcome {
        bool ok = true;
        long long executed = 0; // statements the server accepted
        std::string failedStatement;
        std::string error;
    };
    // Waits for the rows; rethrows what stopped the thread otherwise (an
    // unreadable file).
    Outcome finish();

private:
    void run(QString fileName, qint64 offset, std::string table, bool backslashEscapes);

    std::unique_ptr<db::Connection> conn_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<qint64> position_{0};
    Outcome outcome_;
    std::exception_ptr exception_;
};

} // namespace tav::backup
