#include "ksefcli.h"

#include "cli.h"
#include "ksefexport.h"
#include "messageservice.h"

namespace tav::ksef {

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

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
    handled = args.contains(QLatin1String("--ksef"));
    if (!handled)
        return kSuccess;
    return runWithoutWindow([&] { return run(args); });
}

int runKsefCommandLine(int argc, char** argv, bool& handled) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return runKsefCommandLine(args, handled);
}

} // namespace tav::ksef
