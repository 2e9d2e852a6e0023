#include "handlers.h"
#include "startup.h"
#include "tform1.h"
#include "widgetmessageservice.h"

int main(int argc, char* argv[]) {
    tav::ui::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Tavola"));
    tav::ui::installPolishTranslations(app);
    tav::ui::WidgetMessageService messages;
    tav::setMessageService(&messages);
    tav::createWindows();
    tav::Form1->show();
    const int rc = app.exec();
    tav::setMessageService(nullptr);
    return rc;
}
