#include "documentparts.h"

#include "global.h"
#include "printtopdf.h"

namespace tav::pdf {

bool notBlank(const QString& text) {
    return !text.trimmed().isEmpty();
}

double WriteSellerDetails(PdfDocument& pdf, double position) {
    pdf.setFont(kFontRegular, 8);
    auto line = [&](const QString& text) {
        pdf.writeText(55, position, text);
        position += 10;
    };
    if (notBlank(PFirma2)) {
        for (const QString& part : WrapText(PFirma2, 45))
            line(part);
    }
    if (notBlank(PAddress1))
        line(PAddress1);
    if (notBlank(PAddress2))
        line(PAddress2);
    if (!PNIP.isEmpty())
        line(QStringLiteral("NIP: ") + PNIP);
    return position;
}

} // namespace tav::pdf
