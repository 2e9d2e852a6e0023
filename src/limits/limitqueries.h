#pragma once

#include <QString>

// The statements of the sales limits. The remaining-limit statement is put
// together per month in limitstatus.cpp, from the month's and quarter's columns.
namespace tav::limits::sql {

extern const QString kLimitList;
// The year's total (:key the year) as the sum of its months as stored.
extern const char* const kLimitYearTotal;
// Deletes the year of the current row (:rok).
extern const QString kLimitDelete;

// The sale date and net total of one document (:id).
extern const char* const kDocumentSale;

// The stored years, in the order the server returns them.
extern const QString kYears;
extern const QString kInsertYear;

} // namespace tav::limits::sql
