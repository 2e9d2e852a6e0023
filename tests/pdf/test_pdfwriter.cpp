/*
 * Checks the PDF writer on real files: documents are made in a fresh folder, read back with the
 * poppler tools or as raw bytes, and compared with what was drawn. GenerateDocument takes a
 * drawing callback, which finds a page already open but must choose a font before writing text.
 * The last tests drive PdfDocument by hand: fonts are registered, a page is added, then the bytes
 * or the file are produced. Font faces and subsets are shared by the process, so documents made
 * one after another and on several threads are compared too.
 */
#include "pdfdocument.h"
#include "pdfgenerator.h"
#include "pdftesttools.h"

#include "buildconfig.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using tav::pdf::GenerateDocument;
using tav::pdf::PdfDocument;
using tav::pdf::PdfError;
using namespace tav::pdftest;

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

class PdfWriterTest : public PdfWorkDir {};

// pdftotext gets characters from glyph codes through the font's Unicode map, so a wrong entry for
// a Polish letter would show here, in either face.
TEST_F(PdfWriterTest, PolishTextExtractsThroughTheUnicodeMap) {
    const QString file = path(QStringLiteral("tekst.pdf"));
    GenerateDocument(file, QStringLiteral("Tytuł"), QStringLiteral("słowa"), [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 12);
        pdf.writeText(50, 100, QStringLiteral("Zażółć gęślą jaźń"));
        pdf.setFont(tav::pdf::kFontBold, 10);
        pdf.writeText(50, 130, QStringLiteral("ŻÓŁW Ćma Śnieg"));
    });

    const QString text = runTool(QStringLiteral("pdftotext"),
                                 {QStringLiteral("-layout"), file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ŻÓŁW Ćma Śnieg"))) << text.toStdString();
}

TEST_F(PdfWriterTest, CharactersMissingFromTheFontDoNotSpoilTheDocument) {
    const QString file = path(QStringLiteral("znaki.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 10);
        // What is drawn for the snowman and the emoji is left open; only text around them is
        // checked. The emoji takes two UTF-16 units, and parentheses and the backslash have a
        // meaning of their own in PDF strings.
        pdf.writeText(50, 100, QStringLiteral("Cena 5 € \u2603\U0001F600 (a)\\b\tc"));
    });

    const QString text = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Cena 5 €"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(a)\\b"))) << text.toStdString();
}

TEST_F(PdfWriterTest, TextStandsOnItsBaselineWithYDownward) {
    const QString file = path(QStringLiteral("baseline.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 12);
        pdf.writeText(100, 200, QStringLiteral("Wysoko"));
        pdf.writeText(300, 700, QStringLiteral("Nisko"));
    });

    const auto words = wordBoxes(file);
    for (const auto& [word, x, y] : {std::tuple{"Wysoko", 100.0, 200.0}, {"Nisko", 300.0, 700.0}}) {
        SCOPED_TRACE(word);
        const WordBox box = findWord(words, QString::fromUtf8(word));
        EXPECT_NEAR(box.xMin, x, 0.5);
        // The glyph box spans the ascent above the baseline and the descent
        // (a fifth of the size for FreeMono) below it.
        EXPECT_LT(box.yMin, y - 6);
        EXPECT_GT(box.yMax, y);
        // At size 12 a fifth is 2.4, so the box for baseline 200 ends near 202.4, inside the 200
        // to 204 allowed.
        EXPECT_LT(box.yMax, y + 4);
    }
}

TEST_F(PdfWriterTest, FontsAreEmbeddedSubsetsWithUnicodeMaps) {
    const QString file = path(QStringLiteral("fonty.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 8);
        pdf.writeText(50, 50, QStringLiteral("zwykły"));
        pdf.setFont(tav::pdf::kFontBold, 8);
        pdf.writeText(50, 60, QStringLiteral("gruby"));
    });

    const QStringList lines =
        runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines, then one line per font used on the page.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    static const QRegularExpression subsetName(QStringLiteral("^[A-Z]{6}\\+FreeMono"));
    // Three yes in a row are the columns emb, sub and uni: embedded, subset, with a Unicode map.
    static const QRegularExpression flags(QStringLiteral("\\byes\\s+yes\\s+yes\\b"));
    for (const QString& line : lines.mid(2)) {
        EXPECT_TRUE(subsetName.match(line).hasMatch()) << line.toStdString();
        EXPECT_TRUE(flags.match(line).hasMatch()) << "emb/sub/uni: " << line.toStdString();
    }
}

// The file without what changes from one run to the next: the creation
// time and the file identifier.
QByteArray withoutDateAndId(QByteArray bytes) {
    static const QRegularExpression volatileFields(
        QStringLiteral(R"(/CreationDate\([^)]*\)|/ID\s*\[[^\]]*\])"));
    // Latin-1 turns every byte into one character and back, so the rest of the file stays as it
    // was.
    return QString::fromLatin1(bytes).remove(volatileFields).toLatin1();
}

// One document of two faces; the text decides which glyphs each embeds.
void writeLines(const QString& file, const QString& regular, const QString& bold) {
    GenerateDocument(file, {}, {}, [&](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 10);
        pdf.writeText(50, 100, regular);
        pdf.setFont(tav::pdf::kFontBold, 10);
        pdf.writeText(50, 130, bold);
    });
}

QString extractedText(const QString& file) {
    // simplified() turns line ends and runs of spaces into single spaces, so the two lines written
    // come out as regular, a space, bold.
    return runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}).simplified();
}

// Subsets are kept per set of characters: a document never gets the glyphs
// or the Unicode map of another set, and one made again from kept bytes is
// the file made the first time.
TEST_F(PdfWriterTest, EachDocumentEmbedsTheCharactersOfItsOwnText) {
    // a and d have the same text, with other sets made in between: b adds letters to the regular
    // face, c moves the digits to the bold one. Nothing kept from b or c may get into d.
    const struct {
        const char* name;
        QString regular, bold;
    } documents[] = {
        {"a.pdf", QStringLiteral("abc 123"), QStringLiteral("Razem")},
        {"b.pdf", QStringLiteral("abc 123 zażółć"), QStringLiteral("Razem")},
        {"c.pdf", QStringLiteral("abc"), QStringLiteral("Razem 123")},
        {"d.pdf", QStringLiteral("abc 123"), QStringLiteral("Razem")},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        const QString file = path(QString::fromLatin1(d.name));
        writeLines(file, d.regular, d.bold);
        EXPECT_EQ(extractedText(file), d.regular + QLatin1Char(' ') + d.bold);
    }
    EXPECT_EQ(withoutDateAndId(readFile(path(QStringLiteral("d.pdf")))),
              withoutDateAndId(readFile(path(QStringLiteral("a.pdf")))));
}

// Documents are made off the window's thread, several at once: the faces and
// subsets shared by the process and PoDoFo's process-wide stream filter must
// give each document the file it would get alone.
TEST_F(PdfWriterTest, DocumentsMadeOnSeveralThreadsAtOnceAreTheirOwn) {
    // The texts differ in their digit, and text 0 has no żółw at all, so each needs a glyph set of
    // its own.
    QStringList texts;
    for (int k = 0; k < 6; ++k)
        texts << QStringLiteral("Pozycja %1: %2").arg(k).arg(QStringLiteral("żółw ").repeated(k));
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    // 4 threads * 2 rounds * 6 texts make 48 files, each with a name of its own, so no two threads
    // write the same one.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (int k = 0; k < texts.size(); ++k) {
                    // Each thread walks the texts from another start.
                    const int i = (k + t) % int(texts.size());
                    // An exception leaving a thread's function ends the whole process, so it is
                    // counted here and checked after the join.
                    try {
                        writeLines(path(QStringLiteral("w%1_%2_%3.pdf").arg(t).arg(round).arg(i)),
                                   texts[i], texts[(i + 1) % texts.size()]);
                    } catch (const std::exception&) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures, 0);

    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        const QString alone = path(QStringLiteral("alone_%1.pdf").arg(i));
        writeLines(alone, texts[i], texts[(i + 1) % texts.size()]);
        // Every text ends in a space, so the expected string is simplified in the same way as the
        // extracted one.
        EXPECT_EQ(extractedText(alone),
                  (texts[i] + QLatin1Char(' ') + texts[(i + 1) % texts.size()]).simplified());
        const QByteArray expected = withoutDateAndId(readFile(alone));
        for (int t = 0; t < kThreads; ++t) {
            for (int round = 0; round < 2; ++round) {
                const QString file = path(QStringLiteral("w%1_%2_%3.pdf").arg(t).arg(round).arg(i));
                EXPECT_EQ(withoutDateAndId(readFile(file)), expected) << file.toStdString();
            }
        }
    }
}

TEST_F(PdfWriterTest, InformationFieldsAndVersion) {
    const QString file = path(QStringLiteral("info.pdf"));
    // The quotation mark and the Polish letter show that the field survives being encoded as a PDF
    // string.
    const QString title = QStringLiteral("Dokument sprzedaży\"");
    // The callback draws nothing, yet the file must have one A4 page: GenerateDocument opens it
    // without being asked.
    GenerateDocument(file, title, QStringLiteral("rachunek, faktura, paragon"),
                     [](PdfDocument&) {});

    EXPECT_EQ(infoField(file, QStringLiteral("Title")), title);
    EXPECT_EQ(infoField(file, QStringLiteral("Keywords")),
              QStringLiteral("rachunek, faktura, paragon"));
    EXPECT_EQ(infoField(file, QStringLiteral("Creator")), QStringLiteral("TAV 1.0"));
    EXPECT_EQ(infoField(file, QStringLiteral("Author")), QString::fromUtf8(tav::build::kPdfAuthor));
    EXPECT_EQ(infoField(file, QStringLiteral("Producer")),
              QString::fromUtf8(tav::build::kPdfProducer));
    EXPECT_TRUE(infoField(file, QStringLiteral("CreationDate"))
                    .contains(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(infoField(file, QStringLiteral("PDF version")), QStringLiteral("1.4"));
    EXPECT_EQ(infoField(file, QStringLiteral("Pages")), QStringLiteral("1"));
    EXPECT_EQ(infoField(file, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));
}

TEST_F(PdfWriterTest, PagesContentStaysReadableWhileFontsAreCompressed) {
    const QString file = path(QStringLiteral("strumienie.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 8);
        pdf.writeText(50, 50, QStringLiteral("abc"));
        pdf.drawLine(50, 60, 200, 60, 0.5);
    });

    const QByteArray bytes = readFile(file);
    // The strokes() helper of the printing tests searches the raw bytes for line operators, which
    // works only while page content is not compressed.
    EXPECT_TRUE(bytes.contains(" Tj")) << "text operators are not plain in the content stream";
    EXPECT_TRUE(bytes.contains(" Tf"));
    EXPECT_TRUE(bytes.contains("/FontFile2"));
    EXPECT_TRUE(bytes.contains("/FlateDecode"));
}

TEST_F(PdfWriterTest, AddedPageReceivesFurtherDrawing) {
    const QString file = path(QStringLiteral("dwie.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 10);
        pdf.writeText(50, 50, QStringLiteral("pierwsza"));
        // addPage returns an index counted from 0, while poppler counts pages from 1. The font
        // chosen before it stays in force on the new page.
        EXPECT_EQ(pdf.addPage(), 1);
        EXPECT_EQ(pdf.pageCount(), 2);
        pdf.writeText(50, 50, QStringLiteral("druga"));
    });

    EXPECT_EQ(infoField(file, QStringLiteral("Pages")), QStringLiteral("2"));
    const auto second = wordBoxes(file, 2);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.front().text, QStringLiteral("druga"));
    EXPECT_EQ(wordBoxes(file, 1).front().text, QStringLiteral("pierwsza"));
}

TEST_F(PdfWriterTest, MissingFontsFolderFailsAndWritesNothing) {
    ASSERT_TRUE(QDir(QStringLiteral("fonts")).removeRecursively());
    const QString file = path(QStringLiteral("bez_fontow.pdf"));
    try {
        // Fonts must be loaded before the callback runs, so reaching it is a failure. FAIL in the
        // lambda returns from the lambda only; the one after the call ends the test.
        GenerateDocument(file, {}, {}, [](PdfDocument&) { FAIL() << "drawing without fonts"; });
        FAIL() << "no error without fonts";
    } catch (const PdfError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("fonts/FreeMono.ttf"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PdfWriterTest, AFontFileThatIsNoFontFailsAndWritesNothing) {
    QFile broken(QStringLiteral("fonts/FreeMonoBold.ttf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("to nie jest czcionka");
    broken.close();
    const QString file = path(QStringLiteral("zla_czcionka.pdf"));
    // The second attempt shows that a failed load is not kept as if it had worked: the same error
    // must come again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            GenerateDocument(file, {}, {}, [](PdfDocument&) { FAIL() << "drawing without fonts"; });
            FAIL() << "no error for a broken font file";
        } catch (const PdfError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nie można wczytać czcionki")))
                << e.what();
        }
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(PdfWriterTest, WithoutAFontsFolderTheSystemFontFolderServes) {
    ASSERT_TRUE(QDir(QStringLiteral("fonts")).removeRecursively());
    tav::pdf::setSystemFontFolder(QStringLiteral("/usr/share/fonts/truetype/freefont"));
    const QString file = path(QStringLiteral("systemowe.pdf"));
    EXPECT_NO_THROW(GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 10);
        pdf.writeText(50, 50, QStringLiteral("czcionki"));
    }));
    // The folder outlives the test; left in place, it would supply fonts to later tests that
    // expect none. EXPECT_NO_THROW goes on after a failure, so this line is reached.
    tav::pdf::setSystemFontFolder({});
    EXPECT_EQ(wordBoxes(file).front().text, QStringLiteral("czcionki"));
}

TEST_F(PdfWriterTest, FailedGenerationLeavesTheEarlierFileAlone) {
    const QString file = path(QStringLiteral("f_17_2025.pdf"));
    GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
        pdf.setFont(tav::pdf::kFontRegular, 10);
        pdf.writeText(50, 50, QStringLiteral("dobry"));
    });
    const QByteArray good = readFile(file);

    EXPECT_THROW(GenerateDocument(file, {}, {},
                                  [](PdfDocument& pdf) {
                                      pdf.setFont(tav::pdf::kFontRegular, 10);
                                      pdf.writeText(50, 50, QStringLiteral("zły"));
                                      // Thrown after text has been drawn, so generation stops
                                      // half-way with an earlier file at the same path.
                                      throw PdfError(QStringLiteral("przerwane"));
                                  }),
                 PdfError);

    EXPECT_EQ(readFile(file), good);
    // A leftover temporary file would be listed here; QDir::Files leaves out the fonts folder.
    EXPECT_EQ(QDir(path({})).entryList(QDir::Files), QStringList{QStringLiteral("f_17_2025.pdf")});
}

// As QSaveFile left them: a new file has the permissions of new files, a
// replaced one keeps its own, and nothing else stays in the folder.
TEST_F(PdfWriterTest, SavedFileHasThePermissionsOfNewFilesOrOfTheReplacedOne) {
    const QString file = path(QStringLiteral("r_3_2025.pdf"));
    const auto write = [&] {
        GenerateDocument(file, {}, {}, [](PdfDocument& pdf) {
            pdf.setFont(tav::pdf::kFontRegular, 10);
            pdf.writeText(50, 50, QStringLiteral("uprawnienia"));
        });
    };
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    write();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // A mask of 022 gives 0666 & ~022 = 0644; & 0777 drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // With a mask of 022 a new file would get 0644, so 0640 after the second write can only come
    // from the file replaced.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    write();
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640);
    EXPECT_EQ(QDir(path({})).entryList(QDir::Files), QStringList{QStringLiteral("r_3_2025.pdf")});
}

TEST_F(PdfWriterTest, SavingIntoAMissingFolderFails) {
    PdfDocument pdf;
    pdf.registerDocumentFonts();
    pdf.addPage();
    // The folder brak does not exist, and save must throw instead of creating it.
    EXPECT_THROW(pdf.save(path(QStringLiteral("brak/plik.pdf"))), PdfError);
}

TEST_F(PdfWriterTest, MisuseIsReportedNotCrashed) {
    // Each failing call breaks one precondition and the object stays usable after the error, so
    // the order matters: first no page, then a page without a font.
    PdfDocument pdf;
    pdf.registerDocumentFonts();
    EXPECT_EQ(pdf.fontCount(), 3);
    EXPECT_EQ(pdf.fontName(tav::pdf::kFontOblique), QStringLiteral("FreeSansOblique"));
    EXPECT_THROW(pdf.drawLine(0, 0, 1, 1, 1), PdfError); // no page yet
    pdf.addPage();
    EXPECT_THROW(pdf.writeText(10, 10, QStringLiteral("x")), PdfError); // no font chosen
    // Font indexes run from 0 to 2, as three fonts are registered.
    EXPECT_THROW(pdf.setFont(3, 8), PdfError);
    // No image has been added yet, so there is none to draw.
    EXPECT_THROW(pdf.drawImage(0, 0, 10, 10, 0), PdfError);
    EXPECT_THROW(pdf.addImage(QByteArray("not an image"), tav::pdf::ImageDecoder::Bmp), PdfError);
    // Making the bytes uses the document up: the second call must throw.
    pdf.toBytes();
    EXPECT_THROW(pdf.toBytes(), PdfError);
}

} // namespace
