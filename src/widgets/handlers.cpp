#include "handlers.h"

#include "asynctask.h"
#include "messageservice.h"
#include "servererror.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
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
    } catch (const db::DbError& ex) {
        // The server speaks English; the user is told in Polish, and the
        // server's own words stay in the details. A text of our own that
        // carries a server's number (a backup that lost its connection)
        // already says more than the general sentence would.
        const QString own = QString::fromUtf8(ex.what());
        const bool serversText =
            std::all_of(own.begin(), own.end(), [](QChar c) { return c.unicode() < 128; });
        if (const auto polish = serversText ? db::polishServerError(ex) : std::nullopt) {
            tav::messages().errorWithDetails(*polish, QString::fromUtf8(ex.what()));
            return;
        }
        text = QString::fromUtf8(ex.what());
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

bool programEnding() {
    return ending;
}

void resetProgramEnd() {
    ending = false;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace tav::ui
