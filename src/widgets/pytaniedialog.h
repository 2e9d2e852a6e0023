#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tav::ui {

// The program's own yes/no box with the Polish buttons "Tak" and "Nie",
// laid out at fixed positions in a 300 × 120 window captioned "Pytanie".
// "Nie" has the focus, so Enter pressed without thinking answers No.
class PytanieDialog : public QDialog {
    Q_OBJECT
public:
    explicit PytanieDialog(const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return label_; }
    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

    // True only when the box was closed by "Tak".
    bool answeredYes() const { return result() == QDialog::Accepted; }

    // Shows the box modally, centred on the screen, and frees it on every path.
    static bool ask(const QString& text);

private:
    QLabel* label_;
    QPushButton* yes_;
    QPushButton* no_;
};

} // namespace tav::ui
