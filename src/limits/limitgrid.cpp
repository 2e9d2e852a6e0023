/*
 * Sets up the grid that edits the monthly sales limits and brings a year's total in line with its
 * months. setupLimitGrid ties the data set to the grid, while SumujLimitRekordu works on the
 * current row: it adds the months through sumOfMonths and posts only when the total differs. The
 * months are reached by the two-digit column names that monthField builds. A post or a reset of
 * the data set raises the LimitStatus generation, which makes cached figures stale.
 */
#include "limitgrid.h"

#include "dbgrid.h"
#include "limitqueries.h"
#include "limitstatus.h"
#include "rowconflict.h"

#include <QFont>

#include <stdexcept>

namespace tav::limits {

namespace {

// An empty or unreadable amount counts as nothing.
Money amountIn(const db::Field& field) {
    const std::optional<std::string> text = field.value();
    if (!text)
        return {};
    try {
        return Money::fromDecimal(*text);
    } catch (const std::runtime_error&) {
        return {};
    }
}

} // namespace

QString monthField(int month) {
    return QString::asprintf("%.2d", month);
}

bool isMonthField(std::string_view name) {
    if (name.size() != 2 || name[0] < '0' || name[0] > '1' || name[1] < '0' || name[1] > '9')
        return false;
    // The digit test alone would let "00" and "13" to "19" through; the range check rejects them.
    const int month = (name[0] - '0') * 10 + (name[1] - '0');
    return month >= 1 && month <= 12;
}

void setupLimitGrid(ui::DBGrid& grid, db::DataSet& ds) {
    ds.setSql(sql::kLimitList);
    std::vector<db::DataSet::WrittenColumn> written;
    for (int m = 1; m <= 12; ++m)
        written.push_back(
            {monthField(m).toStdString(), QStringLiteral("Miesiąc %1").arg(monthField(m)), true});
    // The total is handed over as a statement keyed by the year, so it is computed from the months
    // as stored and not from the values in the grid.
    ds.setRowWrite("tav_limit", "rok", std::move(written), sql::kLimitYearTotal);
    ui::askOnRowConflict(ds, "rok");
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    std::vector<ui::GridColumn> columns;
    ui::GridColumn year(QStringLiteral("Rok"), "rok", 44, right);
    year.readOnly = true;
    columns.push_back(year);
    for (int m = 1; m <= 12; ++m)
        columns.emplace_back(monthField(m), monthField(m).toStdString(), 64, right, 2);
    ui::GridColumn total(QStringLiteral("Limit/rok"), "limit_rok", 84, right, 2);
    total.readOnly = true;
    columns.push_back(total);
    // Fourteen columns of five-digit amounts fit the window only a point smaller.
    QFont font = grid.font();
    font.setPointSizeF(font.pointSizeF() - 1);
    grid.setFont(font);
    grid.setDataSet(&ds);
    grid.setColumns(std::move(columns));
    grid.setEditable(true);
    // The sales tab's remaining limits follow every stored change of a limit.
    QObject::connect(&ds, &db::DataSet::afterPost, &ds, [] { LimitStatus::changed(); });
    QObject::connect(&ds, &db::DataSet::rowsReset, &ds, [] { LimitStatus::changed(); });
}

Money sumOfMonths(const db::DataSet& ds) {
    Money sum;
    for (int m = 1; m <= 12; ++m)
        sum += amountIn(ds.fieldByName(monthField(m).toStdString()));
    return sum;
}

bool SumujLimitRekordu(db::DataSet& ds) {
    const Money sum = sumOfMonths(ds);
    // An empty total reads as 0, so a row with no month filled already matches and is not posted.
    if (sum == amountIn(ds.fieldByName("limit_rok")))
        return false;
    // A row already in Edit or Insert state stays in it, so the post below stores its pending
    // month together with the total.
    if (ds.state() != db::DataSet::State::Edit && ds.state() != db::DataSet::State::Insert)
        ds.edit();
    ds.setFieldText("limit_rok", sum.decimalText());
    ds.post();
    return true;
}

} // namespace tav::limits
