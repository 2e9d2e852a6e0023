#include "cli.h"
#include "handlers.h"
#include "startup.h"
#include "tform1.h"
#include "widgetmessageservice.h"

#include <QLocale>

int main(int argc, char* argv[]) {
    // Scheduled backups run without a display: they never create a window.
    bool handled = false;
    const int cliResult = tav::runBackupCommandLine(argc, argv, handled);
    if (handled)
        return cliResult;

    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    tav::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Tavola"));
    tav::ui::installPolishTranslations(app);
    tav::ui::WidgetMessageService messages;
    tav::setMessageService(&messages);
    tav::createWindows();
    tav::Form1->show();
    // "Zakończ program" in the first-run settings window, before the loop runs.
    if (tav::ui::programEnding())
        return 0;
    const int rc = app.exec();
    tav::setMessageService(nullptr);
    return rc;
}
