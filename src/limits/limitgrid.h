#pragma once

#include "dataset.h"
#include "money.h"

#include <QString>

#include <string_view>

namespace tav::ui {
class DBGrid;
}

// The stored years' monthly limits as the program settings window edits them:
// one row per year, the twelve months editable, the yearly total kept equal to
// their sum by the program and written together with the changed month.
namespace tav::limits {

// Columns "Rok", "01" … "12", "Limit/rok"; only the months can be edited.
void setupLimitGrid(ui::DBGrid& grid, db::DataSet& ds);

// "01" … "12".
bool isMonthField(std::string_view name);
QString monthField(int month);

// The sum of the current row's twelve months; an empty or unreadable month
// counts as 0.
Money sumOfMonths(const db::DataSet& ds);

// When the current row's limit_rok differs from the sum of its months, sets
// it to that sum and posts the row, so the changed month and the new total
// reach the database at once. Returns whether the row was posted.
bool SumujLimitRekordu(db::DataSet& ds);

} // namespace tav::limits
