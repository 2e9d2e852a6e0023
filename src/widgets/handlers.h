#pragma once

#include "scopeexit.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace tav::ui {

// Shows the text of an exception that escaped a handler in an error box.
void reportException(std::exception_ptr e);

// The general error handler: an exception thrown by fn ends fn, its text is
// shown in an error box and the program goes on.
template <class F> void guarded(F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
    } catch (...) {
        reportException(std::current_exception());
    }
}

// Wraps a member function as a guarded slot: connect(b, &QPushButton::clicked,
// this, handler(this, &TForm1::Button3Click)).
template <class Obj, class... Args> auto handler(Obj* obj, void (Obj::*method)(Args...)) {
    return [obj, method](auto&&...) { guarded([&] { (obj->*method)(); }); };
}

// The application's asynchronous call queue: fn runs from the event loop once
// the current event is finished (also inside modal windows' loops). A call
// queued for a window is dropped if the window is destroyed first.
void queueAsyncCall(QObject* context, std::function<void()> fn);

// Creates a window owned by owner, publishes it through global while it is
// shown modally and destroys it on every path, also when its code throws.
template <class W, class... A> int showModal(QWidget* owner, W*& global, A&&... args) {
    std::unique_ptr<W> window(new W(owner, std::forward<A>(args)...));
    global = window.get();
    const ScopeExit clear{[&global] { global = nullptr; }};
    return window->exec();
}

// "Zakończ program": the program ends with status 0 wherever it is asked to,
// also before the main loop runs (main() then does not start it) and inside
// a modal window (the loops end; code waiting on a window looks at
// programEnding() and returns instead of going on).
void endProgram();
bool programEnding();
// For tests, which go on in the same process.
void resetProgramEnd();

// Backstop for exceptions thrown from event handlers that were not wrapped.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace tav::ui
