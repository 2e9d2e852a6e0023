#include "floatspinedit.h"

#include "polishformat.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QValidator>
#include <QWheelEvent>

namespace tav::ui {

namespace {

// Digits with one decimal separator and an optional leading minus; a point is
// turned into a comma as it is typed. Anything else is refused at the key.
class DecimalCommaValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override {
        input.replace('.', ',');
        bool separator = false;
        bool digits = false;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (c.isDigit() && c.unicode() < 128) {
                digits = true;
            } else if (c == ',' && !separator) {
                separator = true;
            } else if (c == '-' && i == 0) {
                continue;
            } else {
                return Invalid;
            }
        }
        return digits ? Acceptable : Intermediate;
    }
};

} // namespace

FloatSpinEdit::FloatSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValidator(new DecimalCommaValidator(this));
    setValue(0);
}

void FloatSpinEdit::setDecimals(int decimals) {
    decimals_ = qMax(0, decimals);
    setValue(value());
}

double FloatSpinEdit::value() const {
    if (auto v = fmt::parseNumber(text()))
        return *v;
    return lastValid_;
}

void FloatSpinEdit::setValue(double value) {
    setText(fmt::fixed(value, decimals_));
    lastValid_ = fmt::parseNumber(text()).value_or(0);
}

void FloatSpinEdit::normalize() {
    setValue(value());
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
        QLineEdit::keyPressEvent(event);
    }
}

void FloatSpinEdit::wheelEvent(QWheelEvent* event) {
    // Not a spin box: let the surrounding view scroll.
    event->ignore();
}

void FloatSpinEdit::focusOutEvent(QFocusEvent* event) {
    // Keep the typed text while a context menu or another window has the focus.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        normalize();
    QLineEdit::focusOutEvent(event);
}

} // namespace tav::ui
