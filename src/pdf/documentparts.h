#pragma once

#include "pdfdocument.h"

#include <QString>

// Pieces shared by the sales document and the annual statements.
namespace tav::pdf {

// The lowest y that anything on a page may reach. Printers leave a strip of
// up to about a centimetre blank at the bottom edge, so content that would
// go further starts a new page instead.
inline constexpr double kLowestY = kPageHeight - 30;

// True when `text` holds more than blanks.
bool notBlank(const QString& text);

// The seller's lines under the name, regular 8 points at x = 55 from
// `position` down, 10 points each: PFirma2 (wrapped at 45 bytes), PAddress1,
// PAddress2 when not blank, "NIP: " and PNIP when not empty. Returns the
// position under the last line.
double WriteSellerDetails(PdfDocument& pdf, double position);

} // namespace tav::pdf
