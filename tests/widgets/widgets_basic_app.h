#pragma once

#include <QApplication>

namespace tav::test {

// One QApplication for the whole executable, created by the first test that
// needs widgets (gtest_main owns main()). It lives until the process ends.
inline QApplication& widgetsApp() {
    static int argc = 1;
    static char name[] = "test_widgets_basic";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace tav::test
