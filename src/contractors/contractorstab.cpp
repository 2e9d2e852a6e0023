#include "contractorstab.h"

#include "ui_contractorstab.h"

#include "asynctask.h"
#include "contractorqueries.h"
#include "contractorstore.h"
#include "dbgrid.h"
#include "firmlookup.h"
#include "handlers.h"
#include "messageservice.h"
#include "nip.h"
#include "polishformat.h"
#include "tdodajklienta.h"
#include "tsprzedaz.h"

namespace tav::contractors {

ContractorsTab::ContractorsTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ContractorsTab>()), connection_(connection) {
    ui_->setupUi(this);
    for (db::DataSet* ds : {&ZQuery3, &ZQuery6}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }
    ZQuery3.setSql(sql::kList);
    ZQuery6.setSql(sql::kTurnover);

    ui_->ECSwitch2->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch2->setOnColor(QColor(0xE0, 0, 0));
    edit_ = std::make_unique<ui::EditPattern>(flags, ZQuery3, *ui_->ECSwitch2);
    for (QWidget* field : {ui_->Edit3, ui_->Edit4, ui_->Edit5, ui_->Edit6, ui_->Edit7, ui_->Edit8, ui_->Edit9,
                           ui_->Edit10, ui_->Edit11, ui_->Edit12})
        edit_->addField(field);
    edit_->addEditControl(ui_->Button8);
    ui_->Edit7->setValidator(new nip::Validator(ui_->Edit7));

    setupGrid();
    ui_->DBText1->setDataSource(&ZQuery6, "Wartosc");

    connect(&ZQuery3, &db::DataSet::dataChange, this,
            [this] { ui::guarded([this] { DataSource3DataChange(); }); });
    connect(ui_->EdKontrSearch, &QLineEdit::textChanged, this,
            ui::handler(this, &ContractorsTab::EdKontrSearchChange));
    connect(ui_->Button4, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button4Click));
    connect(ui_->Button5, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button5Click));
    connect(ui_->Button6, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button6Click));
    connect(ui_->Button7, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button7Click));
    connect(ui_->Button8, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button8Click));
    connect(ui_->Button9, &QPushButton::clicked, this, ui::handler(this, &ContractorsTab::Button9Click));
}

ContractorsTab::~ContractorsTab() = default;

void ContractorsTab::setupGrid() {
    using ui::GridColumn;
    auto column = [](QString title, std::string field, int width, QColor color,
                     Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
        GridColumn c(std::move(title), std::move(field), width, alignment);
        c.color = color;
        return c;
    };
    const QColor white(Qt::white);
    ui_->DBGrid3->setDataSet(&ZQuery3);
    ui_->DBGrid3->setColumns({
        column("ID", "id", 29, QColor(0xC0, 0xDC, 0xC0)),
        column("Nazwa", "nazwa", 294, QColor(0xFF, 0xFF, 0x98)),
        column("e-mail", "e-mail", 127, white),
        column("Kontakt", "kontakt", 98, QColor(0xE7, 0xE7, 0xE7), Qt::AlignRight | Qt::AlignVCenter),
        column("Osoba", "osoba", 118, white),
        column("Adres", "adres", 147, QColor(0xBE, 0xFF, 0xCB)),
        column("Miasto", "miasto", 98, QColor(0xFF, 0xDA, 0xDA)),
        column("Kod Poczt.", "kod", 78, white),
        column("NIP", "NIP", 108, QColor(0xFF, 0xDD, 0xFF)),
    });
    ui_->DBGrid3->setTitleColors(QColor(0x00, 0x00, 0x80), Qt::white, true);
}

void ContractorsTab::openQueries() { ZQuery3.open(); }

void ContractorsTab::DataSource3DataChange() {
    UpdateDBGrid3Filter();
    UpdateKontrahenci();
    if (ZQuery3.active() && !ZQuery3.isEmpty() && !ZQuery3.fieldByName("id").IsNull() && ZQuery6.active()) {
        // No row means no sales at all, which is a turnover of zero.
        const bool none = ZQuery6.isEmpty() || ZQuery6.fieldByName("Wartosc").IsNull();
        ui_->DBText1->setText(fmt::money(none ? 0.0 : ZQuery6.fieldByName("Wartosc").AsFloat()));
    }
}

void ContractorsTab::UpdateDBGrid3Filter() {
    ZQuery6.close();
    if (!ZQuery3.active() || ZQuery3.isEmpty())
        return;
    ZQuery6.setSql(sql::kTurnover);
    ZQuery6.clearParams();
    ZQuery6.setParam(QStringLiteral("IdKontr"), ZQuery3.fieldByName("id").AsInteger());
    ZQuery6.open();
}

void ContractorsTab::UpdateKontrahenci() {
    edit_->setEditMode(false);
    const std::pair<QLineEdit*, const char*> fields[] = {
        {ui_->Edit3, "nazwa"}, {ui_->Edit4, "adres"},    {ui_->Edit5, "kod"},     {ui_->Edit6, "miasto"},
        {ui_->Edit7, "NIP"},   {ui_->Edit8, "skrot"},    {ui_->Edit9, "kontakt"}, {ui_->Edit10, "e-mail"},
        {ui_->Edit11, "osoba"}, {ui_->Edit12, "www"},
    };
    for (const auto& [edit, field] : fields)
        edit->setText(ui::currentFieldText(&ZQuery3, field));
    ui_->Memo3->setPlainText(ui::currentFieldText(&ZQuery3, "uwagi"));
}

void ContractorsTab::EdKontrSearchChange() {
    searchContractors(ZQuery3, ui_->EdKontrSearch->text());
}

void ContractorsTab::Button8Click() {
    QString nip = ui_->Edit7->text();
    if (!nip::confirmForStorage(nip)) {
        ui_->Edit7->setFocus();
        return;
    }
    ui_->Edit7->setText(nip);
    const QString id = ZQuery3.fieldByName("id").AsString();
    edit_->save(sql::kUpdate, {
                             {QStringLiteral("nazwa"), ui_->Edit3->text()},
                             {QStringLiteral("adres"), ui_->Edit4->text()},
                             {QStringLiteral("kod"), ui_->Edit5->text()},
                             {QStringLiteral("miasto"), ui_->Edit6->text()},
                             {QStringLiteral("NIP"), nip},
                             {QStringLiteral("kontakt"), ui_->Edit9->text()},
                             {QStringLiteral("email"), ui_->Edit10->text()},
                             {QStringLiteral("osoba"), ui_->Edit11->text()},
                             {QStringLiteral("www"), ui_->Edit12->text()},
                             {QStringLiteral("skrot"), ui_->Edit8->text()},
                             {QStringLiteral("IdKontr"), id},
                         });
}

void ContractorsTab::Button4Click() {
    // The note is saved in or out of edit mode; the refresh that follows
    // reloads the fields, so unsaved contractor edits go with it.
    const QString id = ZQuery3.fieldByName("id").AsString();
    edit_->save(sql::kUpdateNote, {
                                 {QStringLiteral("uwagi"), ui_->Memo3->toPlainText()},
                                 {QStringLiteral("IdKontr"), id},
                             });
}

void ContractorsTab::Button5Click() {
    ui::showModal(window(), DodajKlienta, connection_);
    OdswiezZQuery3();
    ZQuery3.last();
}

void ContractorsTab::Button6Click() {
    const qint64 id = ZQuery3.fieldByName("id").AsInteger();
    const QString nazwa = ZQuery3.fieldByName("nazwa").AsString();
    const db::ResultSet count = connection_.query(sql::kCountDocuments.toStdString(), {{QStringLiteral("zmiennaid"), id}});
    const auto refuse = [&] {
        messages().message(QStringLiteral("Nie można skasować kontrahenta:\r\n") + nazwa +
                           QStringLiteral("\r\nKontrahent posiada dok. sprzedaży."));
    };
    if (count.integer(0, "liczba") > 0) {
        refuse();
        return;
    }
    if (messages().question(QStringLiteral("Czy na pewno chcesz usunąć kontrahenta\r\n") + nazwa + QStringLiteral("?")) ==
        Answer::Yes) {
        try {
            // Counted again with the delete: a document may have been added
            // for this buyer on another workstation while the question was open.
            if (contractors::deleteContractor(connection_, id) == contractors::DeleteOutcome::HasDocuments)
                refuse();
        } catch (const db::DbError& e) {
            messages().message(QStringLiteral("Błąd podczas usuwania rekordu: ") + QString::fromUtf8(e.what()));
        }
    } else {
        messages().message(QStringLiteral("Operacja anulowana."));
    }
    OdswiezZQuery3();
}

void ContractorsTab::Button7Click() {
    ui::showModal(window(), FormSprzedaz, connection_, ZQuery3.fieldByName("id").AsInteger(),
                  ZQuery3.fieldByName("nazwa").AsString(), ui_->DBText1->text());
}

void ContractorsTab::Button9Click() {
    if (!ZQuery3.active() || ZQuery3.isEmpty())
        return;
    const QString nip = nip::normalize(ZQuery3.fieldByName("NIP").AsString().trimmed());
    if (nip.isEmpty()) {
        messages().message(QStringLiteral("Kontrahent nie ma NIP-u, więc nie ma go w wykazie podatników VAT."));
        return;
    }
    if (!nip::isValid(nip)) {
        messages().error(
            QStringLiteral("NIP %1 jest niepoprawny – popraw go przed sprawdzeniem statusu VAT.").arg(nip));
        return;
    }
    TWykazVatClient client;
    TWynikWykazu answer;
    const bool ok = ui::runBusy(
        window(), QStringLiteral("Trwa sprawdzanie statusu VAT…"), [&](ui::Progress& p) {
            client.Stop = p.token();
            const bool answered = client.Sprawdz(nip, answer);
            p.throwIfStopped();
            return answered;
        });
    if (!ok) {
        messages().errorWithDetails(failureSentence(QStringLiteral("Nie udało się sprawdzić statusu VAT"),
                                                    client.Powod),
                                    client.Szczegoly);
        return;
    }
    messages().message(vatCheckReport(nip, answer));
}

void ContractorsTab::TabSheet2Show() {
    // Clearing the search restores the full list through its change handler.
    ui_->EdKontrSearch->clear();
    ZQuery3.close();
    ZQuery3.open();
    edit_->reset();
}

} // namespace tav::contractors
