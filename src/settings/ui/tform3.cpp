/*
 * Shows the program's connection, company and KSeF settings in a dialog and writes them back. The
 * constructor sets up pictures, choosers and signal handlers; FormShow fills the fields from
 * settings(), and ButtonZapiszClick copies them back and stores them. The KSeF environment and
 * token take their own path through showKsefSettings and saveKsefSettings, which share
 * hasKsefToken_ so that an empty token field can mean "keep the stored one".
 */
#include "tform3.h"

#include "ui_tform3.h"

#include "branding.h"
#include "dialogs.h"
#include "global.h"
#include "handlers.h"
#include "ksefsettings.h"
#include "messageservice.h"
#include "nip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QShowEvent>

#include <stdexcept>

namespace tav {

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* owner, bool afterFailure)
    : QDialog(owner), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    // setWindowFlags replaces the whole set of flags, so the title bar and the close button have
    // to be named again.
    if (afterFailure)
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    namespace b = ui::branding;
    ui_->Image3->setPixmap(b::productPicture(QSize(240, 137)));
    b::fillCredits(ui_->Label1, ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5,
                   ui_->KLinkLabel1);
    ui_->Image1->setPixmap(b::makerBanner(QSize(360, 40)));
    ui_->Label6->setText(QStringLiteral(
        "Możesz umieścić swoje logo na drukowanych dla klientów dokumentach.\n"
        "Wczytaj obraz w formacie JPG lub PNG, w rozdzielczości 5000 x 5000 pikseli."));
    // The hidden box is still filled in FormShow and read on saving, which carries PVat through
    // unchanged.
    ui_->CheckVat->setVisible(false);
    ui_->EdNIP->setValidator(new nip::Validator(ui_->EdNIP));

    chooseLogoFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Wybierz plik graficzny"),
                                            QString(),
                                            QStringLiteral("Obrazy (*.png *.jpg *.jpeg)"));
    };
    chooseDirectory = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QString(), start);
    };

    connect(ui_->ButtonZapisz, &QPushButton::clicked, this,
            ui::handler(this, &TForm3::ButtonZapiszClick));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TForm3::Button2Click));
    connect(ui_->Button4, &QPushButton::clicked, this, ui::handler(this, &TForm3::Button4Click));
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm3::Button1Click));
    connect(ui_->Button3, &QPushButton::clicked, this, ui::handler(this, &TForm3::Button3Click));
    connect(ui_->EdNrKonta, &QLineEdit::textChanged, this,
            ui::handler(this, &TForm3::EdNrKontaChange));
    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate() {
    ui::centreOnScreen(this);
}

void TForm3::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TForm3::FormShow() {
    ui_->EdHost->setText(settings().PHost);
    ui_->EdDatabase->setText(settings().PDatabase);
    ui_->EdUsername->setText(settings().PUsername);
    ui_->EdPassword->setText(settings().PPassword);
    ui_->EdDirectory->setText(settings().PDirectory);
    ui_->EdFirma1->setText(settings().PFirma1);
    ui_->EdFirma2->setText(settings().PFirma2);
    ui_->EdAddress1->setText(settings().PAddress1);
    ui_->EdAddress2->setText(settings().PAddress2);
    ui_->EdNIP->setText(settings().PNIP);
    ui_->CheckVat->setChecked(settings().PVat);
    ui_->EdBank->setText(settings().PBank);
    // This fires textChanged, so a stored number without spaces is grouped by EdNrKontaChange
    // before it is seen.
    ui_->EdNrKonta->setText(settings().PNrKonta);
    if (!settings().PLogoFile.isEmpty()) {
        // A logo that went missing must not keep the rest of the window
        // empty: saving it would then wipe the registry key.
        ui::guarded([this] { loadLogo(settings().PLogoFile); });
    }
    ui_->EdBFApiKey->setText(settings().PBFApiKey);
    showKsefSettings();
    // Only the field gets the replacement folder; settings() keeps "druk" until the user saves.
    if (ui_->EdDirectory->text() == QLatin1String("druk")) {
        QString home = QDir::homePath();
        if (!home.endsWith('/'))
            home += '/';
        ui_->EdDirectory->setText(home + QStringLiteral("Documenty"));
    }
}

// The stored token is never put into the field: the field takes a new one,
// and its placeholder shows only the end of the one kept.
void TForm3::showKsefSettings() {
    // FormShow can run again for the same window; without clearing, the three environments would
    // be listed twice.
    ui_->ComboKsefSrodowisko->clear();
    for (const auto e :
         {ksef::Environment::Test, ksef::Environment::Demo, ksef::Environment::Production})
        ui_->ComboKsefSrodowisko->addItem(QString::fromUtf8(ksef::environmentInfo(e).name),
                                          QString::fromLatin1(ksef::environmentInfo(e).key));
    ui_->EdKsefToken->clear();
    // If loading throws, stored keeps its default values and the rest of the method works with
    // those.
    ksef::KsefSettings stored;
    ui::guarded([&] { stored = ksef::loadKsefSettings(QDir::currentPath()); });
    // The entry is looked up by its key, so the order of the list does not matter.
    ui_->ComboKsefSrodowisko->setCurrentIndex(ui_->ComboKsefSrodowisko->findData(
        QString::fromLatin1(ksef::environmentInfo(stored.environment).key)));
    hasKsefToken_ = !stored.token.isEmpty();
    ui_->EdKsefToken->setPlaceholderText(
        hasKsefToken_ ? QStringLiteral("zapisany: %1 (wpisz nowy, by zmienić)")
                            .arg(ksef::maskedToken(stored.token))
                      : QStringLiteral("token wygenerowany w Aplikacji Podatnika KSeF"));
}

void TForm3::saveKsefSettings() {
    const QString typed = ui_->EdKsefToken->text().trimmed();
    ksef::KsefSettings settings;
    // The window never holds the stored token, so keeping it means reading it again. A typed token
    // replaces it, and with nothing typed and nothing stored an empty one is saved.
    if (typed.isEmpty() && hasKsefToken_)
        settings.token = ksef::loadKsefSettings(QDir::currentPath()).token;
    else
        settings.token = typed;
    // A key that environmentFromKey does not recognise falls back to Production.
    settings.environment =
        ksef::environmentFromKey(ui_->ComboKsefSrodowisko->currentData().toString())
            .value_or(ksef::Environment::Production);
    ksef::saveKsefSettings(QDir::currentPath(), settings);
}

// Throws when the image cannot be read, before anything in the window changes; callers rely on
// this to leave the earlier picture and path alone.
void TForm3::loadLogo(const QString& path) {
    QImageReader reader(path);
    const QImage img = reader.read();
    if (img.isNull())
        throw std::runtime_error(QStringLiteral("Nie można wczytać obrazu %1: %2")
                                     .arg(path, reader.errorString())
                                     .toStdString());
    // A panel with contents of 200 x 150 leaves a box of 188 x 126, in which a square picture
    // becomes 126 x 126. The lower bound of 16 x 16 keeps the target size positive when the panel
    // is still tiny.
    const QSize box = ui_->Panel1->contentsRect().size() - QSize(12, 24);
    ui_->Image2->setPixmap(QPixmap::fromImage(
        img.scaled(box.expandedTo(QSize(16, 16)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    ui_->Panel1->setTitle(QString());
}

QString TForm3::formatNrb(const QString& text) {
    QString digits;
    // Spaces, dashes and letters are dropped, so text that is already grouped gives the same
    // result again.
    for (const QChar c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    digits.truncate(26);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        out += digits[i];
        const int n = i + 1;
        // Spaces follow digits 2, 6, 10, 14, 18 and 22, which makes 2 + 6 x 4 = 26 digits. The
        // check against the size avoids a trailing space: "123456" becomes "12 3456", and the
        // space after the sixth digit appears once a seventh is typed.
        if ((n == 2 || (n > 2 && (n - 2) % 4 == 0 && n <= 22)) && n < digits.size())
            out += ' ';
    }
    return out;
}

void TForm3::EdNrKontaChange() {
    // setText below fires textChanged again; the flag ends that nested call at once.
    if (formatting_)
        return;
    const QString shown = formatNrb(ui_->EdNrKonta->text());
    formatting_ = true;
    ui_->EdNrKonta->setText(shown);
    // The cursor goes to the end after each change, because the spaces shift the positions in the
    // text.
    ui_->EdNrKonta->setCursorPosition(int(shown.size()));
    formatting_ = false;
}

void TForm3::ButtonZapiszClick() {
    // The firm's NIP goes onto every invoice; nothing is saved until it passes.
    QString firmNip = ui_->EdNIP->text();
    if (!nip::confirmForStorage(firmNip)) {
        ui_->EdNIP->setFocus();
        return;
    }
    // The number that passed the check goes back into the field, from which PNIP is taken below.
    ui_->EdNIP->setText(firmNip);
    settings().PHost = ui_->EdHost->text();
    settings().PDatabase = ui_->EdDatabase->text();
    settings().PUsername = ui_->EdUsername->text();
    settings().PPassword = ui_->EdPassword->text();
    settings().PDirectory = ui_->EdDirectory->text();
    settings().PFirma1 = ui_->EdFirma1->text();
    settings().PFirma2 = ui_->EdFirma2->text();
    settings().PAddress1 = ui_->EdAddress1->text();
    settings().PAddress2 = ui_->EdAddress2->text();
    settings().PNIP = ui_->EdNIP->text();
    settings().PVat = ui_->CheckVat->isChecked();
    settings().PBank = ui_->EdBank->text();
    settings().PNrKonta = ui_->EdNrKonta->text();
    settings().PBFApiKey = ui_->EdBFApiKey->text();
    // settings() must be complete before this call. An exception here or in saveKsefSettings skips
    // accept(), so the window stays open.
    ZapiszDane();
    saveKsefSettings();
    accept();
}

void TForm3::Button4Click() {
    ui::endProgram();
    // Also before the main loop runs (first start), this window's own loop ends.
    reject();
}

void TForm3::Button1Click() {
    const QString file = chooseLogoFile ? chooseLogoFile() : QString();
    if (file.isEmpty())
        return;
    loadLogo(file);
    // Reached only when loadLogo did not throw, so an unreadable file never replaces the path in
    // use.
    settings().PLogoFile = QFileInfo(file).absoluteFilePath();
}

void TForm3::Button3Click() {
    // A chooser that is not set counts as a cancelled choice, and an empty answer leaves the field
    // as it is.
    const QString dir = chooseDirectory ? chooseDirectory(ui_->EdDirectory->text()) : QString();
    if (!dir.isEmpty())
        ui_->EdDirectory->setText(dir);
}

} // namespace tav
