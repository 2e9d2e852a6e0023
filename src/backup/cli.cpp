#include "cli.h"

#include "dbsettings.h"
#include "global.h"
#include "messageservice.h"
#include "sqldump.h"
#include "sqlimport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <optional>

namespace tav {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

struct Request {
    enum Kind { Dump, Import } kind;
    QString path;
    bool confirmed = false;
};

// nullopt: the arguments are not a backup request, or a malformed one (usage set).
std::optional<Request> parse(const QStringList& args, bool& usage) {
    usage = false;
    std::optional<Request> request;
    bool yes = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == QLatin1String("--dump") || a == QLatin1String("--import")) && !request &&
            i + 1 < args.size()) {
            request =
                Request{a == QLatin1String("--dump") ? Request::Dump : Request::Import, args[++i]};
        } else if (a == QLatin1String("--yes") && !yes) {
            yes = true;
        } else {
            usage = true;
        }
    }
    if (request && yes && request->kind == Request::Dump)
        usage = true;
    if (!request || usage)
        return std::nullopt;
    request->confirmed = yes;
    return request;
}

bool mentionsBackup(const QStringList& args) {
    return args.contains(QLatin1String("--dump")) || args.contains(QLatin1String("--import"));
}

void connectWithSettings(db::Connection& conn) {
    if (!QFileInfo(QStringLiteral("config.dat")).isFile())
        throw std::runtime_error("Brak pliku config.dat w folderze " +
                                 QDir::currentPath().toStdString());
    WczytajDane();
    WczytajSetup();
    const db::ConnectionSettings s = currentConnectionSettings();
    try {
        conn.open(s);
    } catch (const std::exception& e) {
        throw std::runtime_error((QStringLiteral("Błąd połączenia z bazą danych: ") + PHost +
                                  QStringLiteral("/") + PDatabase)
                                     .toStdString() +
                                 "\n" + e.what());
    }
}

int dump(const QString& folder) {
    if (!QFileInfo(folder).isDir()) {
        messages().error(backup::missingFolderMessage(folder));
        return kFailure;
    }
    db::Connection conn;
    connectWithSettings(conn);
    const QString file = backup::dumpFileName(folder, QDateTime::currentDateTime());
    backup::dumpDatabase(conn, file);
    messages().message(backup::dumpFinishedMessage(file));
    return kSuccess;
}

int import(const QString& file, bool confirmed) {
    if (file.isEmpty()) {
        messages().error(QStringLiteral("Nie wybrano pliku!"));
        return kFailure;
    }
    if (!QFileInfo(file).isFile()) {
        messages().error(QStringLiteral("Plik ") + file + QStringLiteral("\nnie istnieje!"));
        return kFailure;
    }
    if (!confirmed) {
        // Nobody can answer the window's question here; --yes is the answer.
        messages().error(QStringLiteral("Czy na pewno chcesz wczytać kopię danych?\n"
                                        "Bieżące dane zostaną nadpisane!\n"
                                        "Import nie został wykonany: potwierdź go opcją --yes."));
        return kFailure;
    }
    db::Connection conn;
    connectWithSettings(conn);
    const backup::ImportResult result = backup::importDump(conn, file);
    if (result.status != backup::ImportResult::Done) {
        messages().error(result.message());
        return kFailure;
    }
    messages().message(result.message());
    return kSuccess;
}

} // namespace

int runWithoutWindow(const std::function<int()>& operation) {
    std::unique_ptr<QCoreApplication> app;
    static int argc = 1;
    static char name[] = "tavola";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    ConsoleMessageService console;
    setMessageService(&console);
    struct Reset {
        ~Reset() { setMessageService(nullptr); }
    } reset;
    try {
        return operation();
    } catch (const std::exception& e) {
        messages().error(QString::fromUtf8(e.what()));
        return kFailure;
    }
}

int runBackupCommandLine(const QStringList& args, bool& handled) {
    handled = mentionsBackup(args);
    if (!handled)
        return kSuccess;
    return runWithoutWindow([&] {
        bool usage = false;
        const std::optional<Request> request = parse(args, usage);
        if (!request) {
            messages().error(QStringLiteral("Użycie: tavola --dump FOLDER\n"
                                            "       tavola --import PLIK --yes"));
            return kUsage;
        }
        return request->kind == Request::Dump ? dump(request->path)
                                              : import(request->path, request->confirmed);
    });
}

void connectWithWorkingDirectorySettings(db::Connection& conn) {
    connectWithSettings(conn);
}

int runBackupCommandLine(int argc, char** argv, bool& handled) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runBackupCommandLine(args, handled);
}

} // namespace tav
