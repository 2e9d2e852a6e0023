#pragma once

#include "connection.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tav::backup {

// Called before each table is written, position counting from 1 to count;
// called once with position 0 before the first table.
using TableProgress = std::function<void(int position, int count)>;

// folder + "/tav_db_" + "dd-mm-yyyy-hh-nn-ss" (24-hour clock) + ".sql"
QString dumpFileName(const QString& folder, const QDateTime& when);
// "Folder <folder>", line break, "nie istnieje!"
QString missingFolderMessage(const QString& folder);
// "Eksport zakończony: <file>"
QString dumpFinishedMessage(const QString& fileName);

// Writes the database the connection uses into fileName, replacing the file:
// every base table (DROP, CREATE, one INSERT line per row), then views,
// triggers, procedures, functions and events, each definition between
// DELIMITER lines so that bodies holding ";" read back as one statement.
// Throws db::DbError when the server refuses a statement and
// std::runtime_error when the file cannot be written; what was written
// before the failure stays in the file.
void dumpDatabase(db::Connection& conn, const QString& fileName,
                  const TableProgress& progress = {});

} // namespace tav::backup
