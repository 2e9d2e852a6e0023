/*
 * Feeds one table's row statements to an ImportExecutor on a second connection in a worker thread.
 * start() readies the connection on the caller's thread, resets the shared state and launches
 * run(), which leaves its result in outcome_ or exception_. finish() joins before reading either,
 * so they need no lock, while done_ and position_ are atomic for polling meanwhile. Call finish()
 * before another start(): assigning to a joinable std::thread terminates the program.
 */
#include "tableloader.h"

#include "importexecutor.h"
#include "savedsession.h"
#include "sqlshape.h"
#include "statementreader.h"

#include <QFile>

#include <stdexcept>

namespace tav::backup {

TableLoader::~TableLoader() {
    if (thread_.joinable())
        thread_.join();
}

void TableLoader::start(db::Connection& main, const QString& fileName, qint64 offset,
                        const std::string& table, bool backslashEscapes) {
    db::ConnectionSettings settings = main.settings();
    // The server is asked because a USE statement may have changed the database since connecting;
    // NULL becomes an empty name.
    const db::ResultSet current = main.executeDirect("SELECT DATABASE()");
    settings.database = current.isNull(0, 0) ? std::string() : std::string(current.raw(0, 0));
    if (!conn_ || conn_->settings().database != settings.database) {
        conn_ = std::make_unique<db::Connection>();
        conn_->open(settings);
    }
    // The rows must read as they would on the import's own session.
    conn_->executeDirect(sessionSetter(main, {"time_zone", "sql_mode", "foreign_key_checks",
                                              "unique_checks", "check_constraint_checks",
                                              "auto_increment_increment", "auto_increment_offset",
                                              "character_set_client", "character_set_connection",
                                              "character_set_results", "collation_connection"}));
    done_ = false;
    position_ = offset;
    outcome_ = {};
    exception_ = nullptr;
    thread_ = std::thread(&TableLoader::run, this, fileName, offset, table, backslashEscapes);
}

void TableLoader::run(QString fileName, qint64 offset, std::string table, bool backslashEscapes) {
    try {
        QFile in(fileName);
        if (!in.open(QIODevice::ReadOnly) || !in.seek(offset))
            throw std::runtime_error("Nie można odczytać pliku " + fileName.toStdString() + ": " +
                                     in.errorString().toStdString());
        // The count starts at the seek position: with offset 5000, a first chunk of 1048576 bytes
        // gives 1053576.
        StatementReader reader(in, [&](qint64 bytesRead) { position_ = offset + bytesRead; });
        reader.setBackslashEscapes(backslashEscapes);
        ImportExecutor executor(*conn_, true);
        executor.setFreshTable(table);
        executor.rowsFrom(fileName, offset);
        bool ok = true;
        for (std::string_view statement; ok && reader.next(statement);) {
            if (literalInsertTable(statement, backslashEscapes) != table)
                break;
            ok = executor.feed(statement);
        }
        // The break above leaves ok true, so the executor is finished then too, but not after a
        // failed feed().
        if (ok)
            ok = executor.finish();
        outcome_.ok = ok;
        outcome_.executed = executor.executed();
        outcome_.failedStatement = executor.failedStatement();
        outcome_.error = executor.error();
    } catch (...) {
        // An exception leaving the thread's function would terminate the program.
        exception_ = std::current_exception();
    }
    done_ = true;
}

TableLoader::Outcome TableLoader::finish() {
    if (thread_.joinable())
        thread_.join();
    // Cleared as it is rethrown, so a second call returns outcome_ instead.
    if (exception_)
        std::rethrow_exception(std::exchange(exception_, nullptr));
    return outcome_;
}

} // namespace tav::backup
