#pragma once

#include "connection.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>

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

// Writes the database the connection uses into a new file and returns its
// name: fileName, or fileName with "-2", "-3" ... before ".sql" when a file
// of that name exists (an existing file is never replaced). The header sets
// the restoring session (utf8mb4, UTC, ids of 0 kept, no key checks) and the
// footer gives it back its own settings; then sequences, base tables (DROP,
// CREATE, one INSERT line per row), procedures and functions, views, triggers
// and events, each routine between DELIMITER lines and under the sql_mode it
// was created with; the closing line comes last.
// The file is written under a name that says it is partial and only renamed
// once it is complete and on disk; after a failure no file is left. Throws
// db::DbError when the server refuses a statement or the connection is lost
// and std::runtime_error when the file cannot be written, with a Polish text
// saying the backup is incomplete and why.
//
// Every InnoDB table is read at one moment (a consistent snapshot), so a copy
// made while the program is in use holds each sale whole or not at all; the
// connection must not have a transaction open. Tables of other engines are
// read as they stand when their turn comes.
//
// stop is looked at between tables and every few thousand rows; a stopped
// dump throws DumpStopped and leaves no file.
QString dumpDatabase(db::Connection& conn, const QString& fileName,
                     const TableProgress& progress = {}, std::stop_token stop = {});

class DumpStopped : public std::runtime_error {
public:
    DumpStopped() : std::runtime_error("Kopia nie została utworzona: przerwano na żądanie") {}
};

// The Polish reason for a failed file operation (errno).
std::string fileErrorReason(int error);

} // namespace tav::backup
