#pragma once

#include "connection.h"
#include "resultset.h"
#include "rowwrite.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tav::db {

class DataSet;

// The value of one column in the data set's current row.
class Field {
public:
    Field(const DataSet& ds, size_t column) : ds_(&ds), col_(column) {}

    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;
    QDate AsDate() const;
    bool IsNull() const;
    // As read, for writing the row back (db::RowWrite); nothing for NULL.
    std::optional<std::string> value() const;
    const std::string& name() const;

private:
    const DataSet* ds_;
    size_t col_;
};

// A query data set: a statement with named parameters, its whole result and a
// cursor over the rows. Windows bind grids and labels to it and react to its
// notifications; moves can be vetoed by beforeScroll, which is how the tabs
// keep the user on a row with unsaved edits.
//
// Notifications:
//  - rowsReset: the rows were replaced (open, close); always sent, models need it.
//  - cursorMoved / cellChanged: always sent, views keep in step with them.
//  - dataChange: the window-level reaction (DataSourceXDataChange); held back
//    while controls are disabled and sent once when they are enabled again.
//  - afterScroll, afterPost: after a completed move or post.
//  - rowGone: a posted edit found its row changed or deleted elsewhere.
//  - rowsAboutToBePrepended / rowsPrepended: rows were put in front
//    (prependRows); the cursor stays on its row.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit DataSet(const QString& name = {}, QObject* parent = nullptr);
    ~DataSet() override;

    void setConnection(Connection* connection) { connection_ = connection; }
    Connection* connection() const { return connection_; }

    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }
    void setParam(const QString& name, const QVariant& value) { params_.insert(name, value); }
    void clearParams() { params_.clear(); }
    const Params& params() const { return params_; }

    void open();
    void close();
    void reopen();
    // Opens the set on rows read elsewhere (the last rows of a long list,
    // say), as open() would show them; sql() stays what reopen() runs.
    void openWith(ResultSet rows);
    // Puts rows with the set's columns in front of its rows; the cursor stays
    // on its row. Rows read with room for the set's own (reserve) take them
    // without a copy of themselves.
    void prependRows(ResultSet rows);
    bool active() const { return state_ != State::Inactive; }
    bool isEmpty() const { return rowCount() == 0; }
    int recordCount() const { return rowCount(); }
    int rowCount() const { return int(result_.rowCount()); }
    // 0-based current row, -1 when there is none.
    int row() const { return row_; }
    int recNo() const { return row_ + 1; }

    // Moves return false when the set is closed, the row does not exist or
    // beforeScroll refused the move. Moving onto the current row does nothing.
    bool first() { return moveTo(0); }
    bool last() { return moveTo(rowCount() - 1); }
    bool next() { return moveTo(row_ + 1); }
    bool prior() { return moveTo(row_ - 1); }
    bool moveTo(int row);
    // Moves to the first row whose field equals value (integers compared as
    // numbers, everything else as text); false when there is none.
    bool locate(std::string_view field, const QVariant& value);

    // Reopens the set and returns to the row whose keyField holds the value it
    // held before; to the first row when that row is gone or the set was empty.
    void reopenKeepingRow(std::string_view keyField);

    bool hasField(std::string_view name) const { return result_.columnIndex(name) >= 0; }
    Field fieldByName(std::string_view name) const;
    const ResultSet& result() const { return result_; }

    void disableControls() { ++disabled_; }
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    // Runs fn with the controls disabled; they are enabled again also when fn
    // throws, and the held-back data change is then delivered once.
    template <class F> void withControlsDisabled(F&& fn) {
        disableControls();
        try {
            fn();
        } catch (...) {
            enableControls();
            throw;
        }
        enableControls();
    }

    // Editing. The statements that write a posted row are given per data set:
    // ":col" is the new value of column col, ":OLD_col" its value before the
    // edit (only columns whose names are plain identifiers can be named).
    State state() const { return state_; }
    void setUpdateSql(const QString& sql) { updateSql_ = sql; }
    void setInsertSql(const QString& sql) { insertSql_ = sql; }
    // An edited row is written with db::writeRow instead of the update
    // statement: only the changed columns of those named, and only while the
    // row in table (found by keyColumn as read) still holds what was read.
    struct WrittenColumn {
        std::string name;
        QString caption;
        bool decimal = false;
    };
    void setRowWrite(std::string table, std::string keyColumn, std::vector<WrittenColumn> columns,
                     std::string derived = {});
    // Asked when the row was changed elsewhere: true writes the user's
    // changes on top of the values stored now. Otherwise the edit is dropped.
    // Either way rowGone tells the owner to show what is stored, and post()
    // returns normally, as the user chose.
    std::function<bool(const RowChangedError&)> onRowChanged;
    bool edit();
    bool append();
    void post();
    void cancel();
    void setFieldValue(std::string_view field, std::optional<std::string> value);
    void setFieldText(std::string_view field, const QString& text);

    // Work that must be stored together with a posted row (stock that follows
    // an item's quantity): runs after the write-back in the same transaction;
    // a throw undoes both. An edited row the write-back no longer finds is not
    // written: post() then cancels the edit, emits rowGone and throws
    // RowGoneError, and this work does not run.
    std::function<void()> whilePosting;

    // Vetoes: returning false cancels silently.
    std::function<bool()> beforeScroll;
    std::function<bool()> beforeEdit;
    std::function<bool()> beforeInsert;
    // Before an edited row is written: false cancels the edit (the row
    // shows its values as read again) and writes nothing.
    std::function<bool()> beforePost;

signals:
    void rowsReset();
    void cursorMoved(int row);
    void cellChanged(int row, int column);
    void dataChange();
    void afterScroll();
    void afterPost();
    // An edited row was changed or deleted elsewhere; its owner reloads.
    void rowGone();
    void rowsAboutToBePrepended(int count);
    void rowsPrepended(int count);

private:
    void showRows(ResultSet rows);
    void notifyDataChange();
    void checkBrowseMode();
    RowWrite rowWrite() const;
    void dropEdit();
    void settlePost();
    Params rowParams(size_t row, const std::vector<std::optional<std::string>>& old) const;

    Connection* connection_ = nullptr;
    QString sql_;
    Params params_;
    ResultSet result_;
    State state_ = State::Inactive;
    int row_ = -1;
    int disabled_ = 0;
    bool changePending_ = false;
    QString updateSql_;
    QString insertSql_;
    std::string writeTable_;
    std::string writeKey_;
    std::vector<WrittenColumn> writeColumns_;
    std::string writeDerived_;
    std::vector<std::optional<std::string>> original_; // row values when editing began
};

} // namespace tav::db
