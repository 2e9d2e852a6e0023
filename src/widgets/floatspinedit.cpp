#include "floatspinedit.h"

#include "messageservice.h"
#include "numberinput.h"
#include "polishformat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include <stdexcept>

namespace tav::ui {

namespace {

// Characters some way of writing a number uses: digits, both separators,
// the blanks that group digits, the minus.
bool numberCharacter(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'-' || c == u' ' ||
           c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

FloatSpinEdit::FloatSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(0);
}

void FloatSpinEdit::setDecimals(int decimals) {
    decimals_ = qMax(0, decimals);
    const auto reading = fmt::readNumber(text());
    setValue(reading ? *reading.value : lastValid_);
}

fmt::NumberReading FloatSpinEdit::read() const {
    return fmt::readNumber(text(), decimals_,
                           wholeDigits_ >= 0 ? wholeDigits_ : fmt::amountWholeDigits(decimals_));
}

double FloatSpinEdit::value() const {
    const auto reading = read();
    if (!reading)
        throw std::runtime_error(reading.error.toStdString());
    return *reading.value;
}

void FloatSpinEdit::setValue(double value) {
    setText(fmt::fixed(value, decimals_));
    lastValid_ = fmt::readNumber(text()).value.value_or(0);
}

bool FloatSpinEdit::normalize() {
    const auto reading = read();
    if (reading) {
        setValue(*reading.value);
        return true;
    }
    if (!isEnabled()) {
        // The window switched the field off: the edit is being dropped.
        setValue(lastValid_);
        return true;
    }
    refusing_ = true;
    messages().message(reading.error);
    // The box may leave its parent inactive; the user types on here.
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    selectAll();
    refusing_ = false;
    return false;
}

void FloatSpinEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Swallowed, so neither the field nor a parent acts on them.
        event->accept();
        return;
    default:
        break;
    }
    const QString typed = event->text();
    if (typed == QLatin1String(".") && (event->modifiers() & Qt::KeypadModifier)) {
        insert(QStringLiteral(","));
        event->accept();
        return;
    }
    if (typed.size() == 1 && typed.at(0).isPrint() && !numberCharacter(typed.at(0))) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void FloatSpinEdit::wheelEvent(QWheelEvent* event) {
    // Not a spin box: let the surrounding view scroll.
    event->ignore();
}

void FloatSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Keep the typed text while a context menu, a message box or another
    // window has the focus.
    QLineEdit::focusOutEvent(event);
    if (!refusing_ && event->reason() != Qt::PopupFocusReason &&
        event->reason() != Qt::ActiveWindowFocusReason)
        normalize();
}

} // namespace tav::ui
