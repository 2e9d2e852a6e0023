#pragma once

#include "connection.h"
#include "invoice.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tav::ksef {

// Sales document `id` of any kind as it stands now: header, buyer and items
// from the database, seller, place, bank, VAT status and exemption basis from
// today's settings values. `kind` gets the stored kind letter. KsefError when
// there is no such document. An issued "Faktura" is read through issued.h.
Invoice loadDocument(db::Connection& connection, qint32 id, QString& kind);

// loadDocument for a "Faktura" only: KsefError for another kind.
Invoice loadInvoice(db::Connection& connection, qint32 id);

// folder/f_<id>_<yyyy>.xml: the PDF's name with the XML extension.
QString ksefFileName(const QString& folder, qint64 id, const QDate& issued);

// Writes the FA(3) file of document `id` into `folder` (created when missing,
// as printing does) and returns its path. The bytes are those the invoice was
// issued with (issuedInvoiceXml), so every export of it is the same file.
// Nothing is written when anything fails; KsefError (or a database error)
// with a Polish message.
QString exportInvoice(db::Connection& connection, qint32 id, const QString& folder);

} // namespace tav::ksef
