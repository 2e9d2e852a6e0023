#include "ksefqrblock.h"

#include "pdferror.h"

#include <qrencode.h>

#include <memory>

namespace tav::pdf {

namespace {

// 2 points a module is 8 dots at 300 dpi: a phone or a scanner reads it from
// a plain office print.
constexpr double kModule = 2.0;
// The quiet zone the standard asks for around the code.
constexpr int kQuietModules = 4;

struct QrDeleter {
    void operator()(QRcode* c) const { QRcode_free(c); }
};

std::unique_ptr<QRcode, QrDeleter> encode(const QString& link) {
    const QByteArray bytes = link.toUtf8();
    std::unique_ptr<QRcode, QrDeleter> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M));
    if (!code)
        throw PdfError(QStringLiteral("Nie można utworzyć kodu QR faktury."));
    return code;
}

} // namespace

double ksefQrSide(const QString& link) {
    return (encode(link)->width + 2 * kQuietModules) * kModule;
}

double drawKsefQr(PdfDocument& pdf, double x, double y, const KsefQr& qr) {
    const auto code = encode(qr.link);
    const int n = code->width;
    const double left = x + kQuietModules * kModule, top = y + kQuietModules * kModule;
    // One rectangle per run of dark modules in a row keeps the file small.
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n;) {
            if (!(code->data[row * n + col] & 1)) {
                ++col;
                continue;
            }
            int end = col;
            while (end < n && (code->data[row * n + end] & 1))
                ++end;
            // drawRectangle takes the lower edge (y grows down the page).
            pdf.drawRectangle(left + col * kModule, top + (row + 1) * kModule,
                              (end - col) * kModule, kModule, 0, true, false);
            col = end;
        }
    }
    const double side = (n + 2 * kQuietModules) * kModule;
    const QString caption = qr.ksefNumber.isEmpty() ? QStringLiteral("OFFLINE") : qr.ksefNumber;
    pdf.setFont(kFontRegular, 6);
    // 3.6 points a character of the 6-point mono face: centred under the code.
    const double width = 3.6 * double(caption.size());
    pdf.writeText(x + (side - width) / 2, y + side + 4, caption);
    return y + side + 8;
}

} // namespace tav::pdf
