/*
 * Writes the seller's block for printed documents, leaving out unfilled details without a gap.
 */
#include "documentparts.h"

#include "global.h"
#include "printtopdf.h"

namespace tav::pdf {

bool notBlank(const QString& text) {
    return !text.trimmed().isEmpty();
}

double WriteSellerDetails(PdfDocument& pdf, double position) {
    pdf.setFont(kFontRegular, 8);
    // Moves down only after writing, so a skipped field takes no room: from 40, one PFirma2 line,
    // PAddress1 and PNIP return 70.
    auto line = [&](const QString& text) {
        pdf.writeText(55, position, text);
        position += 10;
    };
    if (notBlank(settings().PFirma2)) {
        for (const QString& part : WrapText(settings().PFirma2, 45))
            line(part);
    }
    if (notBlank(settings().PAddress1))
        line(settings().PAddress1);
    if (notBlank(settings().PAddress2))
        line(settings().PAddress2);
    if (!settings().PNIP.isEmpty())
        line(QStringLiteral("NIP: ") + settings().PNIP);
    return position;
}

} // namespace tav::pdf
