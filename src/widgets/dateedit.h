#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class QCalendarWidget;
class QFrame;
class QLineEdit;
class QToolButton;

namespace tav::ui {

// A date field: free text in "dd.mm.yyyy" with a calendar button beside it.
// The text may be empty (a document without a due date) and is not checked
// while typing: the windows validate on leaving the field, where they can
// put the focus back and explain what is wrong.
class DateEdit : public QWidget {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    // Invalid when the text is empty or not a date.
    QDate date() const;
    // An invalid date empties the field.
    void setDate(const QDate& date);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* calendarButton() const { return button_; }
    // The popup exists only while it is open; nullptr otherwise.
    QCalendarWidget* calendar() const { return calendar_; }

    // Opens the calendar on the field's date (today when the field holds none).
    void showCalendar();

signals:
    // The field lost the keyboard focus to another control (the *Exit
    // handlers). Not sent for Enter, for opening the calendar or a context
    // menu, or for switching to another application's window.
    void editingFinished();
    // The date the text stands for changed (an invalid date counts as one value).
    void dateChanged(const QDate& date);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged();
    void onCalendarPicked(const QDate& date);

    QLineEdit* edit_;
    QToolButton* button_;
    QFrame* popup_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QDate lastDate_;
};

} // namespace tav::ui
