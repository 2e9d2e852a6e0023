/*
 * Checks how background work reports back to the GUI thread. runBusy() holds its caller until the
 * work returns, throws or is cancelled, while runThenCallback() returns at once and delivers
 * through the event loop, so the last test has to process events itself.
 */
#include "asynctask.h"
#include "widgets_basic_app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tav;

namespace {

class AsyncTask : public ::testing::Test {
protected:
    void SetUp() override { test::widgetsApp(); }
};

// Looks through visible top-level windows for a button with the object name BusyCancel; null means
// no busy window is up.
QPushButton* cancelButton() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* b = w->findChild<QPushButton*>("BusyCancel"))
                return b;
    return nullptr;
}

} // namespace

TEST_F(AsyncTask, ResultAndErrorComeBackToTheCaller) {
    EXPECT_EQ(ui::runBusy(nullptr, "Liczenie", [](ui::Progress&) { return 42; }), 42);
    EXPECT_THROW(
        ui::runBusy(nullptr, "Błąd", [](ui::Progress&) -> int { throw std::runtime_error("x"); }),
        std::runtime_error);
}

// The window answers while the work runs: a timer of the GUI thread fires
// on time, and Przerwij stops work that polls for it.
TEST_F(AsyncTask, WindowStaysAliveAndPrzerwijStopsTheWork) {
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    // Set before runBusy(), which keeps this thread until the work ends; the click has to come
    // from an event handled meanwhile.
    QTimer::singleShot(200, [] {
        QPushButton* b = cancelButton();
        ASSERT_NE(b, nullptr);
        b->click();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(ui::runBusy(nullptr, "Czekanie",
                             [](ui::Progress& p) {
                                 // Left alone, the loop would sleep at least 1000 x 10 ms = 10 s,
                                 // so finishing within 5 s shows that the cancel took effect.
                                 for (int i = 0; i < 1000; ++i) {
                                     p.setValue(i, 1000);
                                     p.throwIfStopped();
                                     std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 }
                             }),
                 ui::Cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
    // About 20 ticks fit into the 200 ms before the click; half of that leaves room for a slow
    // machine.
    EXPECT_GE(ticks, 10);
}

TEST_F(AsyncTask, CallbackRunsOnTheGuiThreadAndNotForAGoneContext) {
    auto* context = new QObject;
    bool called = false;
    Qt::HANDLE thread = nullptr;
    ui::runThenCallback<int>(
        context, [](ui::Progress&) { return 5; },
        [&](int v, std::exception_ptr e) {
            called = !e && v == 5;
            thread = QThread::currentThreadId();
        });
    // Waits about one second at most, so a lost callback fails the check instead of hanging.
    for (int i = 0; i < 200 && !called; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(thread, QThread::currentThreadId());

    bool late = false;
    ui::runThenCallback<int>(
        context,
        [](ui::Progress&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return 1;
        },
        [&](int, std::exception_ptr) { late = true; });
    // The work is still sleeping when its context goes. Waiting for the pool and then processing
    // events gives a wrongly delivered callback its chance to set late.
    delete context;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(late);
}
