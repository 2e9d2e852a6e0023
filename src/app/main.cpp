#include "branding.h"
#include "cli.h"
#include "commandline.h"
#include "handlers.h"
#include "ksefcli.h"
#include "localdatabase.h"
#include "setuplocalcli.h"
#include "startup.h"
#include "tform1.h"
#include "widgetmessageservice.h"
#include "workfolder.h"

#include <QLocale>

int main(int argc, char* argv[]) {
    // --help and --version; otherwise into the working folder (per-user when
    // started from the menu) before anything reads a file.
    if (const std::optional<int> rc = tav::app::prepareProcess(argc, argv))
        return *rc;
    // Scheduled backups run without a display: they never create a window.
    bool handled = false;
    const int cliResult = tav::runBackupCommandLine(argc, argv, handled);
    if (handled)
        return cliResult;
    const int ksefResult = tav::ksef::runKsefCommandLine(argc, argv, handled);
    if (handled)
        return ksefResult;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const int pdfResult = tav::app::runPdfCommandLine(args, handled);
    if (handled)
        return pdfResult;
    const int setupResult = tav::app::runSetupLocalCommandLine(args, handled);
    if (handled)
        return setupResult;

    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    tav::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Tavola"));
    app.setDesktopFileName(QStringLiteral("example.tavola.Tavola"));
    app.setWindowIcon(tav::ui::branding::productWindowIcon());
    tav::ui::installPolishTranslations(app);
    tav::ui::WidgetMessageService messages;
    tav::setMessageService(&messages);
    tav::createWindows();
    tav::Form1->show();
    // "Zakończ program" in the first-run settings window, before the loop runs.
    if (tav::ui::programEnding()) {
        tav::leaveLocalDatabase();
        return 0;
    }
    const int rc = app.exec();
    // The server on this computer stops once no copy works on it; this
    // copy's own session must be gone for the count.
    if (tav::Form1)
        tav::Form1->closeConnection();
    tav::leaveLocalDatabase();
    tav::setMessageService(nullptr);
    return rc;
}
