#pragma once

#include "pdfdocument.h"

#include <QString>

namespace tav::pdf {

// KOD I of an invoice in KSeF: the QR code of the verification link drawn as
// vector squares (sharp at any print resolution), with the KSeF number under
// it, or "OFFLINE" while KSeF has not given one.
struct KsefQr {
    QString link;
    QString ksefNumber;
};

// The side of the square drawn for `link` at (x, y), top left, in points.
double ksefQrSide(const QString& link);
// Draws the code and its caption; returns the y under the caption.
double drawKsefQr(PdfDocument& pdf, double x, double y, const KsefQr& qr);

} // namespace tav::pdf
