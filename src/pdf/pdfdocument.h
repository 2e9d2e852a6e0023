#pragma once

#include "pdferror.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace tav::pdf {

// A4 portrait in points; every page of every document has this size.
inline constexpr double kPageWidth = 595.0;
inline constexpr double kPageHeight = 842.0;

// Indexes of the document font set, fixed by the order of registration in
// PdfDocument::registerDocumentFonts().
inline constexpr int kFontRegular = 0;
inline constexpr int kFontBold = 1;
inline constexpr int kFontOblique = 2;

enum class ImageDecoder { Bmp, Png, Jpeg };

// Where the document fonts are read from when the current directory has no
// "fonts" folder: the folder the font package installs them in. Empty (the
// default) means nowhere else.
void setSystemFontFolder(const QString& folder);

// A picture checked, decoded and compressed once (Flate), ready to be placed
// into any number of documents without decoding or compressing it again. A
// JPEG is checked once and kept as its own DCT data.
struct PreparedImage {
    unsigned width = 0;
    unsigned height = 0;
    QByteArray colour; // compressed RGB samples
    QByteArray alpha;  // compressed grey samples, empty when the picture is opaque
    QByteArray jpeg;   // the JPEG file's bytes; colour and alpha are then empty
};

// Decodes with the named decoder only. Throws PdfError.
PreparedImage prepareImage(const QByteArray& bytes, ImageDecoder decoder);

// The PDF writer as the generators see it. Coordinates are points with the
// origin in the top-left corner and y growing downward; text is placed by the
// start of its baseline; a rectangle or image given (x, y, w, h) has its
// lower-left corner at (x, y), so it covers y - h to y down the page.
// All drawing goes to the current page, which is the page added last.
//
// Texts are QStrings; the file gets them as Unicode (information fields as
// UTF-16, page text through embedded font subsets with a Unicode map).
// Every failure is thrown as tav::pdf::PdfError.
class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Title and keywords as given; Author and Producer from the build
    // settings, Creator "TAV 1.0", creation date now (local time).
    void setInfo(const QString& title, const QString& keywords);

    // Embeds the TrueType file as a subset of the glyphs used. The file is
    // read and parsed at its first use in the process (keyed by its absolute
    // path), and a subset already made for the same characters is reused.
    // Returns the font index: 0, 1, 2, ... in order of registration.
    int registerFont(const QString& path, const QString& name);
    // The three faces of the document font set, from "fonts/" under the
    // current directory (or, without that folder, from the system font
    // folder), at the indexes kFontRegular, kFontBold, kFontOblique.
    void registerDocumentFonts();
    int fontCount() const;
    QString fontName(int index) const;

    // Appends an A4 page and makes it current. Returns its index (from 0).
    int addPage();
    int pageCount() const;

    void setFont(int index, int sizePoints);
    void writeText(double x, double y, const QString& text);
    void drawLine(double x1, double y1, double x2, double y2, double lineWidth);
    void drawRectangle(double x, double y, double w, double h, double lineWidth, bool fill = false,
                       bool stroke = true);

    // Decodes the image with the named decoder only: bytes of another format
    // fail. Transparency of PNG images is kept. Returns the image index.
    int addImage(const QByteArray& bytes, ImageDecoder decoder);
    int addImage(const PreparedImage& image);
    void drawImage(double x, double y, double w, double h, int imageIndex);

    // The finished file. A document is written once: afterwards it accepts
    // no more drawing.
    QByteArray toBytes();
    // Writes the file through a temporary file in the same folder that
    // replaces `path` only when everything was written.
    void save(const QString& path);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tav::pdf
