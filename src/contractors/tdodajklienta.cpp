/*
 * Collects a contractor's details in a dialog, can fill them in by NIP and inserts the contractor
 * once. The country decides which identifiers count: polishBuyer is asked when fields are enabled
 * and again on saving, where the fields of the other case are ignored. Button1Click validates the
 * NIP, runs the lookup and fills the fields; Button2Click checks, inserts, sets stored_ and
 * closes, handing the result to afterSave_. An opener can pass that result to
 * locateSavedContractor to move its list to the new row.
 */
#include "tdodajklienta.h"

#include "ui_tdodajklienta.h"

#include "asynctask.h"
#include "contractorstore.h"
#include "dialogs.h"
#include "firmlookup.h"
#include "global.h"
#include "handlers.h"
#include "messageservice.h"
#include "nip.h"

#include <QApplication>
#include <QFocusEvent>

namespace tav {

TDodajKlienta* DodajKlienta = nullptr;

TDodajKlienta::TDodajKlienta(QWidget* owner, db::Connection& connection)
    : TDodajKlienta(owner, connection, {}) {}

TDodajKlienta::TDodajKlienta(QWidget* owner, db::Connection& connection,
                             std::function<void(const Saved&)> afterSave)
    : QDialog(owner), ui_(std::make_unique<Ui::TDodajKlienta>()), connection_(connection),
      afterSave_(std::move(afterSave)) {
    ui_->setupUi(this);
    setFixedSize(748, 680);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    ui::centreOnScreen(this);

    // The field is the validator's parent and deletes it.
    ui_->EdNIP->setValidator(new nip::Validator(ui_->EdNIP));
    ui_->EdNazwa->installEventFilter(this);

    connect(ui_->CheckBox1, &QCheckBox::toggled, this,
            ui::handler(this, &TDodajKlienta::CheckBox1Change));
    connect(ui_->EdKraj, &QLineEdit::textChanged, this,
            ui::handler(this, &TDodajKlienta::EdKrajChange));
    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button2Click));
    connect(ui_->Button3, &QPushButton::clicked, this,
            ui::handler(this, &TDodajKlienta::Button3Click));
}

// Defined here, where Ui::TDodajKlienta is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
TDodajKlienta::~TDodajKlienta() = default;

void TDodajKlienta::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

bool TDodajKlienta::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->EdNazwa && event->type() == QEvent::FocusOut && isVisible()) {
        // Losing the focus to a message box or another application is not
        // leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Nor is going to "Anuluj": cancelling never asks for a name.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            QApplication::focusWidget() != ui_->Button3)
            ui::guarded([this] { EdNazwaExit(); });
    }
    return QDialog::eventFilter(watched, event);
}

void TDodajKlienta::FormShow() {
    // The VAT register needs no key, so the lookup works without one; the
    // tooltip says which source will be asked.
    ui_->Button1->setEnabled(contractors::lookupAvailable(settings().PBFApiKey));
    ui_->Button1->setToolTip(contractors::lookupToolTip(settings().PBFApiKey));
    // A new contractor usually starts from the NIP, which can fill the rest.
    ui_->EdNIP->setFocus(Qt::OtherFocusReason);
    // textChanged was connected after setupUi and has not reported the starting country, so the
    // fields are set by hand here. This also recomputes Button1 with the country and the checkbox
    // taken into account.
    EdKrajChange();
}

bool TDodajKlienta::polishBuyer() const {
    const QString country = ui_->EdKraj->text().trimmed().toUpper();
    // An empty country counts as Polish, and Button2Click then stores "PL".
    return country.isEmpty() || country == QLatin1String("PL");
}

// The registry and the VAT register know Polish NIPs only; a buyer abroad is
// named by a VAT-EU number or a foreign tax id instead.
void TDodajKlienta::EdKrajChange() {
    const bool polish = polishBuyer();
    // CheckBox1Change applies the same conditions; a change to one has to be made in both, or the
    // button's state would depend on which control was used last.
    ui_->Button1->setEnabled(polish && !ui_->CheckBox1->isChecked() &&
                             contractors::lookupAvailable(settings().PBFApiKey));
    ui_->EdNIP->setEnabled(polish);
    ui_->EdNrVatUE->setEnabled(!polish);
    ui_->EdNrID->setEnabled(!polish);
}

void TDodajKlienta::CheckBox1Change() {
    if (ui_->CheckBox1->isChecked()) {
        // Cleared so that a NIP typed earlier is not saved with the box ticked; unticking does not
        // bring it back.
        ui_->EdNIP->clear();
        ui_->EdNIP->setReadOnly(true);
        ui_->Button1->setEnabled(false);
    } else {
        ui_->EdNIP->setReadOnly(false);
        ui_->Button1->setEnabled(polishBuyer() &&
                                 contractors::lookupAvailable(settings().PBFApiKey));
    }
}

void TDodajKlienta::EdNazwaExit() {
    if (ui_->EdNazwa->text().trimmed().isEmpty()) {
        messages().message(QStringLiteral("Wpisz nazwę!"));
        ui_->EdNazwa->setFocus();
    }
}

bool TDodajKlienta::CzyPoprawnyNIP(const QString& NIP) {
    return nip::isValid(NIP);
}

void TDodajKlienta::Button1Click() {
    // The field may still hold an unfinished prefix such as "PL 679-3", which the validator lets
    // stand; normalize keeps the letters there and the check below refuses it.
    const QString nip = nip::normalize(ui_->EdNIP->text());
    if (!CzyPoprawnyNIP(nip)) {
        messages().error(QStringLiteral("Nieprawidłowy NIP."));
        return;
    }
    // The old source and status lines go first, so after a failed lookup they do not seem to
    // describe the present NIP.
    ui_->Label11->clear();
    ui_->Label12->clear();
    const QString apiKey = settings().PBFApiKey;
    const contractors::FirmLookup found =
        ui::runBusy(this, QStringLiteral("Trwa pobieranie danych firmy…"), [&](ui::Progress& p) {
            auto result = contractors::lookUpFirm(nip, apiKey, p.token());
            // lookUpFirm returns a stop as a failure; this throws instead, so the stop is not
            // shown as a lookup error below.
            p.throwIfStopped();
            return result;
        });
    if (found.source == contractors::FirmLookup::Source::None) {
        if (found.error)
            messages().errorWithDetails(found.message, found.details);
        else
            messages().message(found.message);
        return;
    }
    const std::pair<QLineEdit*, const std::optional<QString>&> fields[] = {
        {ui_->EdNIP, found.nip},
        {ui_->EdNazwa, found.nazwa},
        {ui_->EdAdres, found.adres},
        {ui_->EdKod, found.kod},
        {ui_->EdMiejscowosc, found.miejscowosc},
        {ui_->EdTelefon, found.telefon},
        {ui_->Edemail, found.email},
        {ui_->Edwww, found.www},
    };
    // A value that is present but empty clears its field; a missing one leaves the typed text.
    for (const auto& [edit, value] : fields)
        if (value)
            edit->setText(*value);
    ui_->Label11->setText(found.sourceLine);
    ui_->Label12->setText(found.statusLine);
}

bool TDodajKlienta::CzyJestNip(const QString& ANIP) {
    return contractors::nipExists(connection_, ANIP);
}

void TDodajKlienta::Button2Click() {
    if (stored_) {
        accept();
        return;
    }
    const bool polish = polishBuyer();
    const QString country = ui_->EdKraj->text().trimmed().toUpper();
    // toUpper has already run, so letters above 'Z' are those outside A-Z: "DE" passes, "D1" fails
    // isLetter, and "ŁE" fails because Ł is U+0141.
    if (!polish && (country.size() != 2 || !country[0].isLetter() || !country[1].isLetter() ||
                    country[0].unicode() > 'Z' || country[1].unicode() > 'Z')) {
        messages().error(QStringLiteral("Kraj podaje się dwuliterowym kodem, np. PL, DE, CZ."));
        ui_->EdKraj->setFocus();
        return;
    }
    // A buyer abroad has no Polish NIP to check.
    Saved saved{std::nullopt, polish ? ui_->EdNIP->text() : QString(), ui_->EdNazwa->text()};
    // Works on the copy in saved, so the insert, the duplicate message and afterSave_ get the
    // normalised NIP, while the field keeps its own text.
    if (polish && !nip::confirmForStorage(saved.nip)) {
        ui_->EdNIP->setFocus();
        return;
    }
    saved.insertedId = contractors::insertContractor(
        connection_, {saved.nip, saved.nazwa, ui_->EdAdres->text(), ui_->EdKod->text(),
                      ui_->EdMiejscowosc->text(), ui_->Edemail->text(), ui_->EdOsoba->text(),
                      ui_->EdTelefon->text(), ui_->Edwww->text(), ui_->EdSkrot->text(),
                      ui_->EdUwagi->toPlainText(), polish ? QStringLiteral("PL") : country,
                      polish ? QString() : ui_->EdNrVatUE->text().trimmed(),
                      polish ? QString() : ui_->EdNrID->text().trimmed(),
                      ui_->CheckBoxJST->isChecked(), ui_->CheckBoxGV->isChecked()});
    // No id means the NIP is taken. stored_ stays false, so "Zapisz" runs all the checks and the
    // insert again.
    if (!saved.insertedId) {
        // What was typed stays, to be corrected or cancelled.
        messages().message(QStringLiteral("NIP: ") + saved.nip +
                           QStringLiteral(" już istnieje w bazie!"));
        ui_->EdNIP->setFocus();
        return;
    }
    // Once stored the dialog closes: a second "Zapisz" after a failed
    // follow-up would store the contractor again.
    stored_ = true;
    ui::closeAndTellOpener(this, QStringLiteral("Kontrahent został zapisany"), [&] {
        if (afterSave_)
            afterSave_(saved);
    });
}

bool locateSavedContractor(db::DataSet& list, const TDodajKlienta::Saved& saved,
                           const std::function<void()>& showAll) {
    const auto find = [&](std::string_view field, const QVariant& value) {
        if (list.locate(field, value))
            return true;
        showAll();
        return list.locate(field, value);
    };
    // A known id settles the matter: when it is not found even after showAll, the NIP is not tried
    // as a second choice.
    if (saved.insertedId)
        return find("id", *saved.insertedId);
    const QString nip = saved.nip.trimmed();
    // The check for an empty NIP comes first, so in that case showAll is not called and the
    // opener's search stays as it was.
    return !nip.isEmpty() && find("NIP", nip);
}

} // namespace tav
