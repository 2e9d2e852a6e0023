#include "limitgrid.h"

#include "dberror.h"
#include "dbgrid.h"
#include "limitqueries.h"
#include "limitstatus.h"
#include "rowconflict.h"

#include <QFont>

#include <cmath>

namespace tav::limits {

namespace {

// Totals are compared as money: a difference below this is rounding only.
constexpr double kTolerance = 0.0001;

} // namespace

QString monthField(int month) {
    return QString::asprintf("%.2d", month);
}

bool isMonthField(std::string_view name) {
    if (name.size() != 2 || name[0] < '0' || name[0] > '1' || name[1] < '0' || name[1] > '9')
        return false;
    const int month = (name[0] - '0') * 10 + (name[1] - '0');
    return month >= 1 && month <= 12;
}

void setupLimitGrid(ui::DBGrid& grid, db::DataSet& ds) {
    ds.setSql(sql::kLimitList);
    std::vector<db::DataSet::WrittenColumn> written;
    for (int m = 1; m <= 12; ++m)
        written.push_back(
            {monthField(m).toStdString(), QStringLiteral("Miesiąc %1").arg(monthField(m)), true});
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

double sumOfMonths(const db::DataSet& ds) {
    double sum = 0;
    for (int m = 1; m <= 12; ++m) {
        const db::Field field = ds.fieldByName(monthField(m).toStdString());
        try {
            sum += field.AsFloat();
        } catch (const db::DbError&) {
            // Not a number: counts as nothing, like an empty month.
        }
    }
    return sum;
}

bool SumujLimitRekordu(db::DataSet& ds) {
    const double sum = sumOfMonths(ds);
    double total = 0;
    try {
        total = ds.fieldByName("limit_rok").AsFloat();
    } catch (const db::DbError&) {
    }
    if (std::abs(sum - total) <= kTolerance)
        return false;
    if (ds.state() != db::DataSet::State::Edit && ds.state() != db::DataSet::State::Insert)
        ds.edit();
    ds.setFieldText("limit_rok", QString::number(sum, 'f', 2));
    ds.post();
    return true;
}

} // namespace tav::limits
