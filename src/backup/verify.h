#pragma once

#include "connection.h"
#include "sqlimport.h"

#include <QString>
#include <QStringList>

namespace tav::backup {

struct VerifyResult {
    // Equal: the copy restores to what the database holds now.
    // Different: it restores, but tables or definitions differ (differences).
    // NotRestored: the import refused the file or stopped (importMessage).
    // Refused: the file could reach beyond the scratch database (refusal).
    enum Status { Equal, Different, NotRestored, Refused };
    Status status = Equal;
    QString fileName;
    QString database;        // the live database compared against
    int tablesCompared = 0;  // base tables and sequences
    int objectsCompared = 0; // views, triggers, routines and events
    QStringList differences; // one Polish line each
    QString importMessage;
    QString refusal;

    bool ok() const { return status == Equal; }
    // The text shown at the end of the run.
    QString message() const;
};

// Why the file must not be restored next to the live database: it switches
// databases (USE), creates, drops or alters one, or names `liveDatabase`
// explicitly, so its statements could reach the live data. Only statement
// text counts, not string literals or comments; "/*!" comments are statement
// text, as the server executes them. Empty when none of these occurs.
// Throws std::runtime_error when the file cannot be read.
QString reasonNotToRestore(const QString& fileName, const QString& liveDatabase);

// Restores the dump into a new scratch database on the connection's server
// (tav_verify_<pid>_<time>_<n>, the live database's character set), compares
// every table's definition and CHECKSUM TABLE and the definitions of views,
// triggers, routines and events with the connection's database, and drops
// the scratch database again, also when a step fails. The live database is
// only read. progress follows the import.
// Throws db::DbError / std::runtime_error when the scratch database cannot
// be created or a comparison query fails.
VerifyResult verifyDump(db::Connection& live, const QString& fileName,
                        const ImportProgress& progress = {});

} // namespace tav::backup
