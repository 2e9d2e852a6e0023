/*
 * Asks where the database lives and keeps the answer: each button's handler stores choice_ before
 * it ends the dialog, so the caller can read choice() and demo() once the dialog has closed.
 */
#include "twyborbazy.h"

#include "ui_twyborbazy.h"

#include "dialogs.h"
#include "handlers.h"

namespace tav {

TWyborBazy* WyborBazy = nullptr;

TWyborBazy::TWyborBazy(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TWyborBazy>()) {
    ui_->setupUi(this);
    ui::centreOnScreen(this);
    connect(ui_->ButtonLocal, &QPushButton::clicked, this,
            ui::handler(this, &TWyborBazy::ButtonLocalClick));
    connect(ui_->ButtonNetwork, &QPushButton::clicked, this,
            ui::handler(this, &TWyborBazy::ButtonNetworkClick));
    connect(ui_->ButtonQuit, &QPushButton::clicked, this,
            ui::handler(this, &TWyborBazy::ButtonQuitClick));
    ui_->ButtonLocal->setFocus();
}

TWyborBazy::~TWyborBazy() = default;

bool TWyborBazy::demo() const {
    return ui_->CheckDemo->isChecked();
}

void TWyborBazy::ButtonLocalClick() {
    choice_ = Choice::Local;
    accept();
}

void TWyborBazy::ButtonNetworkClick() {
    choice_ = Choice::Network;
    accept();
}

void TWyborBazy::ButtonQuitClick() {
    // The same value choice_ starts with, so this button, Escape and the window frame all give the
    // caller one answer.
    choice_ = Choice::Quit;
    reject();
}

} // namespace tav
