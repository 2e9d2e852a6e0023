#pragma once

#include <QPlainTextEdit>
#include <QPointer>

#include <string>

namespace tav::db {
class DataSet;
}

namespace tav::ui {

// A multi-line text box bound to one field of a data set's current row.
//
// How an edit reaches the database:
//  - The first change of the text puts the row into editing (DataSet::edit()),
//    as a typed character does in any data-bound control. If the data set
//    refuses (beforeEdit), the text goes back to the field's value.
//  - The text is written into the field (setFieldText, no post) when the box
//    loses the keyboard focus. Clicking the list or a button to move to
//    another row takes the focus first, so the field holds the text before
//    the move starts; the data set then posts the row itself as the first
//    step of the move, before beforeScroll is asked.
//  - postToDataSet() ("Zapisz opis") writes and posts at once.
// The field is written once per leave and not on every key, because each
// write is a data change the window reacts to.
// A move started without the box losing the focus (a keyboard shortcut
// while typing) posts the row without the text typed since the last write.
//
// Read-only while the data set has no current row.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);

    void setDataSource(db::DataSet* dataSet, std::string field);
    db::DataSet* dataSet() const { return dataSet_; }
    const std::string& field() const { return field_; }

    // The text differs from what the field held when it was last loaded or written.
    bool isPending() const { return pending_; }
    // Writes the text into the field if it is pending (the row is put into editing).
    // DbError passes on.
    void writeToField();
    // Puts the row into editing, writes the text and posts the row. DbError
    // passes on (the text stays in the box and in the field).
    void postToDataSet();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void load();
    void onTextChanged();
    bool hasRow() const;

    QPointer<db::DataSet> dataSet_;
    std::string field_;
    bool loading_ = false;
    bool pending_ = false;
};

} // namespace tav::ui
