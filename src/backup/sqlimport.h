#pragma once

#include "connection.h"

#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tav::backup {

struct ImportResult {
    // Incomplete: the file starts with our dump header but lacks the closing
    // line (cut off by a full disk or a lost server); nothing was executed.
    // Stopped: the stop token asked for it; the first queryCount statements
    // of the file are in, each table with its indexes, nothing after them.
    enum Status { Done, Failed, MissingFile, Incomplete, Stopped };
    Status status = Done;
    long long queryCount = 0; // statements the server accepted
    QString fileName;
    QString logFileName;
    QString failedStatement; // Failed: the statement as it was sent
    QString serverError;     // Failed: the server's message

    // The text shown at the end of the run.
    QString message() const;
};

// Called while the file is read: bytes read so far of total (the file's size).
using ImportProgress = std::function<void(qint64 bytesRead, qint64 totalBytes)>;

// The dump's name with its extension replaced by ".import_log.txt".
QString importLogFileName(const QString& dumpFile);

// Executes the statements of a dump file on the connection, stopping at the
// first one the server rejects; statements before it stay applied. The file
// is cut into statements by StatementReader and run by ImportExecutor, whose
// batches have the outcome of running one statement at a time. A statement
// without its delimiter at the end of the file is not executed. The log file
// is emptied first and receives three lines for a failing statement.
//
// A file that starts with our dump header but does not end with our closing
// line is a cut-off backup: nothing is executed (status Incomplete, no log).
// progress is called after each chunk read and once at the end. stop is
// looked at between statements.
//
// After a failure, a stop or an unreadable file the database holds exactly
// the statements before the one reported, every table with its indexes: a
// table whose indexes cannot be built again after its rows is dropped and its
// CREATE TABLE is the statement reported. Where even that fails (the server
// is gone) the message says the table may lack indexes and the file should
// be imported again.
//
// Throws std::runtime_error when the log file cannot be created (nothing has
// been executed then) or the dump cannot be read (statements before the
// failed read stay applied).
ImportResult importDump(db::Connection& conn, const QString& fileName,
                        const ImportProgress& progress = {}, std::stop_token stop = {});

// A file that starts with our dump header but lacks our closing line: the
// import refuses it, so nothing is worth keeping before trying it.
bool isCutOffDump(const QString& fileName);

// The statement as it is to run: statement itself, or a text written into
// scratch that stays valid until the next call; nothing to end the import
// before this statement (at `offset` in the file), as a stop would.
using StatementRewrite = std::function<std::optional<std::string_view>(
    std::string_view statement, qint64 offset, std::string& scratch)>;
// The same, each statement passed through rewrite first (the check of a copy
// examines each statement and restores it under an account of its own).
ImportResult importDump(db::Connection& conn, const QString& fileName,
                        const ImportProgress& progress, std::stop_token stop,
                        const StatementRewrite& rewrite);

} // namespace tav::backup
