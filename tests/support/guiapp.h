#pragma once

#include "handlers.h"
#include "recordingmessageservice.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace tav::test {

// One application object for a whole test executable (gtest_main owns
// main()), with the general error handler of the real program.
inline ui::Application& guiApp() {
    static int argc = 1;
    static char name[] = "tavola-tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new ui::Application(argc, argv);
    return *app;
}

// Installs a recording message service for the lifetime of the object.
struct RecordedMessages {
    RecordingMessageService service;
    RecordedMessages() { setMessageService(&service); }
    ~RecordedMessages() { setMessageService(nullptr); }
    RecordingMessageService* operator->() { return &service; }
};

// Lays content out in window, shows it and makes it the active window, as a
// user would have it: focus changes (and so field exits) only happen there.
inline bool showActive(QWidget& window, QWidget* content, QSize size = {1270, 620}) {
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(content);
    window.resize(size);
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// While alive, rejects whatever modal dialog is still open after a timeout,
// so a failing step inside a dialog's loop cannot leave the test waiting.
class ModalGuard {
public:
    explicit ModalGuard(int ms = 10000) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        timer_.start(ms);
    }

private:
    QTimer timer_;
};

} // namespace tav::test
