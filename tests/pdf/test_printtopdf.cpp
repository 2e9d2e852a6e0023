/*
 * Checks the text, logo and layout helpers behind the printed pages, first as plain functions and
 * then through finished files. The PDF tests hand GenerateDocument a drawing callback and read the
 * result back: wordBoxes gives text positions, renderPage gives pixels, and pdfimages lists the
 * embedded pictures. Widths come in two units, UTF-8 bytes for WrapText and RightAlignedColText
 * and characters for WrapToColumn, and Polish letters in the tables tell them apart. Page
 * coordinates are points counted from the top left corner, and a rendered page has one pixel per
 * point, so drawing positions can be used directly as pixel positions.
 */
#include "pdfgenerator.h"
#include "pdftesttools.h"
#include "printtopdf.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using tav::pdf::GenerateDocument;
using tav::pdf::PdfDocument;
using tav::pdf::PdfError;
using namespace tav::pdftest;

// --- WrapText -------------------------------------------------------------

struct WrapCase {
    const char* text;
    // Bytes of UTF-8 when the case goes to WrapText, characters when it goes to WrapToColumn.
    int maxLen;
    QStringList lines;
};

// GoogleTest prints the parameter of a failed case through this operator. It finds it by the
// argument's type, so it has to stay in the same namespace as WrapCase.
std::ostream& operator<<(std::ostream& os, const WrapCase& c) {
    return os << '"' << c.text << "\" / " << c.maxLen;
}

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, GivesLines) {
    EXPECT_EQ(tav::pdf::WrapText(QString::fromUtf8(GetParam().text), GetParam().maxLen),
              GetParam().lines);
}

// "abc de" is exactly 6 bytes: it stays together at a limit of 6 and splits at 5. A single word is
// never cut, so the 30 characters pass whole through a limit of 20. In "ab  cd" at 5 the empty
// word makes "ab " (3 bytes), and adding " cd" would give 6, so the first line keeps its trailing
// space.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTextTest,
    testing::Values(WrapCase{"abc de fghi", 6, {"abc de", "fghi"}},
                    WrapCase{"abc de fghi", 5, {"abc", "de", "fghi"}},
                    WrapCase{
                        "abcdefghijklmnopqrstuvwxyz0123", 20, {"abcdefghijklmnopqrstuvwxyz0123"}},
                    WrapCase{"", 10, {}}, WrapCase{"    ", 10, {}},
                    // "łąka" is 6 bytes: "łąka ab" is 9 bytes, over 8 although 7 letters.
                    WrapCase{"łąka ab", 8, {"łąka", "ab"}}, WrapCase{"łąka ab", 9, {"łąka ab"}},
                    // A run of spaces leaves empty words that still cost their space.
                    WrapCase{"ab  cd", 6, {"ab  cd"}}, WrapCase{"ab  cd", 5, {"ab ", "cd"}},
                    WrapCase{"  ab", 10, {"ab"}},
                    // Only the space splits; tabs and line breaks belong to the word.
                    WrapCase{"ab\tcd ef", 5, {"ab\tcd", "ef"}}));

// --- Wrapping into a column of characters -----------------------------------

class WrapToColumnTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapToColumnTest, KeepsEveryLineWithinTheColumn) {
    const QStringList lines =
        tav::pdf::WrapToColumn(QString::fromUtf8(GetParam().text), GetParam().maxLen);
    EXPECT_EQ(lines, GetParam().lines);
    // Checks the width rule by itself, so a wrong expected line in the table cannot hide an
    // overrun.
    for (const QString& line : lines)
        EXPECT_LE(line.size(), GetParam().maxLen) << line.toStdString();
}

// "FV/803/2025" fills all 11 cells, so the break falls before the next slash, which opens the
// second line. In "A/BCDEFGHIJ" the slash is too far from the edge and the text is cut at 8. A
// long word starts on its own line, and its rest can share a line with what follows: "op" and "qr"
// become "op qr".
INSTANTIATE_TEST_SUITE_P(Cases, WrapToColumnTest,
                         testing::Values(
                             // What fits stays exactly as it is, double spaces included.
                             WrapCase{"FV/1/2025", 11, {"FV/1/2025"}},
                             WrapCase{"ab  cd", 6, {"ab  cd"}}, WrapCase{"", 5, {}},
                             // Long pieces break next to a mark, or at the edge when none is near.
                             WrapCase{"FV/803/2025/WZP", 11, {"FV/803/2025", "/WZP"}},
                             WrapCase{"ABCDEFGHIJKLMNO", 5, {"ABCDE", "FGHIJ", "KLMNO"}},
                             WrapCase{"A/BCDEFGHIJ", 8, {"A/BCDEFG", "HIJ"}},
                             WrapCase{
                                 "ab cdefghijklmnop qr", 6, {"ab", "cdefgh", "ijklmn", "op qr"}},
                             // Characters, not bytes: a Polish letter takes one cell.
                             WrapCase{"żółćżółć", 4, {"żółć", "żółć"}},
                             WrapCase{"Kraków Nowa Huta Osiedle, 15.12.2026",
                                      19,
                                      {"Kraków Nowa Huta", "Osiedle, 15.12.2026"}}));

// The second argument is the byte limit, the third the column in characters. In the second case 10
// bytes give "ab cdefgh" and "ij kl"; the first has 9 characters against a column of 6, so that
// result is dropped and the text is wrapped again at 6.
TEST(WrapWithinColumn, RewrapsOnlyTextThatRunsOver) {
    // Fits: the byte-limited wrap, exactly as before (Polish letters count twice).
    EXPECT_EQ(tav::pdf::WrapWithinColumn(QStringLiteral("łąka łąka"), 8, 7),
              (QStringList{QStringLiteral("łąka"), QStringLiteral("łąka")}));
    // A line over the column: the whole text is wrapped within it.
    EXPECT_EQ(
        tav::pdf::WrapWithinColumn(QStringLiteral("ab cdefgh ij kl"), 10, 6),
        (QStringList{QStringLiteral("ab"), QStringLiteral("cdefgh"), QStringLiteral("ij kl")}));
}

// --- Right alignment by padding ----------------------------------------------

struct PadCase {
    const char* text;
    int maxLen;
    // The expected text with its leading spaces; text that already reaches the width comes back
    // unchanged and is never shortened.
    const char* padded;
};

// Names the failing case in the test output, as for WrapCase.
std::ostream& operator<<(std::ostream& os, const PadCase& c) {
    return os << '"' << c.text << "\" / " << c.maxLen;
}

class RightAlignTest : public testing::TestWithParam<PadCase> {};

TEST_P(RightAlignTest, PadsToTheWidthInBytes) {
    EXPECT_EQ(tav::pdf::RightAlignedColText(QString::fromUtf8(GetParam().text), GetParam().maxLen),
              QString::fromUtf8(GetParam().padded));
}

// "12.50" takes 5 of 8, so 3 spaces go in front. "zł" is 2 letters but 3 bytes, so at width 4 it
// gets one space, not two. "Do zapłaty" is already over 8 and stays as it is.
INSTANTIATE_TEST_SUITE_P(Cases, RightAlignTest,
                         testing::Values(PadCase{"12.50", 8, "   12.50"},
                                         PadCase{"1234567.00", 8, "1234567.00"},
                                         PadCase{"12345.00", 8, "12345.00"}, PadCase{"", 3, "   "},
                                         PadCase{"7/2025/F", 11, "   7/2025/F"},
                                         PadCase{"Do zapłaty", 8, "Do zapłaty"},
                                         PadCase{"zł", 4, " zł"}));

class PrintToPdfTest : public PdfWorkDir {};

TEST_F(PrintToPdfTest, RightAlignedColumnEndsAtTheSameCell) {
    const QString file = path(QStringLiteral("kolumna.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        // The font is set first because the width of a cell, and so the place where each number
        // ends, depends on its size.
        pdf.setFont(tav::pdf::kFontRegular, 10);
        tav::pdf::WriteRightAlignedColMono(pdf, 100, 100, QStringLiteral("12.50"), 8);
        tav::pdf::WriteRightAlignedColMono(pdf, 100, 120, QStringLiteral("345.00"), 8);
        tav::pdf::WriteRightAlignedColMono(pdf, 100, 140, QStringLiteral("1234567.00"), 8);
    });

    // FreeMono cells are 0.6 of the size: 6 points at 10 points.
    const auto words = wordBoxes(file);
    // Three padding cells of 6 points move the start from 100 to 118, and the eighth cell ends at
    // 148. The longer "345.00" must end at the same 148.
    EXPECT_NEAR(findWord(words, QStringLiteral("12.50")).xMin, 100 + 3 * 6, 0.5);
    EXPECT_NEAR(findWord(words, QStringLiteral("12.50")).xMax, 100 + 8 * 6, 0.5);
    EXPECT_NEAR(findWord(words, QStringLiteral("345.00")).xMax, 100 + 8 * 6, 0.5);
    // Ten characters do not fit into 8 cells, so there is no padding: the number starts at the
    // left edge and runs out to the right.
    EXPECT_NEAR(findWord(words, QStringLiteral("1234567.00")).xMin, 100, 0.5);
}

// --- Logo ------------------------------------------------------------------

enum class Content { Png, PngWithAlpha, Jpeg, Gif };

QByteArray imageBytes(Content content) {
    if (content == Content::Gif) {
        // A 1 x 1 GIF; Qt cannot write GIF, so the bytes are spelled out.
        return QByteArray::fromHex("47494638396101000100800000000000ffffff21f904010000000"
                                   "02c00000000010001000002024401003b");
    }
    // The half-transparent fill makes real use of the alpha channel, so the PDF needs a separate
    // mask for it.
    QImage image(40, 20,
                 content == Content::PngWithAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(content == Content::PngWithAlpha ? qRgba(200, 0, 0, 100) : qRgb(0, 0, 200));
    QByteArray bytes;
    // The buffer writes straight into bytes, which can therefore be returned without copying
    // anything out.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns one.
    EXPECT_TRUE(image.save(&buffer, content == Content::Jpeg ? "JPEG" : "PNG"));
    return bytes;
}

struct LogoCase {
    // The extension alone picks the decoder; the bytes inside come from content and may disagree
    // with it.
    const char* fileName;
    Content content;
    bool accepted;
    // For a transparent PNG this is "smask", the mask stored as a picture of its own beside the
    // colours.
    const char* listedAs; // what pdfimages -list shows for an accepted logo
};

std::ostream& operator<<(std::ostream& os, const LogoCase& c) {
    return os << c.fileName;
}

class LogoTest : public PdfWorkDir, public testing::WithParamInterface<LogoCase> {};

TEST_P(LogoTest, DecoderFollowsTheExtension) {
    const LogoCase& c = GetParam();
    const QString logo = path(QString::fromUtf8(c.fileName));
    {
        // The inner block closes the file, so that all bytes are on disk before InsertLogo reads
        // it.
        QFile file(logo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(imageBytes(c.content));
    }
    const QString file = path(QStringLiteral("logo.pdf"));
    auto generate = [&] {
        GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) { tav::pdf::InsertLogo(pdf, logo); });
    };
    if (!c.accepted) {
        EXPECT_THROW(generate(), PdfError);
        // An error inside the drawing callback must not leave a half-made PDF under the final
        // name.
        EXPECT_FALSE(QFile::exists(file));
        return;
    }
    ASSERT_NO_THROW(generate());
    const QString list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    EXPECT_TRUE(list.contains(QString::fromUtf8(c.listedAs))) << list.toStdString();
}

// Upper and lower case in the extension make no difference, and a name without one is read as
// JPEG. The last two rows hold valid pictures under the wrong extension: both must fail, so the
// content is not used to guess the format.
INSTANTIATE_TEST_SUITE_P(Files, LogoTest,
                         testing::Values(LogoCase{"logo.png", Content::Png, true, "image"},
                                         LogoCase{"LOGO.PNG", Content::Png, true, "image"},
                                         LogoCase{"Logo.Png", Content::PngWithAlpha, true, "smask"},
                                         LogoCase{"logo.jpg", Content::Jpeg, true, "jpeg"},
                                         LogoCase{"logo.jpeg", Content::Jpeg, true, "jpeg"},
                                         LogoCase{"logo", Content::Jpeg, true, "jpeg"},
                                         LogoCase{"logo.gif", Content::Gif, false, ""},
                                         LogoCase{"logo.jpeg", Content::Png, false, ""},
                                         LogoCase{"logo.png", Content::Jpeg, false, ""}));

TEST_F(PrintToPdfTest, MissingLogoFileFails) {
    const QString file = path(QStringLiteral("logo.pdf"));
    try {
        GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) {
            tav::pdf::InsertLogo(pdf, path(QStringLiteral("brak.png")));
        });
        FAIL() << "no error for a missing logo";
    } catch (const PdfError& e) {
        // The message has to name the file, or the user could not tell which picture is missing.
        EXPECT_TRUE(e.message().contains(QStringLiteral("brak.png"))) << e.what();
    }
}

// The logo is prepared once per process; choosing another picture under the
// same name must still show the new one, and a removed file still fails.
TEST_F(PrintToPdfTest, LogoReplacedUnderTheSameNameIsReadAgain) {
    const QString logo = path(QStringLiteral("logo.png"));
    const QString file = path(QStringLiteral("logo.pdf"));
    // Writes the logo in one colour, gives it the stated time, prints a page and returns the pixel
    // in the middle of the logo: the square spans 50 to 170 across and 40 to 160 down, so its
    // centre is (110, 100).
    auto centre = [&](QRgb colour, QDateTime modified) {
        QImage picture(60, 60, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(logo));
        QFile f(logo);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        // Two quick saves could end up with the same file time. Setting it by hand, 5 seconds
        // apart, makes the change visible even where times are stored coarsely. Qt needs the file
        // open to do this.
        EXPECT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
        f.close();
        GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) { tav::pdf::InsertLogo(pdf, logo); });
        return renderPage(file).pixel(110, 100);
    };
    const QDateTime now = QDateTime::currentDateTime();
    // The black logo is printed first so that a prepared copy exists; if it were reused, the next
    // page would come out black instead of red.
    EXPECT_LT(qGray(centre(qRgb(0, 0, 0), now)), 20);
    const QRgb red = centre(qRgb(255, 0, 0), now.addSecs(5));
    EXPECT_GT(qRed(red), 200);
    // High red alone would also fit a white page; low green rules that out.
    EXPECT_LT(qGreen(red), 60);

    // A prepared copy must not stand in for a file that is gone.
    ASSERT_TRUE(QFile::remove(logo));
    EXPECT_THROW(
        GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) { tav::pdf::InsertLogo(pdf, logo); }),
        PdfError);
}

// --- Page layout, checked on the rendered page ---------------------------------

TEST_F(PrintToPdfTest, HeaderBarImageHasTwoGreyBars) {
    const QImage bar = tav::pdf::DoubleHeaderBoxImage();
    // The picture has 3 pixels per point: each grey bar is 750 x 75 pixels, or 250 x 15 points,
    // and the gap between them is 75 pixels, or 25 points.
    ASSERT_EQ(bar.size(), QSize(1800, 225));
    EXPECT_EQ(bar.pixel(0, 0), qRgb(230, 230, 230));
    // Pixels 749 and 750 lie on either side of the first bar's right edge, so a shift by one pixel
    // is caught.
    EXPECT_EQ(bar.pixel(749, 74), qRgb(230, 230, 230));
    EXPECT_EQ(bar.pixel(750, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bar.pixel(825, 0), qRgb(230, 230, 230));
    EXPECT_EQ(bar.pixel(1574, 74), qRgb(230, 230, 230));
    EXPECT_EQ(bar.pixel(1575, 0), qRgb(255, 255, 255));
    // Row 75 is the first below the bars. The white from here down is part of the picture and
    // covers whatever was drawn there earlier.
    EXPECT_EQ(bar.pixel(100, 75), qRgb(255, 255, 255));
}

// Brightness from 0 for black to 255 for white. The checks use limits instead of exact values
// because edges are smoothed when the page is rendered.
int grey(const QImage& page, int x, int y) {
    return qGray(page.pixel(x, y));
}

TEST_F(PrintToPdfTest, PageLayoutLandsWhereTheCoordinatesSay) {
    QImage logo(60, 60, QImage::Format_RGB32);
    logo.fill(qRgb(0, 0, 0));
    ASSERT_TRUE(logo.save(path(QStringLiteral("logo.png"))));

    const QString file = path(QStringLiteral("uklad.pdf"));
    GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) {
        tav::pdf::InsertLogo(pdf, path(QStringLiteral("logo.png")));
        // Drawn before the header bar, inside its white band: must vanish.
        pdf.drawLine(60, 200, 500, 200, 3);
        // The order matters: later drawing covers earlier drawing, so the line at y 200 disappears
        // under the picture, while the texts below must come after it to stay visible.
        tav::pdf::InsertDoubleHeaderBoxAsImageToPDF(pdf);
        pdf.setFont(tav::pdf::kFontBold, 8);
        // The y value is the baseline of the text, not its top.
        pdf.writeText(150, 176, QStringLiteral("Sprzedawca"));
        pdf.writeText(430, 176, QStringLiteral("Nabywca"));
        pdf.setFont(tav::pdf::kFontRegular, 8);
        pdf.writeText(450, 50, QStringLiteral("Data wystawienia"));
        pdf.drawLine(450, 70, 550, 70, 1);
        // The y value is the lower edge and the height goes upwards, so the frame spans 385 to 400
        // down the page and 510 to 570 across.
        pdf.drawRectangle(510, 400, 60, 15, 0.75);
        tav::pdf::WriteRightAlignedColMono(pdf, 529, 396, QStringLiteral("123.45"), 8);
    });

    const QImage page = renderPage(file);
    ASSERT_EQ(page.size(), QSize(595, 842));
    // Logo: black square x 50-170, y 40-160.
    EXPECT_LT(grey(page, 110, 100), 20);
    // Points just outside the square, 10 above and 3 below, catch a logo that is shifted or too
    // large. The lower one still lies above the grey bars.
    EXPECT_GT(grey(page, 110, 30), 240);
    EXPECT_GT(grey(page, 110, 163), 240);
    // Grey bars y 165-180 at x 50-300 and 325-575, white between and below.
    EXPECT_NEAR(grey(page, 60, 167), 230, 3);
    EXPECT_NEAR(grey(page, 560, 167), 230, 3);
    // x 312 falls in the gap between the bars, which runs from 300 to 325.
    EXPECT_GT(grey(page, 312, 172), 250);
    EXPECT_GT(grey(page, 100, 185), 250);
    EXPECT_GT(grey(page, 100, 200), 250) << "the white band must cover the earlier line";
    // Stroked line under the date at y 70; rectangle edges at y 385 and 400.
    EXPECT_LT(grey(page, 500, 70), 128);
    // The limit is looser than for the logo because a 0.75 point stroke is thinner than a pixel
    // and does not come out fully black.
    EXPECT_LT(grey(page, 540, 385), 160);
    EXPECT_LT(grey(page, 540, 400), 160);
    // Left of the frame at 510 the page must be white; the next check hits the left edge itself.
    EXPECT_GT(grey(page, 490, 392), 250);
    EXPECT_LT(grey(page, 510, 392), 160);

    const auto words = wordBoxes(file);
    const WordBox seller = findWord(words, QStringLiteral("Sprzedawca"));
    EXPECT_NEAR(seller.xMin, 150, 0.5);
    // The baseline is at 176, so the box reaches slightly below it, by less than 4 points at size
    // 8.
    EXPECT_GT(seller.yMax, 176);
    EXPECT_LT(seller.yMax, 180);
    // A cell is 0.6 x 8 = 4.8 points, so eight of them end at 567.4, just inside the frame's right
    // edge at 570.
    EXPECT_NEAR(findWord(words, QStringLiteral("123.45")).xMax, 529 + 8 * 4.8, 0.5);
}

} // namespace
