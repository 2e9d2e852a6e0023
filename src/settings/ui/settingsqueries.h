#pragma once

#include <QString>

// The statements of the program settings window: the units of measure and the
// VAT rate grids (the limit grid's are in src/limits/limitqueries.cpp).
namespace tav::programsettings::sql {

extern const QString kUnits;
extern const QString kUnitDelete;
extern const QString kVat;
// The rate table has no key and may hold the same year twice: a row is found
// by all the values it was read with, and only one such row is touched.
extern const QString kVatUpdate;
extern const QString kVatDelete;
// A row appended and left without any value is not stored.
extern const QString kVatInsert;

} // namespace tav::programsettings::sql
