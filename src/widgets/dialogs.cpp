#include "dialogs.h"

#include "handlers.h"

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

} // namespace tav::ui
