#include "fontface.h"

#include <podofo/podofo.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tav::pdf {

namespace {

using PoDoFo::pdf_int64;
using PoDoFo::pdf_long;
using PoDoFo::pdf_utf16be;

// What embedding a subset adds to a document, as the bytes PoDoFo wrote
// then: enough to add the same objects to another document without
// FreeType, the subsetter or zlib.
struct EmbeddedSubset {
    std::optional<PoDoFo::PdfArray> widths; // the CID font's W, when any glyph is used
    QByteArray toUnicode;                   // Flate data of the Unicode map
    QByteArray cidSet;                      // Flate data of the CIDSet; empty when none
    QByteArray fontFile;                    // Flate data of the TrueType subset
    pdf_int64 fontFileLength = 0;           // the subset's length before compression
};

// Sets of characters kept per face. A document's set depends on its names
// and figures; a handful of sets covers repeated prints of the same
// documents, and a full cache starts again with its oldest set dropped.
constexpr std::size_t kKeptSubsets = 32;

} // namespace

// One font file for the whole process. FreeType's face is not safe to use
// from two threads at once, so every FreeType call goes through freeType_;
// what documents ask most often (glyph ids, the fixed metrics) is read once
// here and then read without a lock.
class FontFace {
public:
    explicit FontFace(const QByteArray& bytes);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    template <typename F> auto withFreeType(F&& call) const {
        const std::lock_guard lock(freeType_);
        return std::forward<F>(call)(*metrics_);
    }

    long glyphId(long unicode) const {
        if (symbol_)
            unicode |= 0xf000;
        return unicode >= 0 && std::size_t(unicode) < glyphs_.size() ? glyphs_[std::size_t(unicode)]
                                                                     : 0;
    }
    double glyphWidth(int glyph) const {
        return withFreeType(
            [&](const PoDoFo::PdfFontMetricsFreetype& m) { return m.GetGlyphWidth(glyph); });
    }

    const char* data() const { return metrics_->GetFontData(); }
    pdf_long size() const { return metrics_->GetFontDataLen(); }
    bool symbol() const { return symbol_; }

    // Values that do not depend on the size, and those per point of size.
    struct Fixed {
        std::string name;
        double bbox[4] = {0, 0, 0, 0};
        unsigned int weight = 0;
        int italicAngle = 0;
        double pdfAscent = 0, pdfDescent = 0;
        double ascent = 0, descent = 0, lineSpacing = 0;
        double underlineThickness = 0, underlinePosition = 0;
        double strikeOutPosition = 0, strikeoutThickness = 0;
    };
    const Fixed& fixed() const { return fixed_; }

    std::optional<EmbeddedSubset> subset(const std::vector<pdf_utf16be>& chars) const;
    void keepSubset(const std::vector<pdf_utf16be>& chars, EmbeddedSubset subset) const;

private:
    mutable std::mutex freeType_;
    FT_Library library_ = nullptr;
    std::unique_ptr<PoDoFo::PdfFontMetricsFreetype> metrics_;
    std::vector<std::uint16_t> glyphs_; // by UTF-16 code unit, 0 when the font has none
    bool symbol_ = false;
    Fixed fixed_;

    mutable std::mutex subsetLock_;
    mutable std::map<std::vector<pdf_utf16be>, EmbeddedSubset> subsets_;
    mutable std::deque<std::vector<pdf_utf16be>> subsetOrder_;
};

FontFace::FontFace(const QByteArray& bytes) {
    if (FT_Init_FreeType(&library_) != 0)
        PODOFO_RAISE_ERROR(PoDoFo::ePdfError_FreeType);
    try {
        PoDoFo::PdfRefCountedBuffer buffer(std::size_t(bytes.size()));
        std::memcpy(buffer.GetBuffer(), bytes.constData(), std::size_t(bytes.size()));
        metrics_ = std::make_unique<PoDoFo::PdfFontMetricsFreetype>(&library_, buffer, false);
    } catch (...) {
        FT_Done_FreeType(library_);
        throw;
    }
    // Per point: the values PoDoFo multiplies by the font size.
    metrics_->SetFontSize(1.0f);
    symbol_ = metrics_->IsSymbol();
    fixed_.name = metrics_->GetFontname();
    PoDoFo::PdfArray box;
    metrics_->GetBoundingBox(box);
    for (std::size_t i = 0; i < 4 && i < box.size(); ++i)
        fixed_.bbox[i] = box[i].GetReal();
    fixed_.weight = metrics_->GetWeight();
    fixed_.italicAngle = metrics_->GetItalicAngle();
    fixed_.pdfAscent = metrics_->GetPdfAscent();
    fixed_.pdfDescent = metrics_->GetPdfDescent();
    fixed_.ascent = metrics_->GetAscent();
    fixed_.descent = metrics_->GetDescent();
    fixed_.lineSpacing = metrics_->GetLineSpacing();
    fixed_.underlineThickness = metrics_->GetUnderlineThickness();
    fixed_.underlinePosition = metrics_->GetUnderlinePosition();
    fixed_.strikeOutPosition = metrics_->GetStrikeOutPosition();
    fixed_.strikeoutThickness = metrics_->GetStrikeoutThickness();

    // The charmap PoDoFo selected, listed once: the same ids FT_Get_Char_Index
    // gives, without FreeType on every character drawn.
    glyphs_.assign(0x10000, 0);
    FT_Face face = metrics_->GetFace();
    FT_UInt glyph = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
         code = FT_Get_Next_Char(face, code, &glyph)) {
        if (code < glyphs_.size())
            glyphs_[code] = std::uint16_t(glyph);
    }
}

FontFace::~FontFace() {
    metrics_.reset();
    FT_Done_FreeType(library_);
}

std::optional<EmbeddedSubset> FontFace::subset(const std::vector<pdf_utf16be>& chars) const {
    // Copied under the lock: PoDoFo's arrays are not meant for two threads.
    const std::lock_guard lock(subsetLock_);
    const auto it = subsets_.find(chars);
    if (it == subsets_.end())
        return std::nullopt;
    return it->second;
}

void FontFace::keepSubset(const std::vector<pdf_utf16be>& chars, EmbeddedSubset subset) const {
    const std::lock_guard lock(subsetLock_);
    if (!subsets_.emplace(chars, std::move(subset)).second)
        return;
    subsetOrder_.push_back(chars);
    if (subsetOrder_.size() > kKeptSubsets) {
        subsets_.erase(subsetOrder_.front());
        subsetOrder_.pop_front();
    }
}

namespace {

// The metrics of one document font: its own size, scale and subset name
// (PoDoFo keeps them in the metrics object, which the font owns), over the
// face shared by the process.
class FaceMetrics final : public PoDoFo::PdfFontMetrics {
public:
    FaceMetrics(std::shared_ptr<const FontFace> face, const char* subsetPrefix)
        : PdfFontMetrics(PoDoFo::ePdfFontType_TrueType, "", subsetPrefix), face_(std::move(face)) {}

    void GetWidthArray(PoDoFo::PdfVariant& var, unsigned int first, unsigned int last,
                       const PoDoFo::PdfEncoding* encoding) const override {
        face_->withFreeType([&](const PoDoFo::PdfFontMetricsFreetype& m) {
            m.GetWidthArray(var, first, last, encoding);
        });
    }
    double GetGlyphWidth(int glyph) const override { return face_->glyphWidth(glyph); }
    double GetGlyphWidth(const char* glyphName) const override {
        return face_->withFreeType(
            [&](const PoDoFo::PdfFontMetricsFreetype& m) { return m.GetGlyphWidth(glyphName); });
    }
    void GetBoundingBox(PoDoFo::PdfArray& array) const override {
        array.Clear();
        for (const double value : face_->fixed().bbox)
            array.push_back(PoDoFo::PdfVariant(value));
    }
    double CharWidth(unsigned char c) const override { return scaled(unitWidth(c)); }
    double UnicodeCharWidth(unsigned short c) const override { return scaled(unitWidth(c)); }
    double GetLineSpacing() const override { return face_->fixed().lineSpacing * GetFontSize(); }
    double GetUnderlineThickness() const override {
        return face_->fixed().underlineThickness * GetFontSize();
    }
    double GetUnderlinePosition() const override {
        return face_->fixed().underlinePosition * GetFontSize();
    }
    double GetStrikeOutPosition() const override {
        return face_->fixed().strikeOutPosition * GetFontSize();
    }
    double GetStrikeoutThickness() const override {
        return face_->fixed().strikeoutThickness * GetFontSize();
    }
    const char* GetFontData() const override { return face_->data(); }
    pdf_long GetFontDataLen() const override { return face_->size(); }
    const char* GetFontname() const override { return face_->fixed().name.c_str(); }
    unsigned int GetWeight() const override { return face_->fixed().weight; }
    double GetAscent() const override { return face_->fixed().ascent * GetFontSize(); }
    double GetPdfAscent() const override { return face_->fixed().pdfAscent; }
    double GetDescent() const override { return face_->fixed().descent * GetFontSize(); }
    double GetPdfDescent() const override { return face_->fixed().pdfDescent; }
    int GetItalicAngle() const override { return face_->fixed().italicAngle; }
    long GetGlyphId(long unicode) const override { return face_->glyphId(unicode); }
    bool IsSymbol() const override { return face_->symbol(); }

private:
    // The advance of a character in thousandths of the size; PoDoFo gives
    // the control characters none.
    double unitWidth(unsigned short c) const {
        return c < 31 ? 0.0 : face_->glyphWidth(int(face_->glyphId(c)));
    }
    double scaled(double width) const {
        const double size = static_cast<double>(GetFontSize() * GetFontScale() / 100.0);
        return width * size / 1000.0 + size * GetFontCharSpace() / 100.0;
    }

    std::shared_ptr<const FontFace> face_;
};

QByteArray flateData(PoDoFo::PdfObject* object) {
    const PoDoFo::PdfObject* filter = object->GetDictionary().GetKey(PoDoFo::PdfName::KeyFilter);
    auto* stream = dynamic_cast<PoDoFo::PdfMemStream*>(object->GetStream());
    if (!filter || !filter->IsName() || filter->GetName() != PoDoFo::PdfName("FlateDecode") ||
        !stream)
        return {};
    return QByteArray(stream->Get(), qsizetype(stream->GetLength()));
}

void setFlateData(PoDoFo::PdfObject* object, const QByteArray& data) {
    object->GetDictionary().AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("FlateDecode"));
    PoDoFo::PdfMemoryInputStream input(data.constData(), data.size());
    object->GetStream()->SetRawData(&input);
}

// PoDoFo keeps the characters a subset font has drawn in a protected member
// of its CID font class, which the library neither exports nor gives an
// accessor; the member is reached through a class derived only to name it.
struct CharactersOf : PoDoFo::PdfFontCID {
    static const std::set<pdf_utf16be>& font(const PoDoFo::PdfFont& f) {
        return static_cast<const PoDoFo::PdfFontCID&>(f).*(&CharactersOf::m_setUsed);
    }
};

PoDoFo::PdfObject* descendantFont(PoDoFo::PdfFont& font) {
    const PoDoFo::PdfObject* fonts = font.GetObject()->GetIndirectKey("DescendantFonts");
    if (!fonts || !fonts->IsArray() || fonts->GetArray().empty() ||
        !fonts->GetArray()[0].IsReference())
        return nullptr;
    return font.GetObject()->GetOwner()->GetObject(fonts->GetArray()[0].GetReference());
}

PoDoFo::PdfObject* fontDescriptor(PoDoFo::PdfObject* descendant) {
    return descendant ? descendant->GetIndirectKey("FontDescriptor") : nullptr;
}

// What PdfFontCID::EmbedSubsetFont() added to the document, or nothing when
// it is not in the form addKept() repeats.
std::optional<EmbeddedSubset> embedded(PoDoFo::PdfFont& font) {
    PoDoFo::PdfObject* descendant = descendantFont(font);
    PoDoFo::PdfObject* descriptor = fontDescriptor(descendant);
    if (!descriptor)
        return std::nullopt;
    EmbeddedSubset s;
    if (const PoDoFo::PdfObject* widths = descendant->GetDictionary().GetKey("W")) {
        if (!widths->IsArray())
            return std::nullopt;
        s.widths = widths->GetArray();
    }
    PoDoFo::PdfObject* toUnicode = font.GetObject()->GetIndirectKey("ToUnicode");
    PoDoFo::PdfObject* cidSet = descriptor->GetIndirectKey("CIDSet");
    PoDoFo::PdfObject* fontFile = descriptor->GetIndirectKey("FontFile2");
    if (!toUnicode || !fontFile)
        return std::nullopt;
    s.toUnicode = flateData(toUnicode);
    s.fontFile = flateData(fontFile);
    if (cidSet) {
        s.cidSet = flateData(cidSet);
        if (s.cidSet.isEmpty())
            return std::nullopt;
    }
    s.fontFileLength = fontFile->GetDictionary().GetKeyAsLong("Length1", -1);
    if (s.toUnicode.isEmpty() || s.fontFile.isEmpty() || s.fontFileLength < 0)
        return std::nullopt;
    return s;
}

// The objects of PdfFontCID::EmbedFont in its order: the Unicode map, the
// CIDSet, the font file. False when the font is not of the form embedded()
// read, and nothing was added.
bool addKept(PoDoFo::PdfFont& font, const EmbeddedSubset& s) {
    PoDoFo::PdfObject* descendant = descendantFont(font);
    PoDoFo::PdfObject* descriptor = fontDescriptor(descendant);
    if (!descriptor)
        return false;
    PoDoFo::PdfVecObjects* objects = font.GetObject()->GetOwner();
    if (s.widths)
        descendant->GetDictionary().AddKey("W", *s.widths);
    PoDoFo::PdfObject* toUnicode = objects->CreateObject();
    setFlateData(toUnicode, s.toUnicode);
    font.GetObject()->GetDictionary().AddKey("ToUnicode", toUnicode->Reference());
    if (!s.cidSet.isEmpty()) {
        PoDoFo::PdfObject* cidSet = objects->CreateObject();
        setFlateData(cidSet, s.cidSet);
        descriptor->GetDictionary().AddKey("CIDSet", cidSet->Reference());
    }
    PoDoFo::PdfObject* fontFile = objects->CreateObject();
    descriptor->GetDictionary().AddKey("FontFile2", fontFile->Reference());
    fontFile->GetDictionary().AddKey("Length1", PoDoFo::PdfVariant(s.fontFileLength));
    setFlateData(fontFile, s.fontFile);
    return true;
}

} // namespace

std::shared_ptr<const FontFace> fontFace(const QString& absolutePath) {
    static std::mutex lock;
    static std::map<QString, std::shared_ptr<const FontFace>> faces;
    const std::lock_guard guard(lock);
    if (const auto it = faces.find(absolutePath); it != faces.end())
        return it->second;
    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return nullptr;
    auto face = std::make_shared<const FontFace>(bytes);
    faces.emplace(absolutePath, face);
    return face;
}

SubsetFont::SubsetFont(std::shared_ptr<const FontFace> face, const char* subsetPrefix,
                       PoDoFo::PdfVecObjects* objects)
    : face_(std::move(face)) {
    // The metrics are the font's from here on, also when making it fails.
    font_.reset(PoDoFo::PdfFontFactory::CreateFontObject(
        new FaceMetrics(face_, subsetPrefix),
        PoDoFo::ePdfFont_Embedded | PoDoFo::ePdfFont_Subsetting,
        PoDoFo::PdfEncodingFactory::GlobalIdentityEncodingInstance(), objects));
    if (!font_ || !font_->IsSubsetting() || !descendantFont(*font_))
        PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "CID font expected");
}

SubsetFont::~SubsetFont() = default;

void SubsetFont::embed() {
    // PoDoFo embeds at least the space.
    const std::set<pdf_utf16be>& used = CharactersOf::font(*font_);
    const std::vector<pdf_utf16be> chars = used.empty()
                                               ? std::vector<pdf_utf16be>{0x20}
                                               : std::vector<pdf_utf16be>(used.begin(), used.end());
    if (const std::optional<EmbeddedSubset> kept = face_->subset(chars);
        kept && addKept(*font_, *kept))
        return;
    font_->EmbedSubsetFont();
    if (std::optional<EmbeddedSubset> made = embedded(*font_))
        face_->keepSubset(chars, std::move(*made));
}

} // namespace tav::pdf
