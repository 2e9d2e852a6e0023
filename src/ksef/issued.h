#pragma once

#include "connection.h"
#include "invoice.h"

#include <QByteArray>

// An issued "Faktura" says what it said on the day it was issued. A "Faktura"
// counts as issued from its first print, export or sending: from then on the
// seller block, the seller's VAT status and exemption basis, place, bank and
// the buyer's data come from what was stored then, not from today's settings
// or contractor, and its FA(3) file, once made, is the same bytes for every
// export and the sending. A changed setting applies to new documents only.
// Rachunek and Paragon are not fixed: they always print with today's values.
namespace tav::ksef {

// Document `documentId` as it is to be printed: a "Faktura" through
// issuedInvoice, any other kind as it stands now. `kind` gets its letter.
Invoice documentToPrint(db::Connection& connection, int documentId, QString& kind);

// The "Faktura" with the header it was issued with; the first call stores
// today's header and so issues it. KsefError when it is not a "Faktura".
Invoice issuedInvoice(db::Connection& connection, int documentId);

// The FA(3) file of the "Faktura": the stored bytes, or at the first call
// the file made from the issued header, checked (the export's checks and the
// schema) and stored in one transaction. KsefError with a Polish message when
// it cannot be made; nothing is stored then.
QByteArray issuedInvoiceXml(db::Connection& connection, int documentId);

// Whether the document has been issued: its header is stored.
bool isIssued(db::Connection& connection, int documentId);

// A party as the issued header keeps it (compact JSON), and back.
QString partyToJson(const Party& party);
Party partyFromJson(const QString& json);

} // namespace tav::ksef
