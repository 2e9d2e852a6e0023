/*
 * Turns key presses in a grid into row operations on the data set behind it. The constructor hooks
 * the grid's key callback; keyDown picks the action, and the window that owns the object may call
 * the same actions directly. The open cell editor is settled before the data set is posted,
 * cancelled or appended to, and a deletion ends in reopen, which reads the rows afresh.
 */
#include "gridrowactions.h"

#include "dbgrid.h"
#include "handlers.h"
#include "messageservice.h"

namespace tav::ui {

GridRowActions::GridRowActions(DBGrid& grid, db::DataSet& ds, db::Connection& connection,
                               QString deleteSql, bool allowAppend, QObject* parent)
    : QObject(parent), grid_(grid), ds_(ds), connection_(connection),
      deleteSql_(std::move(deleteSql)), allowAppend_(allowAppend) {
    grid_.onKeyDown = [this](int& key, Qt::KeyboardModifiers modifiers) {
        keyDown(key, modifiers);
    };
    if (allowAppend_) {
        // An appended row left without a value is not stored (the insert
        // statement skips it); the blank line it leaves in the list goes with
        // a reread once the move that posted it is over.
        connect(&ds_, &db::DataSet::afterPost, this, [this] {
            if (currentRowBlank())
                queueAsyncCall(this, [this] { reopen(); });
        });
    }
}

void GridRowActions::keyDown(int& key, Qt::KeyboardModifiers modifiers) {
    // While a cell editor is open, the keys belong to it and pass through unchanged.
    if (grid_.isEditing())
        return;
    const bool editing =
        ds_.state() == db::DataSet::State::Edit || ds_.state() == db::DataSet::State::Insert;
    if (key == Qt::Key_Delete && (modifiers & Qt::ControlModifier)) {
        key = 0;
        guarded([this] { deleteCurrentRow(); });
    } else if (key == Qt::Key_Escape && editing) {
        key = 0;
        // Insert appends from anywhere in the list, Down only from the last row: with 5 rows that
        // is row 4.
        cancelRow();
    } else if (allowAppend_ && (key == Qt::Key_Insert || (key == Qt::Key_Down && ds_.active() &&
                                                          ds_.row() == ds_.rowCount() - 1))) {
        key = 0;
        guarded([this] { appendRow(); });
    }
}

bool GridRowActions::currentRowBlank() const {
    if (!ds_.active() || ds_.row() < 0)
        return false;
    const auto& rs = ds_.result();
    // One value in any column makes the row count as filled; only NULL is blank.
    for (size_t c = 0; c < rs.columnCount(); ++c)
        if (!rs.isNull(size_t(ds_.row()), c))
            return false;
    return true;
}

bool GridRowActions::appendRow() {
    if (!ds_.active())
        return false;
    if (ds_.state() == db::DataSet::State::Insert && currentRowBlank())
        return false;
    grid_.finishEditing();
    return ds_.append();
}

void GridRowActions::cancelRow() {
    // The editor goes first, since its text is part of the change that cancel() drops.
    grid_.discardEditing();
    ds_.cancel();
}

bool GridRowActions::postPending() {
    if (!grid_.finishEditing())
        return false;
    if (ds_.state() == db::DataSet::State::Edit || ds_.state() == db::DataSet::State::Insert)
        ds_.post();
    return true;
}

void GridRowActions::reopen() {
    postPending();
    const int row = ds_.row();
    ds_.withControlsDisabled([this] {
        ds_.close();
        ds_.open();
    });
    // The list may have become shorter: after deleting row 4 of 5, min(4, 3) selects row 3, the
    // new last one.
    if (row > 0)
        ds_.moveTo(std::min(row, ds_.rowCount() - 1));
}

bool GridRowActions::deleteCurrentRow() {
    if (!ds_.active() || ds_.row() < 0)
        return false;
    if (messages().questionNoByDefault(QStringLiteral("Usunąć rekord?"),
                                       QStringLiteral("Potwierdzenie")) != Answer::Yes)
        return false;
    grid_.finishEditing();
    if (ds_.state() == db::DataSet::State::Insert) {
        ds_.cancel(); // never stored: nothing to delete
        return true;
    }
    if (ds_.state() == db::DataSet::State::Edit)
        ds_.cancel(); // the row is found by the values it was read with
    db::Params params;
    const auto& rs = ds_.result();
    const size_t row = size_t(ds_.row());
    // NULL travels as a null QVariant, not as empty text, so that a statement comparing with <=>
    // can find the row.
    for (size_t c = 0; c < rs.columnCount(); ++c) {
        const auto value = rs.value(row, c);
        params.insert(QString::fromStdString(rs.columns()[c].name),
                      value ? QVariant(QString::fromStdString(*value)) : QVariant());
    }
    connection_.execute(deleteSql_.toStdString(), params);
    reopen();
    return true;
}

} // namespace tav::ui
