#include "printtopdf.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tav::pdf {

namespace {

qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

} // namespace

QStringList WrapText(const QString& text, int maxLen) {
    QStringList lines;
    QString line;
    qsizetype lineBytes = 0;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const qsizetype wordBytes = utf8Length(word);
        if (line.isEmpty()) {
            line = word;
            lineBytes = wordBytes;
        } else if (lineBytes + 1 + wordBytes <= maxLen) {
            line += QLatin1Char(' ') + word;
            lineBytes += 1 + wordBytes;
        } else {
            lines.append(line);
            line = word;
            lineBytes = wordBytes;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString RightAlignedColText(const QString& text, int maxLen) {
    const qsizetype padding = maxLen - utf8Length(text);
    if (padding <= 0)
        return text;
    return QString(padding, QLatin1Char(' ')) + text;
}

void WriteRightAlignedColMono(PdfDocument& pdf, double xLeft, double y, const QString& text,
                              int maxLen) {
    pdf.writeText(xLeft, y, RightAlignedColText(text, maxLen));
}

QImage DoubleHeaderBoxImage() {
    QImage image(1800, 225, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    const QRgb grey = qRgb(230, 230, 230);
    for (int y = 0; y < 75; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line, line + 750, grey);
        std::fill(line + 825, line + 1575, grey);
    }
    return image;
}

// The bar never changes: it is drawn and encoded once per process.
static QByteArray headerBoxBmp() {
    QByteArray bmp;
    QBuffer stream(&bmp);
    stream.open(QIODevice::WriteOnly);
    if (!DoubleHeaderBoxImage().save(&stream, "BMP"))
        throw PdfError(QStringLiteral("Nie można przygotować obrazu nagłówka."));
    return bmp;
}

void InsertDoubleHeaderBoxAsImageToPDF(PdfDocument& pdf) {
    // Decoding and compressing the bar took most of a document's time; the
    // compressed samples are the same for every document.
    static const PreparedImage bar = prepareImage(headerBoxBmp(), ImageDecoder::Bmp);
    const int image = pdf.addImage(bar);
    pdf.drawImage(50, 210, 600, 45, image);
}

void InsertLogo(PdfDocument& pdf, const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PdfError(QStringLiteral("Nie można otworzyć pliku logo „%1”: %2")
                           .arg(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const bool png =
        QFileInfo(fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    int image = -1;
    try {
        image = pdf.addImage(bytes, png ? ImageDecoder::Png : ImageDecoder::Jpeg);
    } catch (const PdfError& e) {
        throw PdfError(QStringLiteral("Logo „%1”: %2").arg(fileName, e.message()));
    }
    pdf.drawImage(50, 160, 120, 120, image);
}

} // namespace tav::pdf
