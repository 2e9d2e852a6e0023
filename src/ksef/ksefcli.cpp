#include "ksefcli.h"

#include "cli.h"
#include "ksefexport.h"
#include "ksefsend.h"
#include "ksefsettings.h"
#include "messageservice.h"

#include <QDir>

#include <cstdio>

namespace tav::ksef {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

constexpr int kUsage = 2;

// tavola --ksef-send ID: the number alone on standard output, so a script can
// take it as it is.
int send(const QStringList& args) {
    bool ok = false;
    const qint32 id = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || id <= 0) {
        messages().error(QStringLiteral("Użycie: tavola --ksef-send ID"));
        return kUsage;
    }
    db::Connection conn;
    connectWithWorkingDirectorySettings(conn);
    const KsefSettings settings = loadKsefSettings(QDir::currentPath());
    ClientOptions options;
    options.environment = settings.environment;
    options.token = commandLineToken(settings);
    try {
        const QString number = sendDocument(conn, id, options);
        std::fputs(number.toUtf8().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return kSuccess;
    } catch (const KsefFailure& f) {
        messages().error(f.details().isEmpty() ? f.message()
                                               : f.message() + QLatin1Char('\n') + f.details());
        return kFailure;
    }
}

int run(const QStringList& args) {
    if (args.size() != 4 || args[1] != QLatin1String("--ksef")) {
        messages().error(QStringLiteral("Użycie: tavola --ksef ID FOLDER"));
        return kFailure;
    }
    bool ok = false;
    const qint32 id = args[2].toInt(&ok);
    if (!ok || id <= 0) {
        messages().error(
            QStringLiteral("„%1” nie jest numerem identyfikacyjnym dokumentu.").arg(args[2]));
        return kFailure;
    }
    db::Connection conn;
    connectWithWorkingDirectorySettings(conn);
    const QString path = exportInvoice(conn, id, args[3]);
    messages().message(QStringLiteral("Zapisano plik KSeF: ") + path);
    return kSuccess;
}

} // namespace

int runKsefCommandLine(const QStringList& args, bool& handled) {
    const bool sending = args.contains(QLatin1String("--ksef-send"));
    handled = sending || args.contains(QLatin1String("--ksef"));
    if (!handled)
        return kSuccess;
    return runWithoutWindow([&] { return sending ? send(args) : run(args); });
}

int runKsefCommandLine(int argc, char** argv, bool& handled) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runKsefCommandLine(args, handled);
}

} // namespace tav::ksef
