#include "contractorpicker.h"

#include "ui_contractorpicker.h"

#include "contractorqueries.h"
#include "dialogs.h"
#include "handlers.h"
#include "kgrid.h"

#include <QPainter>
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

// Blank strip kept at the right of every cell, between its text and the line.
constexpr int kColumnSpacing = 6;
const QColor kHeaderBackground(0x00, 0x00, 0x80);
const QColor kGridLine(0x80, 0x80, 0x80);

const QString kTicked = QStringLiteral("1");
const QString kUnticked = QStringLiteral("0");

} // namespace

ContractorPicker::ContractorPicker(QWidget* owner, db::Connection& connection, qint64 targetKey,
                                   const QString& formName, QString updateSql)
    : QDialog(owner), ui_(std::make_unique<Ui::ContractorPicker>()), connection_(connection),
      targetKey_(targetKey), updateSql_(std::move(updateSql)) {
    ui_->setupUi(this);
    setObjectName(formName);

    ui_->KGrid1->drawCell = [this](QPainter& p, const QRect& rect, int row, int col,
                                   bool selected) { KGrid1DrawCell(p, rect, row, col, selected); };
    connect(ui_->KGrid1, &ui::KGrid::cellPressed, this,
            [this](int row, int col, Qt::MouseButton button) {
                ui::guarded([&] { KGrid1MouseDown(row, col, button); });
            });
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
    InitGrid();
    FillGridFromQuery();
}

void ContractorPicker::InitGrid() {
    ui::KGrid& grid = *ui_->KGrid1;
    grid.setColumnCount(kColumns);
    grid.setRowCount(2);
    grid.setFixedRows(1);
    for (int c = 0; c < kColumns; ++c) {
        grid.setCell(0, c, QString::fromUtf8(kColumnSpecs[c].title));
        grid.setColumnWidth(c, kColumnSpecs[c].width);
    }
}

void ContractorPicker::FillGridFromQuery() {
    const db::ResultSet rows = connection_.query(contractors::sql::kList.toStdString());
    ui::KGrid& grid = *ui_->KGrid1;
    grid.setRowCount(int(rows.rowCount()) + 1);
    static constexpr std::pair<Column, const char*> fields[] = {
        {ColNazwa, "nazwa"},   {ColNip, "NIP"},     {ColAdres, "adres"}, {ColKod, "kod"},
        {ColMiasto, "miasto"}, {ColSkrot, "skrot"}, {ColId, "id"},
    };
    for (size_t r = 0; r < rows.rowCount(); ++r) {
        const int row = int(r) + 1;
        grid.setCell(row, ColTick, kUnticked);
        for (const auto& [col, field] : fields)
            grid.setCell(row, col, rows.text(r, field)); // NULL reads as ""
    }
}

void ContractorPicker::KGrid1DrawCell(QPainter& p, const QRect& rect, int row, int col, bool) {
    // The grid has filled the cell with its normal, selected or focused background.
    const QRect textRect = rect.adjusted(0, 0, -kColumnSpacing, 0);
    const ui::KGrid& grid = *ui_->KGrid1;
    const QString text = grid.cell(row, col);
    QFont font = p.font();

    if (row == 0) {
        p.fillRect(rect, kHeaderBackground);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(textRect.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    } else {
        if (col == ColTick) {
            const QRect box = textRect.adjusted(4, 4, -4, -4);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            if (text == kTicked) {
                // Right and bottom are the first pixels outside the box.
                const int right = box.x() + box.width();
                const int bottom = box.y() + box.height();
                const QPoint tick[] = {{box.x() + 3, box.y() + 7},
                                       {box.x() + 6, bottom - 4},
                                       {right - 4, box.y() + 4}};
                p.drawPolyline(tick, 3);
            }
        } else {
            font.setBold(false);
            p.setFont(font);
            if (col == ColAdres || col == ColKod)
                p.drawText(textRect.adjusted(0, 2, -4, 0), Qt::AlignRight | Qt::AlignTop, text);
            else
                p.drawText(textRect.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        }
        p.fillRect(QRect(textRect.x() + textRect.width(), rect.y(), kColumnSpacing, rect.height()),
                   palette().color(QPalette::Window));
    }
    p.setPen(QPen(kGridLine, 1));
    p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
}

void ContractorPicker::KGrid1MouseDown(int row, int col, Qt::MouseButton button) {
    ui::KGrid& grid = *ui_->KGrid1;
    if (button != Qt::LeftButton || col != ColTick || row < grid.fixedRows() ||
        row >= grid.rowCount())
        return;
    if (grid.cell(row, ColTick) == kTicked) {
        grid.setCell(row, ColTick, kUnticked);
    } else {
        for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
            grid.setCell(r, ColTick, kUnticked);
        grid.setCell(row, ColTick, kTicked);
    }
    grid.viewport()->update();
}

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
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r) {
        if (grid.cell(r, ColTick) == kTicked) {
            bool ok = false;
            const qint64 id = grid.cell(r, ColId).toLongLong(&ok);
            return ok ? id : 0;
        }
    }
    return 0;
}

void ContractorPicker::Button1Click() {
    const qint64 contractor = tickedContractor();
    if (contractor > 0) {
        try {
            connection_.executeOnRow(
                updateSql_.toStdString(),
                {{QStringLiteral("idkontr"), contractor}, {QStringLiteral("IdDok"), targetKey_}});
        } catch (const db::RowGoneError&) {
            // Nothing left to choose for; the opener reloads what is stored.
            accept();
            throw;
        }
    }
    accept();
}

} // namespace tav
