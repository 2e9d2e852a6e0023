#include "stocktab.h"

#include "ui_stocktab.h"

#include "dbgrid.h"
#include "dbtext.h"
#include "handlers.h"
#include "stockchoices.h"
#include "stockqueries.h"
#include "tdodajtowar.h"

#include <optional>

namespace tav::stock {

StockTab::StockTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::StockTab>()), connection_(connection) {
    ui_->setupUi(this);
    ZQuery4.setParent(this);
    ZQuery4.setConnection(&connection_);
    ZQuery4.setSql(sql::kList);

    ui_->FloatSpinEditEx1->setDecimals(4);
    ui_->FloatSpinEditEx2->setDecimals(2);

    ui_->ECSwitch3->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch3->setOnColor(QColor(0xE6, 0x05, 0x05));
    edit_ = std::make_unique<ui::EditPattern>(flags, ZQuery4, *ui_->ECSwitch3);
    for (QWidget* field :
         {static_cast<QWidget*>(ui_->Edit14), static_cast<QWidget*>(ui_->FloatSpinEditEx1),
          static_cast<QWidget*>(ui_->FloatSpinEditEx2), static_cast<QWidget*>(ui_->ComboBox3),
          static_cast<QWidget*>(ui_->ComboBox4), static_cast<QWidget*>(ui_->Edit21)})
        edit_->addField(field);
    edit_->addEditControl(ui_->Button10);

    setupGrid();

    connect(&ZQuery4, &db::DataSet::dataChange, this,
            [this] { ui::guarded([this] { DataSource4DataChange(); }); });
    connect(ui_->Edit13, &QLineEdit::textChanged, this, ui::handler(this, &StockTab::Edit13Change));
    connect(ui_->Button9, &QPushButton::clicked, this, ui::handler(this, &StockTab::Button9Click));
    connect(ui_->Button10, &QPushButton::clicked, this,
            ui::handler(this, &StockTab::Button10Click));
}

StockTab::~StockTab() = default;

void StockTab::setupGrid() {
    using ui::colouredColumn;
    using ui::GridColumn;
    const QColor white(Qt::white);
    const Qt::Alignment centred = Qt::AlignCenter;
    const Qt::Alignment number = Qt::AlignRight | Qt::AlignVCenter;
    ui_->DBGrid4->setDataSet(&ZQuery4);
    GridColumn nazwa = colouredColumn("Nazwa", "nazwa", 294, QColor(0xFF, 0xFF, 0xAD));
    nazwa.stretch = true;
    ui_->DBGrid4->setColumns({
        colouredColumn("ID", "id", 39, QColor(0xC0, 0xDC, 0xC0)),
        nazwa,
        colouredColumn("JM", "jm_nazwa", 64, white, centred),
        colouredColumn("Wyr.", "wyroznik", 31, white, centred),
        colouredColumn("Ilość", "ilosc", 78, QColor(0xFF, 0xE8, 0xBD), number, 4),
        colouredColumn("Cena", "cena", 78, QColor(0xB3, 0xF0, 0xFF), number, 2),
    });
    ui_->DBGrid4->setTitleColors(QColor(0x00, 0x00, 0x80), Qt::white, true);
}

void StockTab::openQueries() {
    ZQuery4.open();
}

void StockTab::DataSource4DataChange() {
    fillKindList(ui_->ComboBox3);
    // Units may have been added in the settings window since the last row.
    fillUnitList(ui_->ComboBox4, connection_);

    const bool hasRow = ZQuery4.active() && ZQuery4.row() >= 0;
    auto number = [&](const char* field) {
        return hasRow ? ZQuery4.fieldByName(field).AsFloat() : 0.0;
    };
    ui_->Edit14->setText(ui::currentFieldText(&ZQuery4, "nazwa"));
    ui_->FloatSpinEditEx1->setValue(number("ilosc"));
    ui_->FloatSpinEditEx2->setValue(number("cena"));
    ui_->Edit21->setText(ui::currentFieldText(&ZQuery4, "ean"));

    selectCarried(ui_->ComboBox3, ui::currentFieldText(&ZQuery4, "wyroznik"));
    selectCarried(ui_->ComboBox4, ui::currentFieldText(&ZQuery4, "jm"));
}

QString StockTab::chosenKind() const {
    const QVariant letter = carriedByShownText(ui_->ComboBox3);
    return letter.isNull() ? ui::currentFieldText(&ZQuery4, "wyroznik") : letter.toString();
}

void StockTab::Button10Click() {
    const QString id = ZQuery4.fieldByName("id").AsString();
    // A unit name that is in no entry leaves the item without a unit; empty
    // text would not go into the integer column.
    const QVariant unit = carriedByShownText(ui_->ComboBox4);
    db::RowWrite write{"tav_magazyn", "id", id};
    auto column = [&](const char* name, const QString& caption, const QVariant& value,
                      bool decimal = false) {
        write.add(name, caption, ZQuery4.fieldByName(name).value(), value, decimal);
    };
    column("nazwa", QStringLiteral("Nazwa"), ui_->Edit14->text());
    column("ean", QStringLiteral("EAN"), ui_->Edit21->text());
    column("wyroznik", QStringLiteral("Wyróżnik"), chosenKind());
    column("jm", QStringLiteral("Jednostka miary"), unit);
    // As decimal text: the columns are exact decimals, a double is not. The
    // quantity is written only when the user changed it here; sales move it
    // meanwhile, and a stale screen must not put it back.
    column("ilosc", QStringLiteral("Ilość"),
           QString::number(ui_->FloatSpinEditEx1->value(), 'f', 4), true);
    column("cena", QStringLiteral("Cena"), QString::number(ui_->FloatSpinEditEx2->value(), 'f', 2),
           true);
    edit_->save(write);
}

void StockTab::Button9Click() {
    bool attempted = false;
    std::optional<qint64> added;
    ui::showModal(window(), FormDodajTowar, connection_, [&](std::optional<qint64> id) {
        attempted = true;
        added = id;
    });
    OdswiezZQuery4();
    // The new item, where the filter lets it in; otherwise the last row, as
    // the unfiltered list has it there.
    if (attempted && !(added && ZQuery4.locate("id", *added)))
        ZQuery4.last();
}

void StockTab::Edit13Change() {
    const QString text = ui_->Edit13->text().trimmed();
    ZQuery4.clearParams();
    if (text.isEmpty()) {
        ZQuery4.setSql(sql::kList);
    } else {
        ZQuery4.setSql(sql::kFilter);
        ZQuery4.setParam(QStringLiteral("nazwa"), db::escapeLike(text));
    }
    ZQuery4.close();
    ZQuery4.open();
}

void StockTab::TabSheet3Show() {
    // Clearing the filter restores the full list through its change handler.
    ui_->Edit13->clear();
    ZQuery4.close();
    ZQuery4.open();
    edit_->reset();
}

} // namespace tav::stock
