#pragma once

#include "connection.h"
#include "sqldump.h"

#include <QString>

namespace tav::backup {

// Where automatic dumps go: the backup window's proposed folder,
// ~/Dokumenty/backup_db.
QString automaticDumpFolder();

// True when any table of the connection's database holds a row: replacing or
// upgrading it would then lose something without a dump first.
bool databaseHoldsData(db::Connection& conn);

// Writes a dump that says in its name it was made by the program, not the
// user: tav_db_automatyczna_<why>_<date-time>.sql in automaticDumpFolder()
// (created when missing). Returns the file. Throws as dumpDatabase.
QString writeAutomaticDump(db::Connection& conn, const QString& why,
                           const TableProgress& progress = {});

} // namespace tav::backup
