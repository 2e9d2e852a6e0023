#pragma once

#include "connection.h"

#include <QStringList>

#include <functional>

namespace tav {

// Scheduled backups without a window:
//   tavola --dump FOLDER         writes FOLDER/tav_db_<date-time>.sql
//   tavola --import FILE --yes   executes FILE (refused without --yes)
//   tavola --verify FILE         restores FILE in a scratch database and
//                                compares it with the database
// They use config.dat and setup.dat of the working directory and print the
// window's messages: results on standard output, failures on standard error.
// On a terminal, import and verify show how much of the file has been read.
//
// args as QCoreApplication::arguments() gives them, the program name first.
// When they hold none of the options, handled is false and nothing
// happens; otherwise handled is true and the result is the exit status:
// 0 success, 1 failure, 2 wrong arguments.
//
// Call it before the QApplication is created: it needs no display and makes
// its own QCoreApplication when none exists. It installs the console message
// service for its run and resets the service afterwards.
int runBackupCommandLine(const QStringList& args, bool& handled);
// The same for main()'s arguments.
int runBackupCommandLine(int argc, char** argv, bool& handled);

// Runs a command-line operation without a window: makes a QCoreApplication
// when none exists and installs the console message service for the run.
// An error escaping `operation` is printed and gives 1; otherwise the result
// is operation's.
int runWithoutWindow(const std::function<int()>& operation);

// For every command-line operation: reads config.dat and setup.dat of the
// working directory and opens `conn` with their connection. Throws
// std::runtime_error with the Polish message (no config.dat, a damaged one,
// which stays in place, empty host, user or database, no connection, a
// database whose tables are not of this program's version).
void connectWithWorkingDirectorySettings(db::Connection& conn);

} // namespace tav
