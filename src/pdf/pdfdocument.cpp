#include "pdfdocument.h"

#include "buildconfig.h"
#include "fontface.h"

#include <podofo/podofo.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace tav::pdf {

namespace {

QString describe(const PoDoFo::PdfError& e) {
    QString text = QString::fromUtf8(PoDoFo::PdfError::ErrorMessage(e.GetError()));
    if (text.isEmpty())
        text = QString::fromUtf8(PoDoFo::PdfError::ErrorName(e.GetError()));
    for (const auto& info : e.GetCallstack()) {
        if (!info.GetInformation().empty()) {
            text += QStringLiteral(" (%1)").arg(QString::fromStdString(info.GetInformation()));
            break;
        }
    }
    return text;
}

// Runs one writer call and turns a PoDoFo failure into ours, with a Polish
// context the user can act on.
template <typename F> decltype(auto) guarded(const char* context, F&& call) {
    try {
        return std::forward<F>(call)();
    } catch (const PoDoFo::PdfError& e) {
        throw PdfError(QStringLiteral("%1: %2").arg(QString::fromUtf8(context), describe(e)));
    }
}

PoDoFo::PdfString toPdfString(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.constData()));
}

// PoDoFo picks the filter of a stream from a global default when the stream
// is opened for appending. Page content streams stay readable (uncompressed);
// fonts embedded at write time get the default Flate back. The default is one
// for the process, so documents on other threads wait while it is changed.
class DefaultFilter {
public:
    explicit DefaultFilter(PoDoFo::EPdfFilter filter)
        : lock_(mutex()), saved_(PoDoFo::PdfStream::eDefaultFilter) {
        PoDoFo::PdfStream::eDefaultFilter = filter;
    }
    ~DefaultFilter() { PoDoFo::PdfStream::eDefaultFilter = saved_; }
    DefaultFilter(const DefaultFilter&) = delete;
    DefaultFilter& operator=(const DefaultFilter&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    std::lock_guard<std::mutex> lock_;
    PoDoFo::EPdfFilter saved_;
};

const char* decoderName(ImageDecoder decoder) {
    switch (decoder) {
    case ImageDecoder::Bmp:
        return "BMP";
    case ImageDecoder::Png:
        return "PNG";
    case ImageDecoder::Jpeg:
        return "JPEG";
    }
    return "";
}

// Raw 8-bit samples of one channel group, rows packed without padding.
struct Samples {
    QByteArray colour; // RGB
    QByteArray alpha;  // grey, empty when the image is opaque
};

Samples splitSamples(const QImage& decoded) {
    const bool withAlpha = decoded.hasAlphaChannel();
    const QImage image =
        decoded.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const int channels = withAlpha ? 4 : 3;

    Samples out;
    out.colour.resize(qsizetype(width) * height * 3);
    if (withAlpha)
        out.alpha.resize(qsizetype(width) * height);
    char* rgb = out.colour.data();
    char* alpha = out.alpha.data();
    for (int row = 0; row < height; ++row) {
        const uchar* line = image.constScanLine(row);
        for (int col = 0; col < width; ++col) {
            const uchar* px = line + qsizetype(col) * channels;
            *rgb++ = char(px[0]);
            *rgb++ = char(px[1]);
            *rgb++ = char(px[2]);
            if (withAlpha)
                *alpha++ = char(px[3]);
        }
    }
    return out;
}

} // namespace

class PdfDocument::Impl {
public:
    struct Font {
        PoDoFo::PdfFont* font;
        QString name;
    };

    PoDoFo::PdfMemDocument doc;
    // The document's fonts, made over faces parsed once per process instead
    // of by the document's font cache, which reads and parses the files anew
    // for every document. Destroyed before the document.
    std::vector<std::unique_ptr<SubsetFont>> subsets;
    // The prefix of the latest subset's name: "AAAAAA+", "BAAAAA+", ... as
    // the font cache names them, so that the file stays the same.
    char subsetPrefix[8] = {'A' - 1, 'A', 'A', 'A', 'A', 'A', '+', '\0'};
    PoDoFo::PdfPainter painter;
    std::vector<Font> fonts;
    std::vector<std::unique_ptr<PoDoFo::PdfImage>> images;
    PoDoFo::PdfPage* page = nullptr;
    int pageCount = 0;
    bool painting = false;
    bool finished = false;
    int fontIndex = -1;
    int fontSize = 0;

    ~Impl() {
        // The painter complains on destruction when a page is still open.
        if (painting) {
            try {
                painter.FinishPage();
            } catch (const PoDoFo::PdfError&) {
            }
        }
    }

    void requireOpen() const {
        if (finished)
            throw PdfError(QStringLiteral("Dokument PDF został już zapisany."));
    }

    PoDoFo::PdfPainter& canvas() {
        requireOpen();
        if (!page)
            throw PdfError(QStringLiteral("Dokument PDF nie ma jeszcze żadnej strony."));
        if (!painting) {
            DefaultFilter plain(PoDoFo::ePdfFilter_None);
            guarded("Nie można rozpocząć rysowania strony PDF", [&] { painter.SetPage(page); });
            painting = true;
        }
        return painter;
    }

    void finishPage() {
        if (!painting)
            return;
        painting = false;
        guarded("Nie można zakończyć strony PDF", [&] { painter.FinishPage(); });
    }

    static double pdfY(double y) { return kPageHeight - y; }

    const char* nextSubsetPrefix() {
        for (int i = 0; i < 6; ++i) {
            if (++subsetPrefix[i] <= 'Z')
                break;
            subsetPrefix[i] = 'A';
        }
        return subsetPrefix;
    }
};

namespace {

// PoDoFo's settings and shared objects for the process, set and made once
// before the first document, not by documents on several threads at once.
void preparePoDoFo() {
    static std::once_flag once;
    std::call_once(once, [] {
        // PoDoFo would print its own diagnostics to stderr; ours are exceptions.
        PoDoFo::PdfError::EnableLogging(false);
        PoDoFo::PdfError::EnableDebug(false);
        PoDoFo::PdfEncodingFactory::GlobalIdentityEncodingInstance();
    });
}

} // namespace

PdfDocument::PdfDocument() : d((preparePoDoFo(), std::make_unique<Impl>())) {
    d->doc.SetPdfVersion(PoDoFo::ePdfVersion_1_4);
}

PdfDocument::~PdfDocument() = default;

void PdfDocument::setInfo(const QString& title, const QString& keywords) {
    d->requireOpen();
    guarded("Nie można ustawić informacji o dokumencie PDF", [&] {
        PoDoFo::PdfInfo* info = d->doc.GetInfo();
        info->SetTitle(toPdfString(title));
        info->SetAuthor(toPdfString(QString::fromUtf8(build::kPdfAuthor)));
        info->SetProducer(toPdfString(QString::fromUtf8(build::kPdfProducer)));
        info->SetCreator(toPdfString(QStringLiteral("TAV 1.0")));
        info->SetKeywords(toPdfString(keywords));
        PoDoFo::PdfString now;
        PoDoFo::PdfDate().ToString(now);
        info->SetCustomKey(PoDoFo::PdfName("CreationDate"), now);
    });
}

int PdfDocument::registerFont(const QString& path, const QString& name) {
    d->requireOpen();
    const QFileInfo file(path);
    // Checked first so that the message names the file and the folder it was
    // looked for in: the fonts are found relative to the current directory.
    if (!file.isFile() || !file.isReadable()) {
        throw PdfError(
            QStringLiteral("Nie można odczytać pliku czcionki „%1” (katalog bieżący: %2).")
                .arg(path, QDir::currentPath()));
    }
    PoDoFo::PdfFont* font = guarded("Nie można wczytać czcionki", [&]() -> PoDoFo::PdfFont* {
        std::shared_ptr<const FontFace> face = fontFace(file.absoluteFilePath());
        if (!face)
            return nullptr;
        d->subsets.push_back(std::make_unique<SubsetFont>(std::move(face), d->nextSubsetPrefix(),
                                                          &d->doc.GetObjects()));
        return d->subsets.back()->font();
    });
    if (!font)
        throw PdfError(QStringLiteral("Nie można wczytać czcionki z pliku „%1”.").arg(path));
    d->fonts.push_back({font, name});
    return int(d->fonts.size()) - 1;
}

namespace {
QString& systemFontFolderValue() {
    static QString folder;
    return folder;
}
} // namespace

void setSystemFontFolder(const QString& folder) {
    systemFontFolderValue() = folder;
}

void PdfDocument::registerDocumentFonts() {
    // A fonts/ folder of the working directory wins: a source-tree runtime
    // and older installations keep their own copies there.
    const QString& system = systemFontFolderValue();
    const QString folder = QDir(QStringLiteral("fonts")).exists() || system.isEmpty()
                               ? QStringLiteral("fonts")
                               : system;
    // The files are the monospaced faces although the names say Sans: column
    // alignment by padding with spaces depends on equal character widths.
    registerFont(folder + QStringLiteral("/FreeMono.ttf"), QStringLiteral("FreeSans"));
    registerFont(folder + QStringLiteral("/FreeMonoBold.ttf"), QStringLiteral("FreeSansBold"));
    registerFont(folder + QStringLiteral("/FreeMonoOblique.ttf"),
                 QStringLiteral("FreeSansOblique"));
}

int PdfDocument::fontCount() const {
    return int(d->fonts.size());
}

QString PdfDocument::fontName(int index) const {
    if (index < 0 || index >= fontCount())
        throw PdfError(QStringLiteral("Nieznany numer czcionki PDF: %1.").arg(index));
    return d->fonts[std::size_t(index)].name;
}

int PdfDocument::addPage() {
    d->requireOpen();
    d->finishPage();
    d->page = guarded("Nie można dodać strony PDF", [&] {
        return d->doc.CreatePage(PoDoFo::PdfRect(0, 0, kPageWidth, kPageHeight));
    });
    return d->pageCount++;
}

int PdfDocument::pageCount() const {
    return d->pageCount;
}

void PdfDocument::setFont(int index, int sizePoints) {
    d->requireOpen();
    if (index < 0 || index >= fontCount())
        throw PdfError(QStringLiteral("Nieznany numer czcionki PDF: %1.").arg(index));
    if (sizePoints <= 0)
        throw PdfError(QStringLiteral("Niepoprawny rozmiar czcionki PDF: %1.").arg(sizePoints));
    d->fontIndex = index;
    d->fontSize = sizePoints;
}

void PdfDocument::writeText(double x, double y, const QString& text) {
    auto& painter = d->canvas();
    if (d->fontIndex < 0)
        throw PdfError(QStringLiteral("Nie wybrano czcionki przed pisaniem tekstu w PDF."));
    if (text.isEmpty())
        return;
    guarded("Nie można zapisać tekstu w PDF", [&] {
        // Font objects are shared by all text, so the size is set per call.
        PoDoFo::PdfFont* font = d->fonts[std::size_t(d->fontIndex)].font;
        font->SetFontSize(float(d->fontSize));
        painter.SetFont(font);
        painter.DrawText(x, Impl::pdfY(y), toPdfString(text));
    });
}

void PdfDocument::drawLine(double x1, double y1, double x2, double y2, double lineWidth) {
    auto& painter = d->canvas();
    guarded("Nie można narysować linii w PDF", [&] {
        painter.SetStrokeWidth(lineWidth);
        painter.DrawLine(x1, Impl::pdfY(y1), x2, Impl::pdfY(y2));
    });
}

void PdfDocument::drawRectangle(double x, double y, double w, double h, double lineWidth, bool fill,
                                bool stroke) {
    auto& painter = d->canvas();
    if (!fill && !stroke)
        return;
    guarded("Nie można narysować prostokąta w PDF", [&] {
        painter.SetStrokeWidth(lineWidth);
        painter.Rectangle(x, Impl::pdfY(y), w, h);
        if (fill && stroke)
            painter.FillAndStroke();
        else if (fill)
            painter.Fill();
        else
            painter.Stroke();
    });
}

namespace {

QImage decodeImage(const QByteArray& bytes, ImageDecoder decoder) {
    const char* format = decoderName(decoder);
    // Decoding first through Qt with the named format only: it rejects data
    // of any other format, and a JPEG that Qt reads completely will not make
    // libjpeg inside PoDoFo fail half-way.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        throw PdfError(QStringLiteral("Nie można odczytać obrazu %1: %2")
                           .arg(QString::fromLatin1(format), reader.errorString()));
    }
    return decoded;
}

// A zlib stream, which is what the FlateDecode filter reads; qCompress puts a
// four-byte length in front of it.
QByteArray flate(const QByteArray& raw) {
    return qCompress(raw).mid(4);
}

// An image XObject over samples that are already Flate-compressed.
void setCompressedSamples(PoDoFo::PdfImage& image, unsigned width, unsigned height,
                          const QByteArray& compressed) {
    image.GetObject()->GetDictionary().AddKey(PoDoFo::PdfName::KeyFilter,
                                              PoDoFo::PdfName("FlateDecode"));
    PoDoFo::PdfMemoryInputStream samples(compressed.constData(), compressed.size());
    image.SetImageDataRaw(width, height, 8, &samples);
}

} // namespace

PreparedImage prepareImage(const QByteArray& bytes, ImageDecoder decoder) {
    const QImage decoded = decodeImage(bytes, decoder);
    if (decoder == ImageDecoder::Jpeg) {
        PreparedImage prepared;
        prepared.width = unsigned(decoded.width());
        prepared.height = unsigned(decoded.height());
        prepared.jpeg = bytes;
        return prepared;
    }
    const Samples samples = splitSamples(decoded);
    PreparedImage prepared;
    prepared.width = unsigned(decoded.width());
    prepared.height = unsigned(decoded.height());
    prepared.colour = flate(samples.colour);
    if (!samples.alpha.isEmpty())
        prepared.alpha = flate(samples.alpha);
    return prepared;
}

int PdfDocument::addImage(const QByteArray& bytes, ImageDecoder decoder) {
    d->requireOpen();
    return addImage(prepareImage(bytes, decoder));
}

int PdfDocument::addImage(const PreparedImage& prepared) {
    d->requireOpen();
    auto image = guarded("Nie można dodać obrazu do PDF", [&] {
        auto img = std::make_unique<PoDoFo::PdfImage>(&d->doc);
        if (!prepared.jpeg.isEmpty()) {
            // Kept as DCT data: smaller than re-encoding the decoded pixels.
            img->LoadFromJpegData(reinterpret_cast<const unsigned char*>(prepared.jpeg.constData()),
                                  prepared.jpeg.size());
            return img;
        }
        if (!prepared.alpha.isEmpty()) {
            PoDoFo::PdfImage mask(&d->doc);
            mask.SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceGray);
            setCompressedSamples(mask, prepared.width, prepared.height, prepared.alpha);
            img->SetImageSoftmask(&mask);
        }
        img->SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceRGB);
        setCompressedSamples(*img, prepared.width, prepared.height, prepared.colour);
        return img;
    });
    d->images.push_back(std::move(image));
    return int(d->images.size()) - 1;
}

void PdfDocument::drawImage(double x, double y, double w, double h, int imageIndex) {
    auto& painter = d->canvas();
    if (imageIndex < 0 || imageIndex >= int(d->images.size()))
        throw PdfError(QStringLiteral("Nieznany numer obrazu PDF: %1.").arg(imageIndex));
    guarded("Nie można narysować obrazu w PDF", [&] {
        // An image XObject fills the unit square, so the scale is the size.
        painter.DrawXObject(x, Impl::pdfY(y), d->images[std::size_t(imageIndex)].get(), w, h);
    });
}

QByteArray PdfDocument::toBytes() {
    d->requireOpen();
    d->finishPage();
    d->finished = true;
    return guarded("Nie można utworzyć pliku PDF", [&] {
        DefaultFilter compressed(PoDoFo::ePdfFilter_FlateDecode);
        PoDoFo::PdfRefCountedBuffer buffer;
        PoDoFo::PdfOutputDevice device(&buffer);
        // What the document's Write does for the subsets of its own cache.
        for (const auto& subset : d->subsets)
            subset->embed();
        d->doc.Write(&device);
        return QByteArray(buffer.GetBuffer(), qsizetype(device.GetLength()));
    });
}

void PdfDocument::save(const QString& path) {
    const QByteArray bytes = toBytes();
    // Written beside the file and renamed over it once complete, as QSaveFile
    // does, but without waiting for the disk to confirm the data (QSaveFile
    // syncs on commit): that wait was most of the time of a printout, which
    // the program makes again from the database whenever it is printed.
    // A name of its own beside the file. A new file gets the permissions of
    // new files (0666 less the umask), as QSaveFile gives them.
    QFile file;
    int attempts = 0;
    do {
        file.setFileName(path + QStringLiteral(".%1").arg(QRandomGenerator::system()->generate(), 8,
                                                          16, QLatin1Char('0')));
    } while (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.exists() &&
             ++attempts < 16);
    if (!file.isOpen())
        throw PdfError(
            QStringLiteral("Nie można utworzyć pliku „%1”: %2").arg(path, file.errorString()));
    auto fail = [&](const QString& reason) {
        file.remove();
        throw PdfError(QStringLiteral("Nie można zapisać pliku „%1”: %2").arg(path, reason));
    };
    // A file replaced keeps its permissions, as QSaveFile keeps them.
    if (const QFileInfo old(path); old.exists() && !file.setPermissions(old.permissions()))
        fail(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(file.errorString());
    file.close();
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(path).constData()) != 0)
        fail(qt_error_string(errno));
}

} // namespace tav::pdf
