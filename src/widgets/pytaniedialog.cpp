#include "pytaniedialog.h"

#include <QLabel>
#include <QPushButton>

namespace tav::ui {

PytanieDialog::PytanieDialog(const QString& text, QWidget* parent)
    : QDialog(parent), label_(new QLabel(text, this)),
      yes_(new QPushButton(QStringLiteral("Tak"), this)),
      no_(new QPushButton(QStringLiteral("Nie"), this)) {
    setWindowTitle(QStringLiteral("Pytanie"));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowContextHelpButtonHint);
    setFixedSize(300, 120);

    label_->setGeometry(10, 10, 280, 40);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);

    yes_->setGeometry(60, 70, 80, 25);
    no_->setGeometry(160, 70, 80, 25);
    no_->setDefault(true);
    no_->setFocus(Qt::OtherFocusReason);

    connect(yes_, &QPushButton::clicked, this, &QDialog::accept);
    connect(no_, &QPushButton::clicked, this, &QDialog::reject);
}

bool PytanieDialog::ask(const QString& text) {
    // No owner, so QDialog centres it on the screen; on the stack, so it is
    // freed also when exec() throws.
    PytanieDialog dialog(text);
    dialog.setResult(QDialog::Rejected);
    dialog.exec();
    return dialog.answeredYes();
}

} // namespace tav::ui
