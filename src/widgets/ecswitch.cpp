/*
 * Paints a two-state switch and turns clicks and the space bar into state changes. Both inputs go
 * through toggle() to setChecked(), the one place that writes the state and emits changed().
 * Layout and painting share grooveSize(), which follows the font, so the size hint and the drawn
 * parts agree.
 */
#include "ecswitch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

namespace tav::ui {

namespace {
constexpr int kSpacing = 8; // between the caption and the groove
constexpr int kMargin = 2;  // room for the focus frame
} // namespace

ECSwitch::ECSwitch(QWidget* parent) : ECSwitch(QString(), parent) {}

ECSwitch::ECSwitch(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFocusPolicy(Qt::StrongFocus);
    // Layouts keep the widget at sizeHint(), so whatever alters the hint must call
    // updateGeometry().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void ECSwitch::setText(const QString& text) {
    if (text_ == text)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void ECSwitch::setChecked(bool checked) {
    if (checked_ == checked)
        return;
    // Stored before the signal, so a slot that reads isChecked() sees the new state, and one that
    // sets the same state again stops at the test above.
    checked_ = checked;
    update();
    emit changed(checked_);
}

void ECSwitch::setOnColor(const QColor& color) {
    onColor_ = color;
    update();
}

QSize ECSwitch::grooveSize() const {
    // A font height of 17 gives a groove of 42x19; a height of 12 falls to the minimum, 36x16.
    const int h = qMax(16, fontMetrics().height() + 2);
    return {h * 2 + 4, h};
}

QSize ECSwitch::sizeHint() const {
    const QSize groove = grooveSize();
    const QFontMetrics fm = fontMetrics();
    int w = groove.width() + 2 * kMargin;
    if (!text_.isEmpty())
        w += fm.horizontalAdvance(text_) + kSpacing;
    return {w, qMax(groove.height(), fm.height()) + 2 * kMargin};
}

QRect ECSwitch::grooveRect() const {
    const QSize s = grooveSize();
    // Anchored to the right edge: in a widget 100 wide, a groove of 42 starts at 100 - 2 - 42 =
    // 56.
    return {width() - kMargin - s.width(), (height() - s.height()) / 2, s.width(), s.height()};
}

void ECSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QPalette& pal = palette();
    const QRect groove = grooveRect();

    if (!text_.isEmpty()) {
        // With the groove at 56 the caption gets 46 pixels from x = 2, which leaves the 8 pixel
        // gap.
        const QRect textRect(kMargin, 0, groove.left() - kSpacing - kMargin, height());
        p.setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

    const qreal radius = groove.height() / 2.0;
    QColor grooveColor = checked_ ? onColor_ : pal.color(QPalette::Mid);
    if (!enabled) // greyed, but the state stays readable
        grooveColor = checked_ ? grooveColor.lighter(160) : pal.color(QPalette::Midlight);
    p.setPen(QPen(enabled ? grooveColor.darker(130) : pal.color(QPalette::Mid), 1));
    p.setBrush(grooveColor);
    // The half-pixel inset keeps the one-pixel outline inside the groove's rectangle.
    p.drawRoundedRect(QRectF(groove).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    const int knob = groove.height() - 4;
    // right() is the last pixel inside, hence 1 and not 2: for a 42x19 groove the knob is 15 wide
    // and starts at left + 2 or left + 25, two pixels clear of either end.
    const int knobX = checked_ ? groove.right() - 1 - knob : groove.left() + 2;
    const QRect knobRect(knobX, groove.top() + 2, knob, knob);
    p.setPen(QPen(pal.color(QPalette::Dark), 1));
    p.setBrush(enabled ? (pressed_ ? pal.color(QPalette::Button) : pal.color(QPalette::Light))
                       : pal.color(QPalette::Button));
    p.drawEllipse(knobRect);

    if (hasFocus()) {
        QStyleOptionFocusRect opt;
        opt.initFrom(this);
        opt.rect = groove.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
    }
}

void ECSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    update();
    event->accept();
}

void ECSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // pressed_ is also false when the control was disabled during the press, so that release does
    // not toggle.
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before toggle(), so slots of changed() run with the press already over.
    pressed_ = false;
    update();
    // Like a button: releasing outside the control cancels the click.
    if (rect().contains(event->position().toPoint()))
        toggle();
    event->accept();
}

void ECSwitch::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is left out, or holding the key would flip the state back and forth.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        toggle();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ECSwitch::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        pressed_ = false;
    // The groove and caption are measured from the font, so the size hint changes with it.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace tav::ui
