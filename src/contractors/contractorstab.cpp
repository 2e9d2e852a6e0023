/*
 * Shows the contractor list, fills plain widgets from its current row and writes changes back to
 * tav_kontrahenci. ZQuery3 drives the tab: its dataChange signal runs DataSource3DataChange, which
 * reopens ZQuery6 for that row's turnover, ends edit mode and refills the fields. The contractor's
 * fields and the note are saved as separate row writes through edit_, while the VAT check updates
 * its two columns directly. Handlers that work on one contractor take its id from the current row
 * of ZQuery3, so the list position decides which record they touch.
 */
#include "contractorstab.h"

#include <QDateTime>

#include "ui_contractorstab.h"

#include "asynctask.h"
#include "contractorqueries.h"
#include "contractorstore.h"
#include "dbgrid.h"
#include "firmlookup.h"
#include "handlers.h"
#include "messageservice.h"
#include "money.h"
#include "nip.h"
#include "tdodajklienta.h"
#include "tsprzedaz.h"

namespace tav::contractors {

// The order matters: the data sets get their connection and SQL, then edit_ is built on ZQuery3,
// and only then is dataChange connected, because its handler reaches edit_ through
// UpdateKontrahenci. No data set is opened here; openQueries does that.
ContractorsTab::ContractorsTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ContractorsTab>()), connection_(connection) {
    ui_->setupUi(this);
    // The data sets are members and also Qt children of the tab. Members are destroyed before the
    // QWidget base deletes its children, so they have left the child list by then and are not
    // deleted twice.
    for (db::DataSet* ds : {&ZQuery3, &ZQuery6}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }
    ZQuery3.setSql(sql::kList);
    ZQuery6.setSql(sql::kTurnover);

    ui_->ECSwitch2->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch2->setOnColor(QColor(0xE0, 0, 0));
    edit_ = std::make_unique<ui::EditPattern>(flags, ZQuery3, *ui_->ECSwitch2);
    // Memo3 is left out on purpose: the note has its own save in Button4Click, which works outside
    // edit mode too. A new contractor field has to be added here, in UpdateKontrahenci and in
    // Button8Click.
    for (QWidget* field : std::initializer_list<QWidget*>{
             ui_->Edit3, ui_->Edit4, ui_->Edit5, ui_->Edit6, ui_->Edit7, ui_->Edit8, ui_->Edit9,
             ui_->Edit10, ui_->Edit11, ui_->Edit12, ui_->EdKraj, ui_->EdNrVatUE, ui_->EdNrID,
             ui_->CheckBoxJST, ui_->CheckBoxGV})
        edit_->addField(field);
    edit_->addEditControl(ui_->Button8);
    ui_->Edit7->setValidator(new nip::Validator(ui_->Edit7));

    setupGrid();
    ui_->DBText1->setDataSource(&ZQuery6, "Wartosc");

    connect(&ZQuery3, &db::DataSet::dataChange, this,
            [this] { ui::guarded([this] { DataSource3DataChange(); }); });
    // textChanged also fires when code changes the text, unlike textEdited; TabSheet2Show relies
    // on that when it clears the search.
    connect(ui_->EdKontrSearch, &QLineEdit::textChanged, this,
            ui::handler(this, &ContractorsTab::EdKontrSearchChange));
    connect(ui_->Button4, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button4Click));
    connect(ui_->Button5, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button5Click));
    connect(ui_->Button6, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button6Click));
    connect(ui_->Button7, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button7Click));
    connect(ui_->Button8, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button8Click));
    connect(ui_->Button9, &QPushButton::clicked, this,
            ui::handler(this, &ContractorsTab::Button9Click));
}

// Defined here because the header only forward-declares Ui::ContractorsTab, and the unique_ptr
// needs the complete type to delete it.
ContractorsTab::~ContractorsTab() = default;

void ContractorsTab::setupGrid() {
    using ui::colouredColumn;
    using ui::GridColumn;
    const QColor white(Qt::white);
    ui_->DBGrid3->setDataSet(&ZQuery3);
    // The second argument is the field name in the result. searchContractors swaps the SQL under
    // this grid, so kList and kSearch both have to return these fields.
    ui_->DBGrid3->setColumns({
        colouredColumn("ID", "id", 29, QColor(0xC0, 0xDC, 0xC0)),
        colouredColumn("Nazwa", "nazwa", 294, QColor(0xFF, 0xFF, 0x98)),
        colouredColumn("e-mail", "e-mail", 127, white),
        colouredColumn("Kontakt", "kontakt", 98, QColor(0xE7, 0xE7, 0xE7),
                       Qt::AlignRight | Qt::AlignVCenter),
        colouredColumn("Osoba", "osoba", 118, white),
        colouredColumn("Adres", "adres", 147, QColor(0xBE, 0xFF, 0xCB)),
        colouredColumn("Miasto", "miasto", 98, QColor(0xFF, 0xDA, 0xDA)),
        colouredColumn("Kod Poczt.", "kod", 78, white),
        colouredColumn("NIP", "NIP", 108, QColor(0xFF, 0xDD, 0xFF)),
    });
    ui_->DBGrid3->setTitleColors(QColor(0x00, 0x00, 0x80), Qt::white, true);
}

// ZQuery6 is not opened here, since it needs a contractor id; UpdateDBGrid3Filter opens it once
// there is a current row.
void ContractorsTab::openQueries() {
    ZQuery3.open();
}

// The turnover query has to be rerun first, because the text set at the end reads ZQuery6 for the
// new row.
void ContractorsTab::DataSource3DataChange() {
    UpdateDBGrid3Filter();
    UpdateKontrahenci();
    showLastVatCheck();
    if (ZQuery3.active() && !ZQuery3.isEmpty() && !ZQuery3.fieldByName("id").IsNull() &&
        ZQuery6.active()) {
        // No row means no sales at all, which is a turnover of zero.
        const bool none = ZQuery6.isEmpty() || ZQuery6.fieldByName("Wartosc").IsNull();
        // Replaces the text of the bound field with the amount as Money formats it, and
        // Button7Click later passes this same text on.
        ui_->DBText1->setText(
            none ? Money().text()
                 : Money::fromDecimal(ZQuery6.fieldByName("Wartosc").AsString().toStdString())
                       .text());
    }
}

void ContractorsTab::UpdateDBGrid3Filter() {
    // Closed before the empty check, so an empty list leaves ZQuery6 inactive and
    // DataSource3DataChange does not show the previous contractor's turnover as the current one.
    ZQuery6.close();
    if (!ZQuery3.active() || ZQuery3.isEmpty())
        return;
    ZQuery6.setSql(sql::kTurnover);
    ZQuery6.clearParams();
    ZQuery6.setParam(QStringLiteral("IdKontr"), ZQuery3.fieldByName("id").AsInteger());
    ZQuery6.open();
}

void ContractorsTab::UpdateKontrahenci() {
    // Edit mode ends before the fields are overwritten: what was typed belongs to the row shown
    // before and must not be saved to the new one.
    edit_->setEditMode(false);
    const std::pair<QLineEdit*, const char*> fields[] = {
        {ui_->Edit3, "nazwa"},   {ui_->Edit4, "adres"},   {ui_->Edit5, "kod"},
        {ui_->Edit6, "miasto"},  {ui_->Edit7, "NIP"},     {ui_->Edit8, "skrot"},
        {ui_->Edit9, "kontakt"}, {ui_->Edit10, "e-mail"}, {ui_->Edit11, "osoba"},
        {ui_->Edit12, "www"},
    };
    for (const auto& [edit, field] : fields)
        edit->setText(ui::currentFieldText(&ZQuery3, field));
    ui_->Memo3->setPlainText(ui::currentFieldText(&ZQuery3, "uwagi"));
    ui_->EdKraj->setText(ui::currentFieldText(&ZQuery3, "kraj"));
    ui_->EdNrVatUE->setText(ui::currentFieldText(&ZQuery3, "nr_vat_ue"));
    ui_->EdNrID->setText(ui::currentFieldText(&ZQuery3, "nr_id"));
    // Only the text "1" ticks the box; any other text, an empty one included, clears it.
    ui_->CheckBoxJST->setChecked(ui::currentFieldText(&ZQuery3, "jst") == QLatin1String("1"));
    ui_->CheckBoxGV->setChecked(ui::currentFieldText(&ZQuery3, "gv") == QLatin1String("1"));
}

// Runs on each change of the text, so every typed character reopens ZQuery3 with a new statement.
void ContractorsTab::EdKontrSearchChange() {
    searchContractors(ZQuery3, ui_->EdKontrSearch->text());
}

// Checks the country and the NIP first, then collects the form into one row write and hands it to
// edit_. A failed check puts the focus on the field at fault and returns before anything is
// written, with the typed values still in the form.
void ContractorsTab::Button8Click() {
    QString nip = ui_->Edit7->text();
    // " de " becomes "DE", and a blank field is stored as PL.
    QString country = ui_->EdKraj->text().trimmed().toUpper();
    if (country.isEmpty())
        country = QStringLiteral("PL");
    // The length is tested first, so the two index reads happen only on a two-character text. "D1"
    // and "POL" are both refused.
    if (country.size() != 2 || country[0] < u'A' || country[0] > u'Z' || country[1] < u'A' ||
        country[1] > u'Z') {
        messages().error(QStringLiteral("Kraj podaje się dwuliterowym kodem, np. PL, DE, CZ."));
        ui_->EdKraj->setFocus();
        return;
    }
    // A buyer abroad has no Polish NIP to check.
    if (country == QLatin1String("PL") && !nip::confirmForStorage(nip)) {
        ui_->Edit7->setFocus();
        return;
    }
    // Shows the NIP in the form that is about to be stored, so the field and the row agree.
    ui_->Edit7->setText(nip);
    const QString id = ZQuery3.fieldByName("id").AsString();
    db::RowWrite write{"tav_kontrahenci", "id", id};
    // Pairs the value loaded in the current row with the value from the form; the pair is what
    // lets RowWrite::changes tell whether a column was edited.
    auto column = [&](const char* name, const QString& caption, const QVariant& value) {
        write.add(name, caption, ZQuery3.fieldByName(name).value(), value);
    };
    // The order of these calls is relied on below: nazwa, adres, kod and miasto take indexes 0 to
    // 3, which makes NIP write.columns[4]. Inserting a column before NIP would move the duplicate
    // check to another field.
    column("nazwa", QStringLiteral("Nazwa"), ui_->Edit3->text());
    column("adres", QStringLiteral("Adres"), ui_->Edit4->text());
    column("kod", QStringLiteral("Kod"), ui_->Edit5->text());
    column("miasto", QStringLiteral("Miasto"), ui_->Edit6->text());
    column("NIP", QStringLiteral("NIP"), nip);
    column("kontakt", QStringLiteral("Kontakt"), ui_->Edit9->text());
    column("e-mail", QStringLiteral("E-mail"), ui_->Edit10->text());
    column("osoba", QStringLiteral("Osoba"), ui_->Edit11->text());
    column("www", QStringLiteral("WWW"), ui_->Edit12->text());
    column("skrot", QStringLiteral("Skrót"), ui_->Edit8->text());
    column("kraj", QStringLiteral("Kraj"), country);
    column("nr_vat_ue", QStringLiteral("Numer VAT UE"), ui_->EdNrVatUE->text().trimmed());
    column("nr_id", QStringLiteral("Numer podatkowy"), ui_->EdNrID->text().trimmed());
    // Passed as 0 or 1, matching the "1" that UpdateKontrahenci looks for.
    column("jst", QStringLiteral("JST"), int(ui_->CheckBoxJST->isChecked()));
    column("gv", QStringLiteral("Grupa VAT"), int(ui_->CheckBoxGV->isChecked()));
    // A NIP given by this edit is checked and stored under the lock adding
    // takes, so no other desk can store it in between.
    if (db::RowWrite::changes(write.columns[4]))
        write.hold = [nip, id = ZQuery3.fieldByName("id").AsInteger()](db::Connection& c) {
            // Returns the lock itself, so the NIP stays reserved for as long as the result is
            // kept; dropping it before the row is written would open the gap again. The NIP and id
            // are captured by value, so the lambda does not depend on this handler's locals.
            return claimNip(c, nip, id);
        };
    edit_->save(write);
}

void ContractorsTab::Button4Click() {
    // The note is saved in or out of edit mode; the refresh that follows
    // reloads the fields, so unsaved contractor edits go with it.
    const QString id = ZQuery3.fieldByName("id").AsString();
    // Holds the one column uwagi, so saving the note cannot write half-edited contractor fields.
    db::RowWrite write{"tav_kontrahenci", "id", id};
    write.add("uwagi", QStringLiteral("Uwagi"), ZQuery3.fieldByName("uwagi").value(),
              ui_->Memo3->toPlainText());
    edit_->save(write);
}

void ContractorsTab::Button5Click() {
    ui::showModal(window(), DodajKlienta, connection_);
    OdswiezZQuery3();
    // The full list puts a new contractor last, so this selects it. The dialog's result is not
    // looked at: the reload and the jump to the end follow a cancelled dialog too.
    ZQuery3.last();
}

// Counts the documents twice: here, to refuse before asking a pointless question, and again inside
// deleteContractor, whose locked count is the one that decides.
void ContractorsTab::Button6Click() {
    // The id and name are copied before the question opens, so the contractor named in it is the
    // one deleted.
    const qint64 id = ZQuery3.fieldByName("id").AsInteger();
    const QString nazwa = ZQuery3.fieldByName("nazwa").AsString();
    const db::ResultSet count =
        connection_.query(sql::kCountDocuments.toStdString(), {{QStringLiteral("zmiennaid"), id}});
    // Shared by the early count and by the HasDocuments outcome, so both refusals read the same.
    const auto refuse = [&] {
        messages().message(QStringLiteral("Nie można skasować kontrahenta:\r\n") + nazwa +
                           QStringLiteral("\r\nKontrahent posiada dok. sprzedaży."));
    };
    if (count.integer(0, "liczba") > 0) {
        refuse();
        return;
    }
    if (messages().questionNoByDefault(
            QStringLiteral("Czy na pewno chcesz usunąć kontrahenta\r\n") + nazwa +
            QStringLiteral("?")) == Answer::Yes) {
        try {
            // Counted again with the delete: a document may have been added
            // for this buyer on another workstation while the question was open.
            if (contractors::deleteContractor(connection_, id) ==
                contractors::DeleteOutcome::HasDocuments)
                refuse();
        } catch (const db::DbError& e) {
            messages().message(QStringLiteral("Błąd podczas usuwania rekordu: ") +
                               QString::fromUtf8(e.what()));
        }
    } else {
        messages().message(QStringLiteral("Operacja anulowana."));
    }
    // Reached after a delete, a late refusal, a database error reported above and a cancelled
    // question; only the early refusal returns without reloading.
    OdswiezZQuery3();
}

void ContractorsTab::Button7Click() {
    // The turnover is handed over as the text already on screen, not queried again.
    ui::showModal(window(), FormSprzedaz, connection_, ZQuery3.fieldByName("id").AsInteger(),
                  ZQuery3.fieldByName("nazwa").AsString(), ui_->DBText1->text());
}

// The proof of the last VAT-register check stays with the contractor: the
// request id the register gave and when it was asked.
void ContractorsTab::showLastVatCheck() {
    QString text = QStringLiteral("Sprawdza status VAT kontrahenta w wykazie podatników VAT.");
    // hasField is asked before fieldByName, so a result without the wykaz_id column, or a
    // contractor never checked, leaves just the first sentence.
    if (ZQuery3.active() && !ZQuery3.isEmpty() && ZQuery3.hasField("wykaz_id") &&
        !ZQuery3.fieldByName("wykaz_id").IsNull())
        text += QStringLiteral("\nOstatnie sprawdzenie: %1, identyfikator zapytania: %2")
                    .arg(ZQuery3.fieldByName("wykaz_data").AsString(),
                         ZQuery3.fieldByName("wykaz_id").AsString());
    ui_->Button9->setToolTip(text);
}

// Checks the NIP stored in the current row, not the text in Edit7, so an unsaved change of NIP
// plays no part. An empty or invalid NIP ends here without a request.
void ContractorsTab::Button9Click() {
    if (!ZQuery3.active() || ZQuery3.isEmpty())
        return;
    const QString nip = nip::normalize(ZQuery3.fieldByName("NIP").AsString().trimmed());
    if (nip.isEmpty()) {
        messages().message(
            QStringLiteral("Kontrahent nie ma NIP-u, więc nie ma go w wykazie podatników VAT."));
        return;
    }
    if (!nip::isValid(nip)) {
        messages().error(
            QStringLiteral("NIP %1 jest niepoprawny – popraw go przed sprawdzeniem statusu VAT.")
                .arg(nip));
        return;
    }
    TWynikWykazu answer;
    try {
        answer = ui::runBusy(window(), QStringLiteral("Trwa sprawdzanie statusu VAT…"),
                             [&](ui::Progress& p) {
                                 TWykazVatClient client;
                                 // Gives the client the progress window's stop token, so that
                                 // "Przerwij" can reach a request already running.
                                 client.Stop = p.token();
                                 try {
                                     TWynikWykazu found = client.Sprawdz(nip);
                                     // An answer that arrives after the user has stopped is
                                     // dropped here, before it could be recorded as a check.
                                     p.throwIfStopped();
                                     return found;
                                 } catch (const LookupFailure&) {
                                     // "Przerwij" ends without a box, a failure does not.
                                     p.throwIfStopped();
                                     throw;
                                 }
                             });
    } catch (const LookupFailure& failure) {
        messages().errorWithDetails(
            failureSentence(QStringLiteral("Nie udało się sprawdzić statusu VAT"),
                            failure.reason()),
            failure.details());
        return;
    }
    // Reached only with an answer. A NIP missing from the register counts as one too, so its
    // request id is stored as proof just the same.
    const qint64 id = ZQuery3.fieldByName("id").AsInteger();
    connection_.execute(
        "UPDATE tav_kontrahenci SET wykaz_id = :r, wykaz_data = NOW() WHERE id = :id",
        {{QStringLiteral("r"), answer.RequestId}, {QStringLiteral("id"), id}});
    // The list is not reopened: that could drop an edit in progress.
    ui_->Button9->setToolTip(
        QStringLiteral("Sprawdza status VAT kontrahenta w wykazie podatników VAT.\nOstatnie "
                       "sprawdzenie: %1, identyfikator zapytania: %2")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                 answer.RequestId));
    messages().message(vatCheckReport(nip, answer));
}

void ContractorsTab::TabSheet2Show() {
    // Clearing the search restores the full list through its change handler.
    ui_->EdKontrSearch->clear();
    // Clearing a search box that is already empty emits no signal, so the list is reopened
    // explicitly to pick up rows changed elsewhere.
    ZQuery3.close();
    ZQuery3.open();
    edit_->reset();
}

} // namespace tav::contractors
