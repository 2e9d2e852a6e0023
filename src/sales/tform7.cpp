/*
 * Shows the stock list in a grid and adds the ticked rows to one sales document. The constructor
 * runs the query, and FormShow builds the grid and fills it from the result. From then on the
 * grid's text is the working data: the search reads names from it, and ButtonDodajPozycjeClick
 * reads ids, units, rates and prices back out of its cells. Grid row 0 is the header, so result
 * row r stands in grid row r + 1.
 */
#include "tform7.h"

#include "ui_tform7.h"

#include "dialogs.h"
#include "documentitems.h"
#include "global.h"
#include "handlers.h"
#include "limitwarning.h"
#include "messageservice.h"
#include "polishformat.h"
#include "salesqueries.h"

#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>

#include <numeric>

namespace tav {

TForm7* Form7 = nullptr;

namespace {

// In pixels. Below this the name column stops shrinking and the grid becomes wider than its
// viewport.
constexpr int kMinNameWidth = 200;

} // namespace

// Both callbacks may be empty and are tested before use. ZQuery1 needs its connection before
// FormCreate opens it, and setupUi has to come before anything that touches ui_.
TForm7::TForm7(QWidget* owner, db::Connection& connection, qint64 documentId,
               std::function<void(QWidget* owner)> newStockItem,
               std::function<void()> reloadStockList)
    : QDialog(owner), ui_(std::make_unique<Ui::TForm7>()), connection_(connection),
      documentId_(documentId), newStockItem_(std::move(newStockItem)),
      reloadStockList_(std::move(reloadStockList)) {
    ui_->setupUi(this);
    ZQuery1.setParent(this);
    ZQuery1.setConnection(&connection_);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("Dodaj"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem1->setEnabled(bool(newStockItem_));
    MenuItem2 = PopupMenu1->addAction(QStringLiteral("Rezygnuj"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    ui_->KGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->KGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ui_->KGrid1->viewport()->mapToGlobal(pos));
    });

    connect(ui_->Edit1, &QLineEdit::textChanged, this, ui::handler(this, &TForm7::Edit1Change));
    connect(MenuItem1, &QAction::triggered, this, ui::handler(this, &TForm7::MenuItem1Click));
    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &TForm7::ButtonDodajPozycjeClick));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TForm7::Button2Click));
    // Keys are watched on the grid and the search field. Resizing is watched on the viewport,
    // since its width is what the columns really have to share.
    ui_->KGrid1->installEventFilter(this);
    ui_->Edit1->installEventFilter(this);
    ui_->KGrid1->viewport()->installEventFilter(this);

    FormCreate();
}

TForm7::~TForm7() = default;

void TForm7::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->KGrid1->viewport() && event->type() == QEvent::Resize)
        FitNameColumn();
    // A consumed key must return true: an Enter left to travel on reaches QDialog, which would
    // press its default button. The flag is set only once KeyPress has returned, so a call that
    // throws does not count as handled.
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        ui::guarded([&] { handled = KeyPress(watched, static_cast<QKeyEvent*>(event)->key()); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The whole pick works without the mouse: type to find a row, Down or Enter
// into the list, Space ticks (the grid's own key), Enter adds the ticked rows.
bool TForm7::KeyPress(QObject* watched, int key) {
    auto* grid = ui_->KGrid1;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == ui_->Edit1 && (enter || key == Qt::Key_Down)) {
        // A row already found by the search stays current; only without one does the first data
        // row become current. An empty list has no data row, so just the focus moves.
        if (grid->currentRow() < grid->fixedRows() && grid->rowCount() > grid->fixedRows())
            grid->setCurrentRow(grid->fixedRows());
        grid->setFocus();
        return true;
    }
    if (watched != grid)
        return false;
    if (enter) {
        ButtonDodajPozycjeClick();
        return true;
    }
    return false;
}

// The name takes what the other columns leave, so stock and price are
// always in view without scrolling sideways.
void TForm7::FitNameColumn() {
    auto* grid = ui_->KGrid1;
    // The viewport can be resized before InitGrid has set up the columns, and then there are no
    // widths to add up.
    if (grid->columnCount() != ColumnCount)
        return;
    int others = 0;
    for (int c = 0; c < ColumnCount; ++c)
        if (c != Name)
            others += grid->columnWidth(c);
    // With the widths from InitGrid the others take 33 + 130 + 130 + 90 = 383. A viewport of 1000
    // leaves 616 for the name; one of 500 would leave 116, so the name gets the minimum of 200.
    const int room = grid->viewport()->width() - others - 1;
    grid->setColumnWidth(Name, qMax(kMinNameWidth, room));
}

void TForm7::FormCreate() {
    ui::centreOnScreen(this);
    ZQuery1.setSql(sales::sql::kStockList);
    ZQuery1.open();
}

void TForm7::FormShow() {
    ZQuery1.open();
    ui_->Edit1->clear();
    InitGrid();
    FillGridFromQuery();
}

// Drops all data rows and leaves the header, so FillGridFromQuery has to follow whenever rows are
// to be shown.
void TForm7::InitGrid() {
    auto* grid = ui_->KGrid1;
    grid->setColumnCount(ColumnCount);
    grid->setRowCount(1);
    grid->setFixedRows(1);
    grid->setTickColumn(Tick);
    grid->setColumnAlignment(Quantity, Qt::AlignRight);
    grid->setColumnAlignment(Price, Qt::AlignRight);
    // The three zero widths keep stock id, unit and VAT rate out of sight but in the grid for
    // ButtonDodajPozycjeClick. The 650 for the name is only a starting value, which FitNameColumn
    // replaces once the other widths are set.
    const int widths[ColumnCount] = {33, 650, 130, 130, 90, 0, 0, 0};
    for (int c = 0; c < ColumnCount; ++c)
        grid->setColumnWidth(c, widths[c]);
    FitNameColumn();
    grid->setCell(0, Tick, QString());
    grid->setCell(0, Name, QStringLiteral("Nazwa"));
    grid->setCell(0, Ean, QStringLiteral("EAN"));
    grid->setCell(0, Quantity, QStringLiteral("Ilość w magazynie"));
    grid->setCell(0, Price, QStringLiteral("Cena"));
}

void TForm7::FillGridFromQuery() {
    auto* grid = ui_->KGrid1;
    const db::ResultSet& stock = ZQuery1.result();
    grid->setRowCount(1 + int(stock.rowCount()));
    for (size_t r = 0; r < stock.rowCount(); ++r) {
        const int row = 1 + int(r);
        grid->setCell(row, Name, stock.text(r, "nazwa"));
        grid->setCell(row, Ean, stock.text(r, "ean"));
        grid->setCell(row, Quantity, fmt::quantity(stock.floating(r, "ilosc")));
        grid->setCell(row, Price, fmt::money(stock.floating(r, "cena")));
        grid->setCell(row, StockId, stock.text(r, "id"));
        grid->setCell(row, UnitId, stock.text(r, "jm"));
        grid->setCell(row, Vat, stock.text(r, "vat"));
    }
    // The rows may now hold other goods than before, so a tick kept from an earlier fill could
    // pick the wrong one.
    grid->clearTicks();
}

// Moves to the first row whose name begins with the typed text. An empty field or a text without a
// match leaves the current row where it was.
void TForm7::Edit1Change() {
    const QString text = ui_->Edit1->text().trimmed();
    if (text.isEmpty())
        return;
    auto* grid = ui_->KGrid1;
    // Polish names start with Ł or Ś as often as with L or S, so every
    // letter is compared without its case, not only a to z.
    for (int row = grid->fixedRows(); row < grid->rowCount(); ++row) {
        if (grid->cell(row, Name).startsWith(text, Qt::CaseInsensitive)) {
            grid->setCurrentRow(row);
            return;
        }
    }
}

void TForm7::MenuItem1Click() {
    if (!newStockItem_)
        return;
    // The list is read again right after this call, so the new item must be stored by the time the
    // callback returns. The rebuild also discards ticks set earlier.
    newStockItem_(this);
    ZQuery1.reopen();
    {
        // Rebuilt below anyway; no search over the old rows on the way.
        const QSignalBlocker blocker(ui_->Edit1);
        ui_->Edit1->clear();
    }
    InitGrid();
    FillGridFromQuery();
}

// Collects the ticked rows first and writes them in one call at the end, so every question is
// answered before the document changes.
void TForm7::ButtonDodajPozycjeClick() {
    auto* grid = ui_->KGrid1;
    std::vector<sales::items::PickedStock> picked;
    for (const int row : grid->tickedRows()) {
        sales::items::PickedStock p;
        bool ok = false;
        p.stockId = grid->cell(row, StockId).toLongLong(&ok);
        if (!ok)
            p.stockId = 0;
        p.name = grid->cell(row, Name);
        p.unitId = grid->cell(row, UnitId);
        // The price as the picker shows it: the stored price, to the grosz.
        p.price = readMoney(grid->cell(row, Price)).value.value_or(Money());
        // A cell of "23" gives the rate 23. Text that is not a whole number gives no rate, which
        // is accepted only when the PVat setting is off.
        const int rate = grid->cell(row, Vat).trimmed().toInt(&ok);
        p.vat = ok ? std::optional<int>(rate) : std::nullopt;
        // A VAT payer's item without a rate would be taxed wrongly on the invoice.
        if (!p.vat && settings().PVat) {
            messages().error(QStringLiteral("Towar „%1” nie ma stawki VAT („%2”). Wpisz stawkę w "
                                            "magazynie; ten towar nie został dodany.")
                                 .arg(p.name, grid->cell(row, Vat)));
            continue;
        }
        // "Nie" leaves this good out; the others are added.
        if (const auto question = sales::items::oversellQuestion(connection_, p.stockId, 1, 1);
            question && messages().questionNoByDefault(*question) != Answer::Yes)
            continue;
        picked.push_back(std::move(p));
    }
    // "Nie" to the limit warning keeps the picker open with its ticks.
    if (!limits::LimitWarning::confirmAddedSales(
            connection_, documentId_,
            std::accumulate(picked.begin(), picked.end(), Money(),
                            [](Money sum, const auto& p) { return sum + p.price; })))
        return;
    // With nothing picked the document is not touched and the stock tab needs no refresh, yet the
    // dialog still closes as accepted.
    if (!picked.empty()) {
        sales::items::addItems(connection_, documentId_, picked);
        if (reloadStockList_)
            reloadStockList_();
    }
    accept();
}

void TForm7::Button2Click() {
    reject();
}

} // namespace tav
