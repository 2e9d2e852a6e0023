#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

class QWidget;

namespace tav::ui {

// Thrown by work that stopped because the user asked it to ("Przerwij").
class Cancelled : public std::runtime_error {
public:
    Cancelled();
};

// What background work may tell the window, from any thread: how far it is,
// and whether the user asked it to stop. Work that can stop polls
// stopRequested() (or passes token() on) between steps and leaves its data as
// a stop at that point allows.
class Progress {
public:
    explicit Progress(std::stop_token stop) : stop_(std::move(stop)) {}
    virtual ~Progress() = default;

    bool stopRequested() const { return stop_.stop_requested(); }
    std::stop_token token() const { return stop_; }
    // Throws Cancelled once a stop was asked for.
    void throwIfStopped() const;

    virtual void setText(const QString& text) { (void)text; }
    // total 0: the amount of work is not known (a busy bar).
    virtual void setValue(qint64 done, qint64 total) { (void)done, (void)total; }

private:
    std::stop_token stop_;
};

namespace detail {
// Runs work on a thread of its own while a modal window shows text, a bar and
// "Przerwij"; the window's own event loop keeps the program repainting. Returns
// on the GUI thread once work has ended; rethrows what work threw.
void runBusy(QWidget* parent, const QString& text, const std::function<void(Progress&)>& work);
void startThenCallback(QObject* context, std::function<void(Progress&)> work,
                       std::function<void(std::exception_ptr)> done,
                       std::shared_ptr<std::stop_source> stop);
} // namespace detail

// The one way long work leaves the GUI thread in a window: network calls,
// reading many rows, writing files. The handler reads as if the work were
// synchronous:
//     auto pdf = ui::runBusy(this, "Trwa tworzenie zestawienia…",
//                            [&](ui::Progress& p) { return makeStatement(conn, p); });
// Work must not touch widgets, and may use the window's database session only
// because the modal window keeps every other user of it waiting; work that
// outlives its window (runThenCallback) opens a session of its own.
template <class F>
auto runBusy(QWidget* parent, const QString& text, F&& work)
    -> std::invoke_result_t<F&, Progress&> {
    using R = std::invoke_result_t<F&, Progress&>;
    if constexpr (std::is_void_v<R>) {
        detail::runBusy(parent, text, [&](Progress& p) { work(p); });
    } else {
        std::optional<R> result;
        detail::runBusy(parent, text, [&](Progress& p) { result.emplace(work(p)); });
        return std::move(*result);
    }
}

// Work without a window of its own: runs on a thread; done(result or the
// exception) runs on context's thread afterwards, and not at all once context
// is gone. The returned source stops the work (a window closing, a newer
// lookup replacing an older one).
template <class R>
std::shared_ptr<std::stop_source>
runThenCallback(QObject* context, std::function<R(Progress&)> work,
                std::function<void(R result, std::exception_ptr error)> done) {
    auto stop = std::make_shared<std::stop_source>();
    auto result = std::make_shared<std::optional<R>>();
    detail::startThenCallback(
        context, [work = std::move(work), result](Progress& p) { result->emplace(work(p)); },
        [done = std::move(done), result](std::exception_ptr e) {
            done(e ? R{} : std::move(**result), e);
        },
        stop);
    return stop;
}

} // namespace tav::ui
