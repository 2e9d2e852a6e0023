#pragma once

#include "numberinput.h"

#include <QLineEdit>

namespace tav::ui {

// A number field with a decimal comma: no spin buttons, no limits, and the
// arrow keys and the wheel never change the value (a stray key must not alter
// a price). A point typed on the numeric keypad is shown as a comma; other
// characters a number is never written with are refused at the key.
// Leaving the field rewrites its text with the set number of decimals. Text
// that is not a number (fmt::readNumber) is refused when the field is left:
// the reason is shown and the focus goes back into the field.
class FloatSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget* parent = nullptr);

    int decimals() const { return decimals_; }
    // Rewrites the shown value with the new number of decimals. More decimals
    // than these are refused, never rounded away; so is a whole part longer
    // than the column holds (by default that of DECIMAL(15, decimals)).
    void setDecimals(int decimals);
    void setWholeDigits(int digits) { wholeDigits_ = digits; }

    // The number in the text. Throws with the reason (in Polish) while the
    // text is not a number, so a save never stores another value than shown.
    double value() const;
    // Shows the value with decimals() digits after the comma.
    void setValue(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Tidies a valid text; refuses any other with its reason. False when refused.
    bool normalize();
    fmt::NumberReading read() const;

    int decimals_ = 2;
    int wholeDigits_ = -1; // -1: fmt::amountWholeDigits(decimals_)
    double lastValid_ = 0;
    bool refusing_ = false;
};

} // namespace tav::ui
