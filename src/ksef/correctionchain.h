#pragma once

#include "connection.h"
#include "invoice.h"

// Reading corrective invoices ("faktura korygująca", kind "k"). A correction
// belongs to the "Faktura" it corrects; several corrections of one invoice
// form a chain, each starting from the state the previous one left.
namespace tav::ksef {

inline constexpr char kCorrectionKind[] = "k";

// The invoice as it stands after its corrections, which the next correction
// starts from: the issued "Faktura" (issuing it now when it was not yet) with
// the lines and buyer of its latest correction. `latestId` gets the id of
// that correction, 0 when there is none. KsefError with a Polish message for a
// document that is not a "Faktura", or one whose sending KSeF has not yet
// answered.
Invoice correctionBase(db::Connection& connection, qint32 invoiceId, qint32& latestId);

// Fills `inv` (loaded from tav_sprzedaz for correction `id`) with what makes
// it a correction: the corrected invoice, reason, lines before and after, and
// the buyer it states. inv.lines become the lines after the correction.
void loadCorrection(db::Connection& connection, qint32 id, Invoice& inv);

// The corrections of invoice `invoiceId`, oldest first.
std::vector<qint32> correctionsOf(db::Connection& connection, qint32 invoiceId);

} // namespace tav::ksef
