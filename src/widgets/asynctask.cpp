#include "asynctask.h"

#include "dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <thread>

namespace tav::ui {

Cancelled::Cancelled() : std::runtime_error("Przerwano na życzenie użytkownika.") {}

void Progress::throwIfStopped() const {
    if (stopRequested())
        throw Cancelled();
}

namespace {

// The modal window of runBusy. Esc and closing the window ask the work to
// stop, like "Przerwij"; the window itself closes only when the work has ended.
class BusyWindow : public QDialog {
public:
    BusyWindow(QWidget* parent, const QString& text, std::stop_source& stop)
        : QDialog(parent), stop_(stop) {
        setObjectName("BusyWindow");
        setWindowTitle("Proszę czekać");
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        label_ = new QLabel(text, this);
        label_->setObjectName("BusyText");
        label_->setWordWrap(true);
        bar_ = new QProgressBar(this);
        bar_->setObjectName("BusyBar");
        bar_->setRange(0, 0);
        button_ = new QPushButton("&Przerwij", this);
        button_->setObjectName("BusyCancel");
        layout->addWidget(label_);
        layout->addWidget(bar_);
        layout->addWidget(button_, 0, Qt::AlignRight);
        setMinimumWidth(360);
        connect(button_, &QPushButton::clicked, this, &BusyWindow::askToStop);
    }

    void setText(const QString& text) { label_->setText(text); }
    void setValue(qint64 done, qint64 total) {
        if (total <= 0) {
            bar_->setRange(0, 0);
            return;
        }
        // QProgressBar counts in int; the share is what the user reads.
        bar_->setRange(0, 1000);
        bar_->setValue(int(done * 1000 / total));
    }
    void finish() {
        finished_ = true;
        accept();
    }

protected:
    void reject() override {
        if (finished_)
            QDialog::reject();
        else
            askToStop();
    }
    void closeEvent(QCloseEvent* e) override {
        if (finished_) {
            QDialog::closeEvent(e);
            return;
        }
        e->ignore();
        askToStop();
    }

private:
    void askToStop() {
        stop_.request_stop();
        button_->setEnabled(false);
        button_->setText("Przerywanie…");
    }

    std::stop_source& stop_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* button_;
    bool finished_ = false;
};

// Hands every report to the window's thread; reports that arrive after the
// window is gone are dropped.
class PostingProgress : public Progress {
public:
    PostingProgress(std::stop_token stop, BusyWindow* window)
        : Progress(std::move(stop)), window_(window) {}
    void setText(const QString& text) override {
        QMetaObject::invokeMethod(
            window_,
            [w = window_, text] {
                if (w)
                    w->setText(text);
            },
            Qt::QueuedConnection);
    }
    void setValue(qint64 done, qint64 total) override {
        QMetaObject::invokeMethod(
            window_,
            [w = window_, done, total] {
                if (w)
                    w->setValue(done, total);
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<BusyWindow> window_;
};

} // namespace

namespace detail {

void runBusy(QWidget* parent, const QString& text, const std::function<void(Progress&)>& work) {
    std::stop_source stop;
    BusyWindow window(parent, text, stop);
    centreOnScreen(&window);
    std::exception_ptr error;
    PostingProgress progress(stop.get_token(), &window);
    std::thread thread([&] {
        try {
            work(progress);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &window, [&window] { window.finish(); }, Qt::QueuedConnection);
    });
    window.exec();
    thread.join();
    if (error)
        std::rethrow_exception(error);
}

namespace {

// Background work waits on the database or the network, often for long. Qt's
// own painting hands image work to the global pool and waits for it, so work
// that blocks there can freeze the window, or hang it for good while the
// blocked statement waits on something the GUI thread would release.
QThreadPool& waitingWorkPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(8); // they wait, they do not compute
        return p;
    }();
    return *pool;
}

} // namespace

void startThenCallback(QObject* context, std::function<void(Progress&)> work,
                       std::function<void(std::exception_ptr)> done,
                       std::shared_ptr<std::stop_source> stop) {
    QPointer<QObject> guard(context);
    waitingWorkPool().start(
        [guard, work = std::move(work), done = std::move(done), stop]() mutable {
            Progress progress(stop->get_token());
            std::exception_ptr error;
            try {
                work(progress);
            } catch (...) {
                error = std::current_exception();
            }
            // The context may be destroyed meanwhile; only the GUI thread may ask.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), error] {
                    if (guard)
                        done(error);
                },
                Qt::QueuedConnection);
        });
}

} // namespace detail

} // namespace tav::ui
