/*
 * Joins a line edit and a calendar popup into one date field whose value is the text itself: dates
 * are parsed from it on demand, and a picked day is written back as text. Typed, set and picked
 * changes thus all pass through onTextChanged(), which decides whether the date changed. An event
 * filter on the inner line edit turns its loss of focus into editingFinished(). The popup is built
 * anew at each opening and its two pointers are reset when it is destroyed.
 */
#include "dateedit.h"

#include "polishformat.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tav::ui {

DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(edit_, 1);
    layout->addWidget(button_);

    edit_->setMaxLength(10);
    // Wide enough for "00.00.0000" in the current font and nothing more.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) +
                           12);
    // The focus events go to the inner line edit, not to this widget, so a filter is needed to see
    // them.
    edit_->installEventFilter(this);

    button_->setText(QStringLiteral("…"));
    button_->setToolTip(QStringLiteral("Kalendarz"));
    // The button must not take the focus: leaving the text for the button
    // would count as leaving the field.
    button_->setFocusPolicy(Qt::NoFocus);

    setFocusProxy(edit_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(edit_, &QLineEdit::textChanged, this, &DateEdit::onTextChanged);
    connect(button_, &QToolButton::clicked, this, &DateEdit::showCalendar);
}

QString DateEdit::text() const {
    return edit_->text();
}

void DateEdit::setText(const QString& text) {
    edit_->setText(text);
}

QDate DateEdit::date() const {
    return fmt::parseDate(edit_->text());
}

void DateEdit::setDate(const QDate& date) {
    edit_->setText(fmt::date(date));
}

void DateEdit::onTextChanged() {
    const QDate now = date();
    // Invalid dates compare equal, so going from an empty field to a half-typed date that does not
    // parse emits nothing.
    if (now == lastDate_)
        return;
    // Stored before the signal, so a slot that sets the text again is compared with the new date.
    lastDate_ = now;
    emit dateChanged(now);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            emit editingFinished();
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::showCalendar() {
    // popup_ stays set until the closed popup is really deleted, which keeps a second one from
    // being built meanwhile.
    if (!isEnabled() || popup_)
        return;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setAttribute(Qt::WA_DeleteOnClose);
    popup_->setFrameShape(QFrame::StyledPanel);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QDate current = date();
    calendar_->setSelectedDate(current.isValid() ? current : QDate::currentDate());
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(calendar_);

    connect(calendar_, &QCalendarWidget::clicked, this, &DateEdit::onCalendarPicked);
    connect(calendar_, &QCalendarWidget::activated, this, &DateEdit::onCalendarPicked);
    connect(popup_, &QObject::destroyed, this, [this] {
        popup_ = nullptr;
        calendar_ = nullptr;
    });

    popup_->adjustSize();
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (const QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        const QSize size = popup_->size();
        // Opens above the field when there is no room below: a field at y 1000, 24 high, with a
        // popup of 200 and a bottom at 1079 gives 1224, so y becomes 800.
        if (pos.y() + size.height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The qMax keeps the upper bound from falling below the lower one when the popup is wider
        // than the screen.
        pos.setX(qBound(avail.left(), pos.x(), qMax(avail.left(), avail.right() - size.width())));
    }
    popup_->move(pos);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void DateEdit::onCalendarPicked(const QDate& date) {
    setDate(date);
    if (popup_)
        popup_->close();
    edit_->setFocus(Qt::PopupFocusReason);
}

} // namespace tav::ui
