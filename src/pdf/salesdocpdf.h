#pragma once

#include "connection.h"

#include <QDate>
#include <QString>

namespace tav::pdf {

// Writes the sales document with id `aIDDokumentu` (tav_sprzedaz.id) to the
// PDF file `aFileName`: logo, dates and place of issue, title with the
// displayed number, seller and buyer, the item table with net prices, the
// total in digits and in words, the payment terms and the signature fields.
// The firm's data comes from the settings values, everything else from the
// database.
//
// A document that fits on one A4 page is one page. A longer item list goes on
// over further pages, each starting with the document's title and the table
// header; the total stays with the last row, and the amount in words, the
// payment lines and the signatures follow it, on a page of their own when no
// room is left.
//
// Nothing is written when anything fails (an earlier file of that name stays
// as it was); the error passes on: tav::pdf::PdfError, tav::db::DbError or
// std::runtime_error, each with a Polish message.
void GeneratePDF(db::Connection& connection, const QString& aFileName, qint32 aIDDokumentu);

// Where the document is printed to: directory/kind_id_yyyy.pdf, with the kind
// letter as stored and the year of the issue date (f_17_2025.pdf).
QString salesDocumentFileName(const QString& directory, const QString& kind, qint64 id,
                              const QDate& issueDate);

} // namespace tav::pdf
