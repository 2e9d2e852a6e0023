#include "quietchanges.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

namespace tav::ui {

void setTitle(QGroupBox* box, const QString& title) {
    if (box->title() == title)
        return;
    if (!box->updatesEnabled() || !box->isVisible()) {
        box->setTitle(title);
        return;
    }
    // setTitle repaints the whole box; with its updates held the box only
    // takes the new text, and the title strip is repainted here. A title
    // that changes the box's margins moves the children: then all of it.
    const QRect contents = box->contentsRect();
    box->setAttribute(Qt::WA_UpdatesDisabled, true);
    box->setTitle(title);
    box->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (box->contentsRect() != contents)
        box->update();
    else
        box->update(0, 0, box->width(), contents.top());
}

void setLines(QPlainTextEdit* edit, const QStringList& lines) {
    // What the last refill here gave, as long as nothing else changed the
    // text since; a refill leaves it unscrolled, nothing selected and the
    // cursor at the end, so only a view in that state looks as after one.
    static const char* const kLines = "tavRefillLines";
    static const char* const kRevision = "tavRefillRevision";
    const QTextCursor cursor = edit->textCursor();
    const bool asRefilled =
        edit->property(kLines).toStringList() == lines &&
        edit->property(kRevision).toInt() == edit->document()->revision() &&
        edit->verticalScrollBar()->value() == 0 && edit->verticalScrollBar()->maximum() == 0 &&
        edit->horizontalScrollBar()->value() == 0 && !cursor.hasSelection() && cursor.atEnd();
    if (asRefilled && edit->property(kLines).isValid())
        return;
    edit->clear();
    for (const QString& line : lines)
        edit->appendPlainText(line);
    edit->setProperty(kLines, lines);
    edit->setProperty(kRevision, edit->document()->revision());
}

void setItems(QComboBox* combo, const QStringList& items, const QString& current) {
    bool same = combo->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = combo->itemText(i) == items[i];
    if (!same) {
        combo->clear();
        combo->addItems(items);
    }
    const int index = combo->findText(current);
    combo->setCurrentIndex(index);
    const QString shown = combo->itemText(index);
    if (combo->isEditable() && combo->currentText() != shown)
        combo->setEditText(shown);
}

} // namespace tav::ui
