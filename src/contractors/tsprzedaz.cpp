/*
 * Lists one contractor's sales documents in a fixed-size dialog. The constructor wires the query,
 * the grid and the button; the statement itself runs from FormShow, which showEvent triggers. The
 * id, name and turnover text are set at construction, and the turnover is displayed as passed in,
 * not summed from the listed rows.
 */
#include "tsprzedaz.h"

#include "ui_tsprzedaz.h"

#include "contractorqueries.h"
#include "dbgrid.h"
#include "dialogs.h"
#include "handlers.h"
#include "polishformat.h"

#include <QStyledItemDelegate>

namespace tav {

TSprzedaz* FormSprzedaz = nullptr;

namespace {

// The server delivers dates as yyyy-mm-dd; the user reads dd.mm.yyyy.
class DateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // Ten characters cut off a time part: "2024-03-05 00:00:00" becomes 2024-03-05 and is
        // shown as 05.03.2024. Empty or unparsable text falls through to the base class unchanged.
        const QDate d = QDate::fromString(value.toString().left(10), Qt::ISODate);
        return d.isValid() ? fmt::date(d) : QStyledItemDelegate::displayText(value, locale);
    }
};

} // namespace

TSprzedaz::TSprzedaz(QWidget* owner, db::Connection& connection, qint64 contractorId, QString name,
                     QString turnoverText)
    : QDialog(owner), ui_(std::make_unique<Ui::TSprzedaz>()), contractorId_(contractorId),
      name_(std::move(name)), turnoverText_(std::move(turnoverText)) {
    ui_->setupUi(this);
    ZQuery1.setParent(this);
    ZQuery1.setConnection(&connection);

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    auto* grid = ui_->DBGrid1;
    grid->setDataSet(&ZQuery1);
    grid->setColumns({
        {QStringLiteral("Numer dok."), "numer_faktury", 120, right},
        {QStringLiteral("Data wyst."), "data", 110, centre},
        {QStringLiteral("Data sprzedaży"), "data_sprzedazy", 110, centre},
        {QStringLiteral("Wartość"), "Wartosc", 110, right, 2},
    });
    // Columns 1 and 2 are positions in the list above, so reordering it means changing these
    // indices too. The grid is the parent because a Qt view does not take ownership of its
    // delegates.
    auto* dates = new DateDelegate(grid);
    grid->setItemDelegateForColumn(1, dates);
    grid->setItemDelegateForColumn(2, dates);
    grid->setTitleColors(QColor(0x00, 0x00, 0x80), QColor(0xFF, 0xFF, 0xE1), true);

    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TSprzedaz::Button1Click));
    FormCreate();
}

// Defined here because unique_ptr needs the complete Ui type, which the header only declares.
TSprzedaz::~TSprzedaz() = default;

void TSprzedaz::FormCreate() {
    setFixedSize(517, 555);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    ui::centreOnScreen(this);
}

void TSprzedaz::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TSprzedaz::FormShow() {
    ui_->GroupBox1->setTitle(QString());
    ui_->Label1->setText(name_);
    ui_->Label2->setText(QStringLiteral("Suma obrotów: ") + turnoverText_);
    ZQuery1.close();
    ZQuery1.setSql(contractors::sql::kDocuments);
    ZQuery1.clearParams();
    ZQuery1.setParam(QStringLiteral("nr_kontrahenta"), contractorId_);
    ZQuery1.open();
}

} // namespace tav
