#include "tdodajklienta.h"

#include "ui_tdodajklienta.h"

#include "bazafirmapiclient.h"
#include "contractorstore.h"
#include "global.h"
#include "handlers.h"
#include "messageservice.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScreen>

#include <array>

namespace tav {

TDodajKlienta* DodajKlienta = nullptr;

namespace {

// The lookup blocks the window until the registry answers; the cursor says so.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

TDodajKlienta::TDodajKlienta(QWidget* owner, db::Connection& connection)
    : TDodajKlienta(owner, connection, {}) {}

TDodajKlienta::TDodajKlienta(QWidget* owner, db::Connection& connection,
                             std::function<void(const Saved&)> afterSave)
    : QDialog(owner), ui_(std::make_unique<Ui::TDodajKlienta>()), connection_(connection),
      afterSave_(std::move(afterSave)) {
    ui_->setupUi(this);
    setFixedSize(748, 575);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());

    ui_->EdNIP->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->EdNIP));
    ui_->EdNazwa->installEventFilter(this);

    connect(ui_->CheckBox1, &QCheckBox::toggled, this,
            ui::handler(this, &TDodajKlienta::CheckBox1Change));
    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button2Click));
    connect(ui_->Button3, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button3Click));
}

TDodajKlienta::~TDodajKlienta() = default;

void TDodajKlienta::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        ui::guarded([this] { FormShow(); });
}

bool TDodajKlienta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->EdNazwa && event->type() == QEvent::FocusOut && isVisible()) {
        // Losing the focus to a message box or another application is not
        // leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            ui::guarded([this] { EdNazwaExit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TDodajKlienta::FormShow() {
    ui_->Button1->setEnabled(PBFApiKey.size() == 32);
}

void TDodajKlienta::CheckBox1Change() {
    if (ui_->CheckBox1->isChecked()) {
        ui_->EdNIP->clear();
        ui_->EdNIP->setReadOnly(true);
        ui_->Button1->setEnabled(false);
    } else {
        ui_->EdNIP->setReadOnly(false);
        ui_->Button1->setEnabled(true);
    }
}

void TDodajKlienta::EdNazwaExit() {
    if (ui_->EdNazwa->text().trimmed().isEmpty()) {
        messages().message(QStringLiteral("Wpisz nazwę!"));
        ui_->EdNazwa->setFocus();
    }
}

bool TDodajKlienta::CzyPoprawnyNIP(const QString& NIP) {
    static constexpr std::array<int, 9> Wagi = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (NIP.size() != 10)
        return false;
    for (QChar c : NIP)
        if (c < u'0' || c > u'9')
            return false;
    int suma = 0;
    for (size_t i = 0; i < Wagi.size(); ++i)
        suma += Wagi[i] * (NIP[qsizetype(i)].unicode() - u'0');
    const int kontrolna = suma % 11;
    return kontrolna != 10 && NIP[9].unicode() - u'0' == kontrolna;
}

void TDodajKlienta::Button1Click() {
    const QString nip = ui_->EdNIP->text();
    if (!CzyPoprawnyNIP(nip)) {
        messages().error(QStringLiteral("Nieprawidłowy NIP."));
        return;
    }
    TBazaFirmApiClient client(PBFApiKey);
    TFirmaZBazy firma;
    bool ok = false;
    {
        WaitCursor wait;
        ok = client.PobierzDane(nip, firma);
    }
    if (!ok) {
        messages().message(QStringLiteral("Błąd: ") + client.OstatniBlad);
        return;
    }
    const nlohmann::json& data = *firma.JSON;
    ui_->EdNazwa->setText(GetJsonStrSafe(data, "data.nazwa"));
    ui_->EdAdres->setText(GetJsonStrSafe(data, "data.adres"));
    ui_->EdKod->setText(GetJsonStrSafe(data, "data.kod_pocztowy"));
    ui_->EdMiejscowosc->setText(GetJsonStrSafe(data, "data.miejscowosc"));
    ui_->EdTelefon->setText(GetJsonStrSafe(data, "data.telefon"));
    ui_->Edemail->setText(GetJsonStrSafe(data, "data.email"));
    ui_->Edwww->setText(GetJsonStrSafe(data, "data.www"));
}

bool TDodajKlienta::CzyJestNip(const QString& ANIP) {
    return contractors::nipExists(connection_, ANIP);
}

void TDodajKlienta::Button2Click() {
    if (stored_) {
        accept();
        return;
    }
    Saved saved{std::nullopt, ui_->EdNIP->text(), ui_->EdNazwa->text()};
    saved.insertedId = contractors::insertContractor(
        connection_, {saved.nip, saved.nazwa, ui_->EdAdres->text(), ui_->EdKod->text(),
                      ui_->EdMiejscowosc->text(), ui_->Edemail->text(), ui_->EdOsoba->text(),
                      ui_->EdTelefon->text(), ui_->Edwww->text(), ui_->EdSkrot->text(),
                      ui_->EdUwagi->toPlainText()});
    stored_ = saved.insertedId.has_value();
    if (!saved.insertedId)
        messages().message(QStringLiteral("NIP: ") + saved.nip +
                           QStringLiteral(" już istnieje w bazie!"));
    // Stored or refused, the dialog closes: a second "Zapisz" after a failed
    // follow-up would store the contractor again.
    accept();
    if (!afterSave_)
        return;
    try {
        afterSave_(saved);
    } catch (const std::exception& e) {
        if (!saved.insertedId)
            throw;
        messages().error(QStringLiteral("Kontrahent został zapisany, ale nie udało się go "
                                        "pokazać na liście: ") +
                         QString::fromUtf8(e.what()));
    }
}

} // namespace tav
