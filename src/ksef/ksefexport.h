#pragma once

#include "connection.h"
#include "invoice.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace tav::ksef {

// The invoice of sales document `id`: header, buyer and items from the
// database, seller, place, bank and exemption basis from the settings values.
// KsefError when there is no such document or it is not a "Faktura".
Invoice loadInvoice(db::Connection& connection, qint32 id);

// folder/f_<id>_<yyyy>.xml: the PDF's name with the XML extension.
QString ksefFileName(const QString& folder, qint64 id, const QDate& issued);

// Writes the FA(3) file of document `id` into `folder` after checking it
// against the schema, and returns its path. Nothing is written when anything
// fails; KsefError (or a database error) with a Polish message.
QString exportInvoice(db::Connection& connection, qint32 id, const QString& folder,
                      const QDateTime& created = QDateTime::currentDateTimeUtc());

} // namespace tav::ksef
