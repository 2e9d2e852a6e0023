#include "tform9.h"

#include "ui_tform9.h"

#include "branding.h"
#include "handlers.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace tav {

TForm9* Form9 = nullptr;

TForm9::TForm9(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::TForm9>()) {
    ui_->setupUi(this);
    namespace b = ui::branding;
    ui_->Image1->setPixmap(b::productPicture(QSize(392, 224)));
    ui_->Label1->setText(b::kProgram);
    ui_->Label2->setText(b::kVersion);
    ui_->Label3->setText(b::kMaker);
    ui_->Label4->setText(b::kPhone);
    ui_->Label5->setText(b::kSupport);
    ui_->KLinkLabel1->setText(b::kWebsite);
    ui_->KLinkLabel1->setToolTip(b::kWebsite);
    ui_->KLinkLabel1->installEventFilter(this);
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm9::Button1Click));
    FormCreate();
}

TForm9::~TForm9() = default;

void TForm9::FormCreate() {
    setFixedSize(408, 474);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowMaximizeButtonHint);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

bool TForm9::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->KLinkLabel1 && event->type() == QEvent::MouseButtonRelease) {
        QDesktopServices::openUrl(QUrl(ui::branding::kWebsite));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tav
