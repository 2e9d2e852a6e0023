#pragma once

#include "connection.h"
#include "dataset.h"

#include <QObject>
#include <QString>

namespace tav::ui {

class DBGrid;

// The row actions an editable reference-data grid offers from the keyboard
// beyond editing cells: Ctrl+Delete deletes the current row after a
// confirmation, Escape drops the row's changes that are not posted yet, and,
// where rows may be added, Insert (or Down on the last row) appends one.
//
// The delete statement gets every column of the current row as a parameter
// named like the column (":id", ":pr_a"), as it was read from the database.
class GridRowActions : public QObject {
    Q_OBJECT
public:
    GridRowActions(DBGrid& grid, db::DataSet& ds, db::Connection& connection, QString deleteSql,
                   bool allowAppend, QObject* parent = nullptr);

    // Asks "Usunąć rekord?"; true when the row was deleted.
    bool deleteCurrentRow();
    // Appends an empty row unless the current row is an empty one just appended.
    bool appendRow();
    void cancelRow();
    // Writes what the user typed and has not posted yet, an open cell editor
    // included. False when the editor holds a number the grid refused (the
    // grid said why); a failed write throws.
    bool postPending();
    // Reads the rows again, staying at the same position in the list.
    void reopen();

private:
    void keyDown(int& key, Qt::KeyboardModifiers modifiers);
    bool currentRowBlank() const;

    DBGrid& grid_;
    db::DataSet& ds_;
    db::Connection& connection_;
    QString deleteSql_;
    bool allowAppend_;
};

} // namespace tav::ui
