/*
 * Fills the window's form, picture and credits, then connects Button1 and finishes with
 * FormCreate, which fixes the size and centres the window.
 */
#include "tform9.h"

#include "ui_tform9.h"

#include "branding.h"
#include "dialogs.h"
#include "handlers.h"

namespace tav {

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TForm9>()) {
    ui_->setupUi(this);
    namespace b = ui::branding;
    ui_->Image1->setPixmap(b::productPicture(QSize(392, 224)));
    b::fillCredits(ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5,
                   ui_->KLinkLabel1);
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm9::Button1Click));
    FormCreate();
}

TForm9::~TForm9() = default;

void TForm9::FormCreate() {
    setFixedSize(408, 474);
    // Changed here, before the first show: setWindowFlags hides a window that is already visible.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    ui::centreOnScreen(this);
}

} // namespace tav
