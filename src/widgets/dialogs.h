#pragma once

#include <functional>

class QShowEvent;
class QWidget;

namespace tav::ui {

// Puts the window in the middle of the primary screen, as every dialog opens.
void centreOnScreen(QWidget* window);

// For a window's showEvent: runs formShow, under the general error handler,
// for a show the program asked for (show(), exec()), not for the window
// system's own re-shows such as restoring a minimised window, which would
// otherwise throw away what the user had typed.
void runOnOwnShow(const QShowEvent* event, const std::function<void()>& formShow);

} // namespace tav::ui
