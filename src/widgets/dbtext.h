#pragma once

#include <QLabel>
#include <QPointer>

#include <string>

namespace tav::db {
class DataSet;
}

namespace tav::ui {

// A label showing one field of a data set's current row, as the field's own
// text (no number or date format). Empty when the set is closed or empty, the
// field is missing or NULL.
//
// It refreshes on rowsReset, cursorMoved and cellChanged, which the data set
// always sends before dataChange; a window that shows its own text instead
// (a formatted amount) calls setText() in its dataChange reaction and that
// text stays until the data changes again.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget* parent = nullptr);

    void setDataSource(db::DataSet* dataSet, std::string field);
    db::DataSet* dataSet() const { return dataSet_; }
    const std::string& field() const { return field_; }

    // The field's text in the current row ("" when there is none).
    QString fieldText() const;
    // Shows the field's text again, dropping any text the window set.
    void refresh();

    // With Qt::ElideRight and the like the label gives way in a narrow row:
    // the text is cut with "…" where it does not fit and shown whole in the
    // tooltip; text() always stays the whole text.
    void setElideMode(Qt::TextElideMode mode);
    // The text as painted at the current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode elide_ = Qt::ElideNone;
    QPointer<db::DataSet> dataSet_;
    std::string field_;
};

// The current row's text of a field, "" when the set is missing, closed or
// empty, the field is absent or NULL. Shared by the data-bound controls.
QString currentFieldText(const db::DataSet* dataSet, const std::string& field);

} // namespace tav::ui
