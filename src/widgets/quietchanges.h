#pragma once

#include <QStringList>

class QComboBox;
class QGroupBox;
class QPlainTextEdit;

namespace tav::ui {

// Changes that repaint no more than what the user sees change. Moving the
// cursor in a long list refills a whole document view each time; repainting
// every field of it for each row was most of the time of a move.

// A new title repaints the strip above the box's contents, not the box and
// every child inside it, as QGroupBox::setTitle does.
void setTitle(QGroupBox* box, const QString& title);

// The lines of a plain text view, as clear() and appendPlainText() give them;
// left alone when it already shows exactly these lines, all in view.
void setLines(QPlainTextEdit* edit, const QStringList& lines);

// The items of a combo box and the current one (none when `current` is not
// among them), as clear(), addItems() and setCurrentIndex(findText()) leave
// it, typed text of an editable box included; the items are left alone when
// the box already holds exactly these.
void setItems(QComboBox* combo, const QStringList& items, const QString& current);

} // namespace tav::ui
