/*
 * Binds a text box to a field through two flags: loading_ marks changes made by the code itself,
 * pending_ marks user text not yet written. Signals of the data set lead to load(), which takes
 * over the field's text and clears pending_. Typing leads to onTextChanged(), which puts the row
 * into editing; writeToField() carries the text over later.
 */
#include "dbmemo.h"

#include "dataset.h"
#include "dbtext.h"
#include "messageservice.h"

#include <QFocusEvent>
#include <QScopedValueRollback>

#include <exception>

namespace tav::ui {

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onTextChanged);
}

void DBMemo::setDataSource(db::DataSet* dataSet, std::string field) {
    // Signals of the former data set must not reload a box that now shows another.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    field_ = std::move(field);
    if (dataSet_) {
        connect(dataSet_, &db::DataSet::rowsReset, this, &DBMemo::load);
        connect(dataSet_, &db::DataSet::cursorMoved, this, &DBMemo::load);
        // Our own write comes back as cellChanged: the text is then already
        // the field's, and reloading would move the text cursor to the start.
        connect(dataSet_, &db::DataSet::cellChanged, this, [this] {
            if (!loading_ && toPlainText() != currentFieldText(dataSet_, field_))
                load();
        });
        connect(dataSet_, &QObject::destroyed, this, &DBMemo::load);
    }
    load();
}

bool DBMemo::hasRow() const {
    return dataSet_ && dataSet_->active() && dataSet_->row() >= 0 && dataSet_->hasField(field_);
}

void DBMemo::load() {
    const QScopedValueRollback guard(loading_, true);
    const QString text = currentFieldText(dataSet_, field_);
    // Equal text is left alone, because setPlainText() resets the text cursor and the undo
    // history.
    if (toPlainText() != text)
        setPlainText(text);
    pending_ = false;
    setReadOnly(!hasRow());
}

void DBMemo::onTextChanged() {
    if (loading_)
        return;
    pending_ = true;
    if (!dataSet_ || dataSet_->state() == db::DataSet::State::Edit ||
        dataSet_->state() == db::DataSet::State::Insert)
        return;
    bool editing = false;
    try {
        editing = dataSet_->edit();
    } catch (const std::exception& e) {
        messages().error(QString::fromUtf8(e.what()));
    }
    // Puts the field's text back; loading_ keeps this change from counting as typing.
    if (!editing)
        load();
}

void DBMemo::writeToField() {
    if (!pending_ || !hasRow())
        return;
    // Keeps the cellChanged caused by this write from reloading the box.
    const QScopedValueRollback guard(loading_, true);
    dataSet_->setFieldText(field_, toPlainText());
    // Reached only when the write did not throw, so failed text stays pending for the next
    // attempt.
    pending_ = false;
}

void DBMemo::postToDataSet() {
    if (!hasRow())
        return;
    if (!dataSet_->edit())
        return;
    writeToField();
    dataSet_->post();
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    // A context menu or another application's window does not end the edit.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        try {
            writeToField();
        } catch (const std::exception& e) {
            messages().error(QString::fromUtf8(e.what()));
        }
    }
    QPlainTextEdit::focusOutEvent(event);
}

} // namespace tav::ui
