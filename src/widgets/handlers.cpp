#include "handlers.h"

#include "asynctask.h"
#include "messageservice.h"

#include <QCoreApplication>
#include <QTimer>

#include <stdexcept>

namespace tav::ui {

void reportException(std::exception_ptr e) {
    QString text;
    try {
        std::rethrow_exception(e);
    } catch (const Cancelled&) {
        // The user stopped the work with "Przerwij"; telling them so again
        // as an error would only be in the way.
        return;
    } catch (const std::exception& ex) {
        text = QString::fromUtf8(ex.what());
    } catch (...) {
        text = QStringLiteral("Nieznany błąd");
    }
    tav::messages().error(text);
}

void queueAsyncCall(QObject* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, [fn = std::move(fn)] { guarded(fn); });
}

namespace {
bool ending = false;
}

void endProgram() {
    ending = true;
    // Ends every running loop; before the main loop has started it does
    // nothing, and main() looks at the flag instead.
    QCoreApplication::quit();
}

bool programEnding() { return ending; }

void resetProgramEnd() { ending = false; }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace tav::ui
