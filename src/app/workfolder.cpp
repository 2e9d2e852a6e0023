/*
 * Settles where the process works before the rest of the program runs. prepareProcess drives the
 * other functions: it notes the folder it was started in and the executable's folder, picks the
 * working folder from them, answers --help and --version, refuses a bad command line, and only
 * then creates and enters the folder. Path arguments are resolved against the starting folder,
 * which is why that folder is read before the move. The lookup functions take their folders as
 * parameters, so they can be asked about a folder the process has not entered yet.
 */
#include "workfolder.h"

#include "commandline.h"

#include "installpaths.h"
#include "pdfdocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <map>
#include <vector>

namespace tav::app {

namespace {

const QString kConfigFile = QStringLiteral("config.dat");
const QString kHelpFile = QStringLiteral("pomoc/pomoc.pdf");
const QString kFontFile = QStringLiteral("FreeMono.ttf");

// Joins the build's relative path to the executable's folder and lets cleanPath fold the dots as
// text, without looking at the disk. Were kDataFromBin ../share/tavola, /usr/bin would give
// /usr/share/tavola.
QString installedFolderFor(const QString& executableFolder) {
    return QDir::cleanPath(executableFolder + QLatin1Char('/') +
                           QString::fromUtf8(build::kDataFromBin));
}

// Follows the Linux link to the running binary, so it needs no application object and does not
// depend on how argv[0] was written. A symbolic link to the program placed elsewhere still leads
// to the real folder.
QString executableFolder() {
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe).absolutePath();
}

void print(std::ostream& out, const QString& text) {
    out << text.toStdString() << std::flush;
}

} // namespace

QString installedDataFolder(const QString& executableFolder) {
    const QString folder = installedFolderFor(executableFolder);
    // The directory's presence alone marks an installed layout; the files inside are not checked
    // here, so helpFile tests for the guide itself.
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString userDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not absolute, so one test covers both
    // cases.
    if (!QDir::isAbsolutePath(base))
        base = qEnvironmentVariable("HOME") + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/tavola"));
}

QString chooseWorkingFolder(const QString& current, const QString& executableFolder) {
    if (QFileInfo(QDir(current).filePath(kConfigFile)).exists())
        return current;
    // Both early returns give current, so the per-user folder is chosen only when there is no
    // config.dat here and the installed data folder exists.
    if (installedDataFolder(executableFolder).isEmpty())
        return current;
    return userDataFolder();
}

QString helpFile(const QString& workingFolder, const QString& executableFolder) {
    if (QFileInfo(QDir(workingFolder).filePath(kHelpFile)).isFile())
        return kHelpFile;
    const QString installed = installedDataFolder(executableFolder);
    if (!installed.isEmpty() && QFileInfo(installed + QStringLiteral("/pomoc.pdf")).isFile())
        return installed + QStringLiteral("/pomoc.pdf");
    return kHelpFile;
}

QString fontFolder(const QString& workingFolder) {
    const QDir work(workingFolder);
    // The existence of fonts/ decides, not its contents: even an empty one hides the system
    // folder, and versionText then reports FreeMono.ttf as missing there.
    if (work.exists(QStringLiteral("fonts")))
        return work.filePath(QStringLiteral("fonts"));
    return QString::fromUtf8(build::kSystemFontDir);
}

// Looks for known options and rewrites the argument standing at the option's offset. With from =
// /home/a and the arguments tavola --pdf 7 out, the option is at 1, its path at 1 + 2 = 3, and out
// becomes /home/a/out. The list keeps its length and order, which lets prepareProcess compare it
// with argv index by index.
QStringList absolutePathArguments(const QStringList& args, const QString& from) {
    // How far after each command-line option its path argument stands.
    static const std::map<QString, int> pathOffsets{{QStringLiteral("--dump"), 1},
                                                    {QStringLiteral("--import"), 1},
                                                    {QStringLiteral("--verify"), 1},
                                                    {QStringLiteral("--ksef"), 2},
                                                    {QStringLiteral("--pdf"), 2}};
    QStringList result = args;
    const QDir base(from);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const auto option = pathOffsets.find(args[i]);
        if (option == pathOffsets.end())
            continue;
        const qsizetype at = i + option->second;
        // The option came last or lacks its value; there is nothing to rewrite.
        if (at >= args.size())
            continue;
        const QString& path = args[at];
        // A leading dash means the next option, not a path. An empty value must stay empty,
        // because resolving it would yield the folder from itself.
        if (path.isEmpty() || path.startsWith(QLatin1Char('-')) || QDir::isAbsolutePath(path))
            continue;
        result[at] = QDir::cleanPath(base.absoluteFilePath(path));
    }
    return result;
}

// An option added here that takes a path also needs an entry in absolutePathArguments, or a
// relative path would be looked up in the working folder after the move.
QString usageText() {
    return QStringLiteral(
        "Użycie: tavola [OPCJA…]\n"
        "\n"
        "Rejestr sprzedaży małej firmy. Uruchomiony bez opcji otwiera okno programu.\n"
        "\n"
        "Opcje:\n"
        "  --dump FOLDER        zapisuje kopię bazy danych do pliku\n"
        "                       FOLDER/tav_db_dd-mm-rrrr-gg-mm-ss.sql\n"
        "  --import PLIK --yes  wczytuje kopię z PLIKU do bazy danych, zastępując\n"
        "                       bieżące dane (bez --yes niczego nie zmienia)\n"
        "  --verify PLIK        odtwarza kopię w tymczasowej bazie i porównuje ją\n"
        "                       z bieżącą (kod wyjścia 0: zgodne, 1: różne lub niepełne)\n"
        "  --ksef ID FOLDER     zapisuje w FOLDERZE plik XML FA(3) dokumentu\n"
        "                       sprzedaży o identyfikatorze ID\n"
        "  --ksef-send ID       wysyła fakturę ID do KSeF i wypisuje jej numer KSeF\n"
        "                       (token: zmienna TAV_KSEF_TOKEN albo ustawienia programu)\n"
        "  --pdf ID FOLDER      zapisuje w FOLDERZE wydruk PDF dokumentu ID\n"
        "  --setup-local [--demo]\n"
        "                       tworzy bazę danych na tym komputerze (własny serwer\n"
        "                       MariaDB programu, dane w $XDG_DATA_HOME/tavola/baza)\n"
        "                       i zapisuje ją w ustawieniach; z --demo wczytuje\n"
        "                       dane przykładowe\n"
        "  --help               pokazuje ten opis\n"
        "  --version            pokazuje wersję, folder roboczy, plik pomocy i czcionki\n"
        "\n"
        "Folder roboczy (config.dat, setup.dat): bieżący katalog, jeśli zawiera\n"
        "config.dat; w przeciwnym razie $XDG_DATA_HOME/tavola (zwykle\n"
        "~/.local/share/tavola).\n"
        "\n"
        "Kod wyjścia poleceń: 0 sukces, 1 błąd, 2 błędne argumenty.\n"
        "Pełny opis: man tavola\n");
}

QString versionText(const QString& workingFolder, const QString& executableFolder) {
    QString help = helpFile(workingFolder, executableFolder);
    // helpFile gives a path relative to the working folder, but --version is answered before the
    // process enters it, so the folder is put in front for the check and the display.
    if (QDir::isRelativePath(help))
        help = QDir(workingFolder).filePath(help);
    const QString helpLine =
        QFileInfo(help).isFile() ? help : QStringLiteral("brak pliku (szukano: %1)").arg(help);
    const QString fonts = fontFolder(workingFolder);
    const QString fontLine = QFileInfo(QDir(fonts).filePath(kFontFile)).isFile()
                                 ? fonts
                                 : QStringLiteral("brak pliku %1 w %2").arg(kFontFile, fonts);
    // One arg() call with all four strings fills the places in a single pass, so a folder whose
    // name contains %3 is printed as it is.
    return QStringLiteral("Tavola %1\n"
                          "Folder roboczy: %2\n"
                          "Pomoc: %3\n"
                          "Czcionki: %4\n")
        .arg(QString::fromUtf8(build::kVersion), workingFolder, helpLine, fontLine);
}

std::optional<int> prepareProcess(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const QString current = QDir::currentPath();
    const QString exe = executableFolder();
    const QString working = chooseWorkingFolder(current, exe);
    // Answered before the command line is checked and before any folder is made, so asking for
    // help or the version leaves nothing on disk and works beside wrong arguments.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        print(std::cout, usageText());
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        print(std::cout, versionText(working, exe));
        return 0;
    }
    if (const QString problem = commandLineProblem(args); !problem.isEmpty()) {
        print(std::cerr, problem + QLatin1Char('\n') + usageText());
        return 2;
    }

    // Must come before the return below, since the PDF writer needs this folder whether or not the
    // process moves.
    pdf::setSystemFontFolder(QString::fromUtf8(build::kSystemFontDir));
    // Without a move relative paths keep their meaning, so argv stays untouched.
    if (working == current)
        return std::nullopt;

    // Only the owner reads the encrypted settings, so nobody else lists them.
    if (!QDir().mkpath(working) ||
        !QFile::setPermissions(working, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !QDir::setCurrent(working)) {
        // Any of the three steps may have failed. Entering the folder is the last of them, so the
        // process is still in its starting folder.
        print(std::cerr, QStringLiteral("Nie można utworzyć folderu roboczego %1\n").arg(working));
        return 1;
    }
    const QStringList absolute = absolutePathArguments(args, current);
    // Static because argv points into these buffers after the function has returned. At most argc
    // entries are added, so after the reserve the vector does not reallocate.
    static std::vector<QByteArray> rewritten;
    rewritten.reserve(std::size_t(argc));
    for (int i = 0; i < argc; ++i) {
        // Unchanged arguments keep their own bytes instead of a copy decoded and encoded again.
        if (absolute[i] == args[i])
            continue;
        rewritten.push_back(QFile::encodeName(absolute[i]));
        argv[i] = rewritten.back().data();
    }
    return std::nullopt;
}

} // namespace tav::app
