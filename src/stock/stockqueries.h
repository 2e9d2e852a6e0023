#pragma once

#include <QString>

// The statements of the stock tab, the new stock item dialog and the units of measure.
namespace tav::stock::sql {

// No ORDER BY: items come in key order, so an item just added comes last.
extern const QString kList;
extern const QString kFilter;

extern const char* const kInsertItem;

// The units of measure: one by code (:id), a new one, all by short name.
extern const char* const kUnitExists;
extern const char* const kInsertUnit;
extern const char* const kUnitsByName;

} // namespace tav::stock::sql
