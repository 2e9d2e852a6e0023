#pragma once

#include <QLineEdit>

namespace tav::ui {

// A number field with a decimal comma: no spin buttons, no limits, and the
// arrow keys and the wheel never change the value (a stray key must not alter
// a price). A point typed on the numeric keypad is shown as a comma.
// Leaving the field rewrites its text with the set number of decimals; text
// that is not a number is replaced by the last valid value.
class FloatSpinEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FloatSpinEdit(QWidget* parent = nullptr);

    int decimals() const { return decimals_; }
    // Rewrites the shown value with the new number of decimals.
    void setDecimals(int decimals);

    // The number in the text; the last valid value while the text is not one.
    double value() const;
    // Shows the value with decimals() digits after the comma.
    void setValue(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void normalize();

    int decimals_ = 2;
    double lastValid_ = 0;
};

} // namespace tav::ui
