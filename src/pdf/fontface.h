#pragma once

#include <QString>

#include <memory>

namespace PoDoFo {
class PdfFont;
class PdfVecObjects;
} // namespace PoDoFo

// The document fonts behind PdfDocument. Reading and parsing a TrueType file
// and cutting the subset a document embeds cost more than drawing the whole
// document, and every document uses the same few files with mostly the same
// characters: both are done once per process and shared by the documents of
// every thread.
namespace tav::pdf {

class FontFace;

// The TrueType file at `absolutePath`, read and parsed at its first use in
// the process. Null when the file cannot be read; a file FreeType cannot
// parse throws PoDoFo::PdfError (and is tried again at the next call).
std::shared_ptr<const FontFace> fontFace(const QString& absolutePath);

// A Type0 font of one document over a face shared by the process, named
// `subsetPrefix` and the face's PostScript name, its text encoded as glyph
// ids (Identity-H).
class SubsetFont {
public:
    SubsetFont(std::shared_ptr<const FontFace> face, const char* subsetPrefix,
               PoDoFo::PdfVecObjects* objects);
    ~SubsetFont();
    SubsetFont(const SubsetFont&) = delete;
    SubsetFont& operator=(const SubsetFont&) = delete;

    PoDoFo::PdfFont* font() const { return font_.get(); }

    // Embeds the glyphs of the text drawn with the font, with their widths
    // and Unicode map; once, when the drawing is done. A set of characters
    // that any document of the process embedded before is embedded from the
    // bytes made then: the same objects, in the same order, with the same
    // bytes.
    void embed();

private:
    std::shared_ptr<const FontFace> face_;
    std::unique_ptr<PoDoFo::PdfFont> font_;
};

} // namespace tav::pdf
