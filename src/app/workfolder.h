#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which folder the program works in and where it finds the files it ships
// with. The settings, the fonts and the help are looked up relative to the
// working folder, so choosing it once at start is all the rest needs.
//
// The rule: a folder that holds config.dat is used as it is (existing
// installations and the scheduled backups rely on it), and so is any folder
// while the program runs from its build tree (scripts/run.sh starts it in
// runtime/). An installed program started anywhere else, from the desktop
// menu in particular, works in the per-user folder userDataFolder().
namespace tav::app {

// The shared folder of an installed program (<prefix>/share/tavola, which
// holds pomoc.pdf), found from the folder of the executable; empty when the
// executable does not sit in an installed layout (a build tree).
QString installedDataFolder(const QString& executableFolder);

// $XDG_DATA_HOME/tavola, or ~/.local/share/tavola when XDG_DATA_HOME is unset
// or not an absolute path.
QString userDataFolder();

// The folder to work in when the program was started in `current`.
QString chooseWorkingFolder(const QString& current, const QString& executableFolder);

// The user guide: pomoc/pomoc.pdf under `workingFolder` when it is there,
// otherwise the installed copy when that exists; otherwise the relative
// pomoc/pomoc.pdf (which then is reported as missing).
QString helpFile(const QString& workingFolder, const QString& executableFolder);

// The folder whose FreeMono files the PDFs use: fonts/ under `workingFolder`
// when it exists, otherwise the folder the font package installs them in.
QString fontFolder(const QString& workingFolder);

// Arguments of the command-line modes that name files or folders, made
// absolute against `from`, so that they keep their meaning after the
// program has moved to another working folder. Everything else unchanged.
QStringList absolutePathArguments(const QStringList& args, const QString& from);

// The Polish texts of --help and --version.
QString usageText();
QString versionText(const QString& workingFolder, const QString& executableFolder);

// The first thing main() does. --help and --version print their text and
// give the exit status 0. Otherwise the program moves into its working
// folder (created with mode 0700 when it is the per-user one), rewrites the
// path arguments of argv to absolute paths when it moved, and tells the PDF
// writer where the font package keeps the fonts; nullopt then means "go on".
// A working folder that cannot be created or entered is reported on
// standard error with exit status 1.
std::optional<int> prepareProcess(int argc, char** argv);

} // namespace tav::app
