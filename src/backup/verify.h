#pragma once

#include "connection.h"
#include "sqlimport.h"

#include <QString>
#include <QStringList>

#include <stop_token>

namespace tav::backup {

struct VerifyResult {
    // Equal: the copy restores to what the database holds now.
    // Different: it restores, but tables or definitions differ (differences).
    // NotRestored: the import refused the file or stopped (importMessage).
    // Refused: the file could reach beyond the scratch database (refusal).
    // Stopped: the stop token asked for it; nothing is left behind.
    enum Status { Equal, Different, NotRestored, Refused, Stopped };
    Status status = Equal;
    QString fileName;
    QString database;        // the live database compared against
    int tablesCompared = 0;  // base tables and sequences
    int objectsCompared = 0; // views, triggers, routines and events
    QStringList differences; // one Polish line each
    QString importMessage;
    QString refusal;
    QString cleanupError; // the scratch database or account could not be dropped

    bool ok() const { return status == Equal && cleanupError.isEmpty(); }
    // The text shown at the end of the run.
    QString message() const;

private:
    QString outcome() const;
};

// Why the file must not be restored next to the live database: a statement
// switches databases (USE), creates, drops or alters one, or names
// `liveDatabase` explicitly. The statements are those the import runs, read
// by the same reader; only statement text counts, not string literals or
// comments, and "/*!" comments are statement text. Empty when none occurs.
// Throws std::runtime_error when the file cannot be read.
QString reasonNotToRestore(const QString& fileName, const QString& liveDatabase);

// Restores the dump into a new scratch database on the connection's server
// (tav_verify_<pid>_<time>_<n>, the live database's character set, "tav-verify"
// in its comment, a named lock of its name held meanwhile), compares every
// table's definition and contents and the definitions of views, triggers,
// routines and events with the connection's database, and drops the scratch
// database again, also when a step fails or stop asks for it; one a check
// that never ended left behind is dropped first.
//
// The live database is only read, whatever the file holds: the copy is
// restored under an account of its own with rights on the scratch database
// alone (definers in the file give way to it). Where no such account can be
// made, a file whose effect a text check cannot prove (routine bodies,
// triggers, events, prepared statements) is refused.
// Throws db::DbError / std::runtime_error when the scratch database cannot
// be created or a comparison query fails.
VerifyResult verifyDump(db::Connection& live, const QString& fileName,
                        const ImportProgress& progress = {}, std::stop_token stop = {});

} // namespace tav::backup
