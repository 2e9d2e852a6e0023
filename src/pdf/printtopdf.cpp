/*
 * Fits text into the columns of printed documents and places two pictures, the header bar and the
 * firm's logo. The wrapping functions return plain lines and leave the writing to the caller; the
 * strict one, which may break words, steps in only where the byte-based one gives too long a line.
 * Both pictures are prepared once and kept in function statics for later documents: the bar for
 * good, the logo until its file changes. A mutex guards the logo, because documents can be
 * generated off the GUI thread.
 */
#include "printtopdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <mutex>

namespace tav::pdf {

namespace {

// Bytes, not characters: "żółć" counts as 8.
qsizetype utf8Length(const QString& text) {
    return text.toUtf8().size();
}

} // namespace

QStringList WrapText(const QString& text, int maxLen) {
    QStringList lines;
    QString line;
    // Kept as a running count so that the line is not encoded again for each word. With maxLen 7,
    // "ala ma kota" counts 3, then 6, and "kota" would make 11, so it starts a second line.
    qsizetype lineBytes = 0;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const qsizetype wordBytes = utf8Length(word);
        // Empty words at the start of a line replace one another, so leading spaces are lost,
        // while "a  b" inside a line keeps both of its spaces.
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

namespace {

bool isBreakMark(QChar c) {
    return c == u'/' || c == u'-' || c == u',';
}

// Where to cut a word longer than the column: the longest piece that ends
// next to a break mark, unless that leaves the line less than half full.
qsizetype cutPosition(const QString& word, int maxChars) {
    // Reads word[cut] from cut = maxChars on, so the word must be longer than the column, as the
    // caller's loop ensures. For 10 characters, "abcdefg/hijkl" is tried at 10, 9 and 8 and cut
    // after the slash; the search stops at 5. A mark may also open the next line.
    for (qsizetype cut = maxChars; cut * 2 >= maxChars && cut > 0; --cut) {
        if (isBreakMark(word[cut - 1]) || isBreakMark(word[cut]))
            return cut;
    }
    return maxChars;
}

} // namespace

QStringList WrapToColumn(const QString& text, int maxChars) {
    // A column of zero or less returns the text whole: the cutting loop below would take nothing
    // off the word and never end.
    if (text.size() <= maxChars || maxChars <= 0)
        return text.isEmpty() ? QStringList() : QStringList{text};
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '))) {
        // A word that has to be broken starts on a fresh line, so its pieces are measured against
        // the full column.
        if (word.size() > maxChars && !line.isEmpty()) {
            lines.append(line);
            line.clear();
        }
        while (word.size() > maxChars) {
            const qsizetype cut = cutPosition(word, maxChars);
            lines.append(word.left(cut));
            word = word.mid(cut);
        }
        // What is left of a broken word is treated like any other, so following words can still
        // join it.
        if (line.isEmpty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= maxChars) {
            line += QLatin1Char(' ') + word;
        } else {
            lines.append(line);
            line = word;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QStringList WrapWithinColumn(const QString& text, int maxBytes, int maxChars) {
    QStringList lines = WrapText(text, maxBytes);
    // A line can keep to maxBytes and still be too wide: with the sales table's limits of 67 bytes
    // and 64 characters, 66 plain letters pass the first and exceed the second.
    for (const QString& line : lines) {
        if (line.size() > maxChars)
            return WrapToColumn(text, maxChars);
    }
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
    // Stretched to 600 x 45 points, this gives three pixels to a point across and five down, so a
    // bar of 750 x 75 pixels prints as 250 x 15 points.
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
    // The prepared samples are shared, but the picture has to be added to each document before it
    // can be drawn there.
    const int image = pdf.addImage(bar);
    pdf.drawImage(50, 210, 600, 45, image);
}

namespace {

// The firm's logo, prepared once per process like the header bar. A file
// replaced under the same name (a new logo chosen in the settings) has
// another size or time and is read again.
struct LogoCache {
    std::mutex lock;
    QString key;
    std::shared_ptr<const PreparedImage> image;
};

// A missing file gives an empty key, which InsertLogo never matches against the cache, so the read
// is attempted and raises the error that names the file.
QString logoKey(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    return info.absoluteFilePath() + QLatin1Char('\n') + QString::number(info.size()) +
           QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

std::shared_ptr<const PreparedImage> readLogo(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw PdfError(QStringLiteral("Nie można otworzyć pliku logo „%1”: %2")
                           .arg(fileName, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    file.close();

    const bool png =
        QFileInfo(fileName).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
    try {
        return std::make_shared<const PreparedImage>(
            prepareImage(bytes, png ? ImageDecoder::Png : ImageDecoder::Jpeg));
    } catch (const PdfError& e) {
        // Decoder errors do not know the file, so its name is put in front before they pass on.
        throw PdfError(QStringLiteral("Logo „%1”: %2").arg(fileName, e.message()));
    }
}

} // namespace

void InsertLogo(PdfDocument& pdf, const QString& fileName) {
    static LogoCache cache;
    const QString key = logoKey(fileName);
    std::shared_ptr<const PreparedImage> logo;
    {
        // The lock covers only the lookup and the store, not the slow read. Two threads may
        // therefore both read a new logo; each draws its own copy and the later store stays.
        const std::lock_guard guard(cache.lock);
        if (!key.isEmpty() && key == cache.key)
            logo = cache.image;
    }
    if (!logo) {
        logo = readLogo(fileName);
        // Reached only after a successful read, so a failure leaves the earlier entry in place.
        // The key was taken before reading: a file replaced in between has a different key next
        // time and is read again.
        const std::lock_guard guard(cache.lock);
        cache.key = key;
        cache.image = logo;
    }
    // The local shared pointer keeps the picture alive even if another thread replaces the cached
    // one meanwhile.
    pdf.drawImage(50, 160, 120, 120, pdf.addImage(*logo));
}

} // namespace tav::pdf
