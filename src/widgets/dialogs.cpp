/*
 * Helpers for placing a dialog, running its show code and closing it after a store.
 */
#include "dialogs.h"

#include "handlers.h"
#include "messageservice.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace tav::ui {

void centreOnScreen(QWidget* window) {
    if (const QScreen* s = QGuiApplication::primaryScreen())
        window->move(s->geometry().center() - window->rect().center());
}

void runOnOwnShow(const QShowEvent* event, const std::function<void()>& formShow) {
    if (!event->spontaneous())
        guarded(formShow);
}

void closeAndTellOpener(QDialog* dialog, const QString& stored, const std::function<void()>& tell) {
    dialog->accept();
    try {
        tell();
    } catch (const std::exception& e) {
        // Only std::exception is handled here; anything else reaches the caller.
        messages().error(stored + QStringLiteral(", ale nie udało się go pokazać na liście: ") +
                         QString::fromUtf8(e.what()));
    }
}

} // namespace tav::ui
