#pragma once

#include "connection.h"
#include "money.h"

#include <QDialog>

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class TLimitAdd;
}

namespace tav {

// Adds a new year to the sales limits with its twelve monthly amounts. The
// year proposed is the one after the last stored; the yearly sum follows the
// months, and January, when left, is copied into the other eleven. A quarter's
// amount fills its three months; the I quarter, when left, is copied into
// the other three.
class TLimitAdd : public QDialog {
    Q_OBJECT
public:
    TLimitAdd(QWidget* owner, db::Connection& connection);
    ~TLimitAdd() override;

    void FormCreate();
    // Clears key (to a null QChar) when the character may not be typed into
    // the month field Sender: digits and one comma with at most two decimals.
    void OnlyDoubleKeyPress(QLineEdit* Sender, QChar& Key);
    // The text is a number written with a decimal comma.
    bool IsValidDouble(const QLineEdit* Edit) const;
    void Edit1Exit();
    void Edit2Exit(QLineEdit* Sender);
    // Leaving a quarter's field (Edit15 … Edit18); quarter counts from 0.
    void QuarterExit(int quarter);
    void Button1Click();
    void Button2Click() { reject(); }

    Ui::TLimitAdd* form() const { return ui_.get(); }
    // Edit1 … Edit12.
    const std::array<QLineEdit*, 12>& monthEdits() const { return months_; }
    // Edit15 … Edit18.
    const std::array<QLineEdit*, 4>& quarterEdits() const { return quarters_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False (after the message, with the focus back in the field) when the
    // field does not hold a number.
    bool checkLeftField(QLineEdit* edit);
    void updateSum();
    // Splits amount over the quarter's months in whole grosze; the last
    // month takes what does not divide, so the three add up exactly.
    void fillQuarter(int quarter, Money amount);

    std::unique_ptr<Ui::TLimitAdd> ui_;
    db::Connection& connection_;
    std::array<QLineEdit*, 12> months_{};
    std::array<QLineEdit*, 4> quarters_{};
    // Set while the focus is put back into a refused field: the field the
    // focus is taken from is not being left by the user.
    bool returningFocus_ = false;
};

extern TLimitAdd* FormLimitAdd;

} // namespace tav
