/*
 * A modal contractor list from which one row is chosen and written to a record of another table.
 * Showing the dialog lays out the grid and then fills it from the database; typing in the search
 * field changes only row heights. Saving reads the key from the hidden column of the ticked row
 * and runs the statement the derived dialog supplied. The grid is thus the only store of the
 * loaded contractors, and its column order ties the filling, the search and the saving together.
 */
#include "contractorpicker.h"

#include "ui_contractorpicker.h"

#include "contractorqueries.h"
#include "dialogs.h"
#include "handlers.h"
#include "kgrid.h"

#include <QShowEvent>

namespace tav {

namespace {

struct ColumnSpec {
    const char* title;
    int width;
};

// Columns 7 to 11 are hidden: 7 carries the contractor's key, 8 to 11 are spare.
constexpr ColumnSpec kColumnSpecs[ContractorPicker::kColumns] = {
    {"", 33},       {"Nazwa", 535}, {"NIP", 90}, {"Adres", 200}, {"Kod", 60}, {"Miasto", 80},
    {"Skrót", 120}, {"", 0},        {"", 0},     {"", 0},        {"", 0},     {"", 0},
};

} // namespace

ContractorPicker::ContractorPicker(QWidget* owner, db::Connection& connection, qint64 targetKey,
                                   const QString& formName, QString updateSql)
    : QDialog(owner), ui_(std::make_unique<Ui::ContractorPicker>()), connection_(connection),
      targetKey_(targetKey), updateSql_(std::move(updateSql)) {
    ui_->setupUi(this);
    setObjectName(formName);

    connect(ui_->Edit1, &QLineEdit::textChanged, this,
            ui::handler(this, &ContractorPicker::Edit1Change));
    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &ContractorPicker::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this,
            ui::handler(this, &ContractorPicker::Button2Click));
    FormCreate();
}

ContractorPicker::~ContractorPicker() = default;

void ContractorPicker::FormCreate() {
    ui::centreOnScreen(this);
}

void ContractorPicker::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void ContractorPicker::FormShow() {
    // The layout comes first: filling writes into columns and below a header row that must already
    // exist.
    InitGrid();
    FillGridFromQuery();
}

void ContractorPicker::InitGrid() {
    ui::KGrid& grid = *ui_->KGrid1;
    grid.setColumnCount(kColumns);
    grid.setRowCount(2);
    grid.setFixedRows(1);
    // One contractor is chosen: a new tick replaces the old one.
    grid.setTickColumn(ColTick, ui::KGrid::Ticks::One);
    grid.setColumnAlignment(ColAdres, Qt::AlignRight);
    grid.setColumnAlignment(ColKod, Qt::AlignRight);
    for (int c = 0; c < kColumns; ++c) {
        grid.setCell(0, c, QString::fromUtf8(kColumnSpecs[c].title));
        grid.setColumnWidth(c, kColumnSpecs[c].width);
    }
}

void ContractorPicker::FillGridFromQuery() {
    const db::ResultSet rows = connection_.query(contractors::sql::kList.toStdString());
    ui::KGrid& grid = *ui_->KGrid1;
    // One row more than the result, for the header; an empty table leaves the header alone.
    grid.setRowCount(int(rows.rowCount()) + 1);
    // Pairs each grid column with its field in the result. The key must be among them, since
    // saving has no other source for it.
    static constexpr std::pair<Column, const char*> fields[] = {
        {ColNazwa, "nazwa"},   {ColNip, "NIP"},     {ColAdres, "adres"}, {ColKod, "kod"},
        {ColMiasto, "miasto"}, {ColSkrot, "skrot"}, {ColId, "id"},
    };
    for (size_t r = 0; r < rows.rowCount(); ++r) {
        const int row = int(r) + 1;
        for (const auto& [col, field] : fields)
            grid.setCell(row, col, rows.text(r, field)); // NULL reads as ""
    }
    grid.clearTicks();
}

// Rows that do not match get height 0 and are not removed, so row numbers and the hidden keys stay
// as they were filled. Clearing the field gives each row its height back.
void ContractorPicker::Edit1Change() {
    // Full case folding: Polish names are often written in capitals, and
    // "łódź" must find "ŁÓDŹ" as "krakow" finds "KRAKOW".
    const QString wanted = ui_->Edit1->text().trimmed().toLower();
    ui::KGrid& grid = *ui_->KGrid1;
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r) {
        const bool shown = wanted.isEmpty() || grid.cell(r, ColNazwa).toLower().contains(wanted) ||
                           grid.cell(r, ColNip).toLower().contains(wanted) ||
                           grid.cell(r, ColAdres).toLower().contains(wanted);
        grid.setRowHeight(r, shown ? kShownRowHeight : 0);
    }
}

qint64 ContractorPicker::tickedContractor() const {
    const ui::KGrid& grid = *ui_->KGrid1;
    const std::vector<int> ticked = grid.tickedRows();
    if (ticked.empty())
        return 0;
    bool ok = false;
    // An empty or non-numeric cell makes the conversion fail and yields 0, which the save treats
    // like no tick.
    const qint64 id = grid.cell(ticked.front(), ColId).toLongLong(&ok);
    return ok ? id : 0;
}

void ContractorPicker::Button1Click() {
    const qint64 contractor = tickedContractor();
    // Without a usable tick nothing is written, yet the dialog still closes as accepted.
    if (contractor > 0) {
        try {
            connection_.executeOnRow(
                updateSql_.toStdString(),
                {{QStringLiteral("idkontr"), contractor}, {QStringLiteral("IdDok"), targetKey_}});
        } catch (const db::RowGoneError&) {
            // Nothing left to choose for; the opener reloads what is stored.
            accept();
            // Passed on after closing, so that the caller's error handling still reports it. Other
            // exceptions from the update skip accept() and leave the dialog open.
            throw;
        }
    }
    accept();
}

} // namespace tav
