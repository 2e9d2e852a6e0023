#pragma once

#include <functional>

class QDialog;
class QShowEvent;
class QString;
class QWidget;

namespace tav::ui {

// Puts the window in the middle of the primary screen, as every dialog opens.
void centreOnScreen(QWidget* window);

// For a window's showEvent: runs formShow, under the general error handler,
// for a show the program asked for (show(), exec()), not for the window
// system's own re-shows such as restoring a minimised window, which would
// otherwise throw away what the user had typed.
void runOnOwnShow(const QShowEvent* event, const std::function<void()>& formShow);

// For a dialog that has just stored a new row: closes it, then lets tell
// pass the row to the opener (which usually moves its list onto it). The row
// is stored whatever the opener then does, so a failure there is reported as
// "<stored>, ale nie udało się go pokazać na liście: ..." and never leaves the
// dialog open for a second save of the same row.
void closeAndTellOpener(QDialog* dialog, const QString& stored, const std::function<void()>& tell);

} // namespace tav::ui
