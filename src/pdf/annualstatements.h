#pragma once

#include "connection.h"

#include <QString>

namespace tav::pdf {

// The annual sales statement of year `aYear` as a PDF file at `aFileName`:
// the seller, place and date, the heading, one line per sales document whose
// issue date falls in the year (displayed number, issue date, buyer, net
// value) and the year's sum. A list longer than a page goes on over further
// pages, each starting with the heading again; the sum follows the last row.
//
// A failing query is shown as "Błąd zapytania: " with the server's text and
// the statement is written without rows. Any other failure writes nothing
// (an earlier file stays as it was) and passes on.
void GenerateRZS(db::Connection& connection, const QString& aFileName, qint32 aYear);

// The same for the year's costs: the cost's document number as stored, the
// purchase date, the cost's own name and its price.
void GenerateRZK(db::Connection& connection, const QString& aFileName, qint32 aYear);

} // namespace tav::pdf
