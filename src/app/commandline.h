#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line is checked before anything else runs: a typo in a cron
// line must not open the window nor write a first-run config.dat where the
// job happens to run.
namespace tav::app {

// Empty when args (program name first) form one known mode with its
// arguments; otherwise the Polish reason, for standard error before the usage.
QString commandLineProblem(const QStringList& args);

// tavola --pdf ID FOLDER: the document's PDF, the file "Drukuj" writes, into
// FOLDER; its path on standard output. handled is false when args hold no
// --pdf. Exit status 0, or 1 with the Polish reason on standard error.
int runPdfCommandLine(const QStringList& args, bool& handled);

} // namespace tav::app
