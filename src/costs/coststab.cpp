/*
 * Runs the costs tab around ZQuery5, whose current row feeds the grid, the memo and the edit
 * fields. Row moves and reloads raise rowChanged_, and the next data change refills the fields and
 * reads the year's total again. Saving takes two paths: Button13Click sends the fields through the
 * edit pattern, while the description is posted from the memo through the data set. OdswiezZQuery5
 * joins them after a dialog, posting the memo before it reloads.
 */
#include "coststab.h"

#include "tksefzakupy.h"

#include "ui_coststab.h"

#include "costqueries.h"
#include "dbgrid.h"
#include "handlers.h"
#include "messageservice.h"
#include "money.h"
#include "rowconflict.h"
#include "tform10.h"
#include "tform11.h"

#include <optional>

namespace tav::costs {

CostsTab::CostsTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::CostsTab>()), connection_(connection) {
    ui_->setupUi(this);
    // The data sets are members as well as children. Members are destroyed before the QObject base
    // deletes its children, so neither is deleted twice.
    for (db::DataSet* ds : {&ZQuery5, &ZQWork2}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }
    // Of the joined list, only opis is declared for writing through the data set; the other
    // editable columns go through the RowWrite built in Button13Click.
    ZQuery5.setSql(sql::kList);
    ZQuery5.setRowWrite("tav_koszty", "id", {{"opis", QStringLiteral("Opis")}});
    // The list is the edit pattern's, which reloads it when its row is gone.
    ui::askOnRowConflict(ZQuery5);
    ZQWork2.setSql(sql::kYearTotal);

    ui_->ECSwitch4->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch4->setOnColor(QColor(0xE8, 0, 0));
    edit_ = std::make_unique<ui::EditPattern>(flags, ZQuery5, *ui_->ECSwitch4);
    // DBMemo2 is left out on purpose: the description is saved on its own path and is not one of
    // the pattern's fields.
    for (QWidget* field : std::initializer_list<QWidget*>{ui_->DateEdit4, ui_->Edit18, ui_->Edit19,
                                                          ui_->FloatSpinEditEx3})
        edit_->addField(field);
    edit_->addEditControl(ui_->Button13);
    ui_->FloatSpinEditEx3->setDecimals(2);

    setupGrid();
    ui_->DBMemo2->setDataSource(&ZQuery5, "opis");
    ui_->DBText13->setDataSource(&ZQWork2, "suma");

    connect(&ZQuery5, &db::DataSet::rowsReset, this, [this] { rowChanged_ = true; });
    connect(&ZQuery5, &db::DataSet::cursorMoved, this, [this] { rowChanged_ = true; });
    connect(&ZQuery5, &db::DataSet::dataChange, this,
            [this] { ui::guarded([this] { DataSource5DataChange(); }); });
    connect(ui_->Button11, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::Button11Click));
    connect(ui_->Button12, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::Button12Click));
    connect(ui_->Button13, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::Button13Click));
    connect(ui_->Button14, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::Button14Click));
    connect(ui_->Button15, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::Button15Click));
    connect(ui_->ButtonKsef, &QPushButton::clicked, this,
            ui::handler(this, &CostsTab::ButtonKsefClick));
}

CostsTab::~CostsTab() = default;

void CostsTab::setupGrid() {
    using ui::colouredColumn;
    using ui::GridColumn;
    const auto centre = Qt::AlignCenter;
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    // The grid shows data_zak, text the query has already formatted, while fillFields reads the
    // real date from data_zakupu.
    ui_->DBGrid5->setDataSet(&ZQuery5);
    ui_->DBGrid5->setColumns({
        colouredColumn("ID", "id", 59, QColor(0xC0, 0xDC, 0xC0)),
        colouredColumn("Data zak.", "data_zak", 80, QColor(0xFF, 0xFF, 0xB7), centre),
        colouredColumn("Nr. dokumentu", "nr_dok", 88, QColor(0xC7, 0xFF, 0xCB), centre),
        colouredColumn("Nazwa", "nazwa", 235, QColor(0xD5, 0xEA, 0xFF)),
        colouredColumn("Koszt", "cena", 80, QColor(0xFF, 0xE0, 0x91), left, 2),
        colouredColumn("Nazwa kontrahenta", "kon_nazwa", 372, QColor(0xFF, 0xFF, 0xB1)),
    });
    ui_->DBGrid5->setTitleColors(QColor(0x00, 0x00, 0x80), Qt::white, true);
}

void CostsTab::openQueries() {
    ZQuery5.open();
}

void CostsTab::DataSource5DataChange() {
    // The memo writing the description into its field is a data change too;
    // refilling the fields then would throw away what is being edited there.
    if (rowChanged_) {
        rowChanged_ = false;
        fillFields();
    }
    // Closing first forces a fresh read, so the total follows saves, additions and deletions. This
    // runs on row moves too.
    ZQWork2.close();
    ZQWork2.open();
    // No cost in the year leaves the label empty.
    ui_->DBText13->setText(
        ZQWork2.isEmpty() || ZQWork2.fieldByName("suma").IsNull()
            ? QString()
            : Money::fromDecimal(ZQWork2.fieldByName("suma").AsString().toStdString()).text());
}

void CostsTab::fillFields() {
    // With no current row, as after deleting the last cost, the fields are emptied so that they do
    // not keep showing a cost that is gone.
    if (!hasCurrentCost()) {
        ui_->DateEdit4->setDate({});
        ui_->Edit18->clear();
        ui_->Edit19->clear();
        ui_->FloatSpinEditEx3->setValue(0);
        return;
    }
    ui_->DateEdit4->setDate(ZQuery5.fieldByName("data_zakupu").AsDate());
    ui_->Edit18->setText(ZQuery5.fieldByName("nr_dok").AsString());
    ui_->Edit19->setText(ZQuery5.fieldByName("nazwa").AsString());
    const db::Field cena = ZQuery5.fieldByName("cena");
    ui_->FloatSpinEditEx3->setValue(cena.IsNull() ? 0.0 : cena.AsFloat());
}

void CostsTab::postDescription() {
    if (!hasCurrentCost())
        return;
    // The memo's text reaches the field first; post() then runs only if the row is in the edit
    // state, so a row without a pending edit sends nothing.
    ui_->DBMemo2->writeToField();
    if (ZQuery5.state() == db::DataSet::State::Edit)
        ZQuery5.post();
}

void CostsTab::OdswiezZQuery5() {
    postDescription();
    edit_->refresh();
}

void CostsTab::Button13Click() {
    if (!hasCurrentCost())
        return;
    const qint64 id = ZQuery5.fieldByName("id").AsInteger();
    const QDate data = ui_->DateEdit4->date();
    // A cleared date is invalid and is refused here, before a write is built, so nothing is saved
    // in part.
    if (!data.isValid()) {
        messages().message(QStringLiteral("Wpisz poprawną datę!"));
        ui_->DateEdit4->lineEdit()->setFocus();
        return;
    }
    db::RowWrite write{"tav_koszty", "id", id};
    // Each name must be both a field of ZQuery5 and a column of tav_koszty, as it serves to read
    // the old value and to write the new one. The decimal flag marks cena, whose value travels as
    // text: 12.5 becomes "12.50".
    auto column = [&](const char* name, const QString& caption, const QVariant& value,
                      bool decimal = false) {
        // Hands over the value the list loaded together with the one now in the field, so the
        // write knows where each column started from.
        write.add(name, caption, ZQuery5.fieldByName(name).value(), value, decimal);
    };
    column("data_zakupu", QStringLiteral("Data zakupu"), data);
    column("nr_dok", QStringLiteral("Nr dokumentu"), ui_->Edit18->text());
    column("nazwa", QStringLiteral("Nazwa"), ui_->Edit19->text());
    // Decimal text: the column keeps grosze exactly.
    column("cena", QStringLiteral("Kwota"), QString::number(ui_->FloatSpinEditEx3->value(), 'f', 2),
           true);
    // The description is not among the columns above; the callback lets the edit pattern have it
    // posted as well.
    edit_->save(write, [this] { postDescription(); });
}

void CostsTab::Button12Click() {
    ui_->DBMemo2->postToDataSet();
}

void CostsTab::Button11Click() {
    if (!hasCurrentCost())
        return;
    ui::showModal(window(), Form10, connection_, ZQuery5.fieldByName("id").AsInteger());
    // The supplier's name comes from the join, so a change shows only after a reload.
    OdswiezZQuery5();
}

void CostsTab::Button14Click() {
    // Stays empty when the dialog is left without saving, and then the list is reloaded but no row
    // is looked for.
    std::optional<qint64> added;
    ui::showModal(window(), Form11, connection_,
                  std::function<void(qint64)>([&added](qint64 id) { added = id; }));
    OdswiezZQuery5();
    // By key, whatever order the server lists the costs in.
    if (added)
        ZQuery5.locate("id", *added);
}

void CostsTab::ButtonKsefClick() {
    // The variable hides QWidget::window(), even inside its own initialiser, so this-> is
    // required.
    TKsefZakupy window(this->window(), connection_);
    // Opening the window is asking for a fetch; the list shows what is
    // stored even when KSeF cannot be reached.
    window.show();
    ui::guarded([&] { window.ButtonPobierzClick(); });
    window.exec();
    OdswiezZQuery5();
    // Zero means that no cost was added. The search follows the reload because the new row is not
    // in the list before it.
    if (window.lastAddedCost() != 0)
        ZQuery5.locate("id", window.lastAddedCost());
}

void CostsTab::Button15Click() {
    if (!hasCurrentCost())
        return;
    if (messages().questionNoByDefault(QStringLiteral("Usuwasz rekord?")) != Answer::Yes)
        return;
    // The delete goes straight to the connection, past the data set, so the id is read while the
    // row is still current and the list has to be reopened to drop it.
    connection_.execute(sql::kDelete.toStdString(),
                        {{QStringLiteral("id"), ZQuery5.fieldByName("id").AsInteger()}});
    // The flags stay: an edit left unsaved still asks on the next move.
    ZQuery5.close();
    ZQuery5.open();
}

void CostsTab::TabSheet4Show() {
    // The memo is posted before the reload could drop it. The reset comes last because reopening
    // refills the fields handed to the edit pattern; unlike after a delete, the tab starts here
    // with no edit pending.
    postDescription();
    ZQuery5.close();
    ZQuery5.open();
    edit_->reset();
}

} // namespace tav::costs
