// The sales document PDF checked in real files with poppler's tools.
#include "global.h"
#include "pdferror.h"
#include "polskieslownie.h"
#include "printingfixture.h"
#include "printtopdf.h"
#include "salesdocpdf.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace tav::pdftest;
using namespace tav::printingtest;
using tav::pdf::GeneratePDF;

// With the standard seller (one name line, two address lines, NIP) and the
// standard buyer, both blocks end at 235: the table header stands at 245 and
// the first row at 260.
constexpr double kHeaderY = 245;
constexpr double kFirstRowY = 260;
// x of the vertical table lines: seven edges enclose six columns. The name column runs from 70 to
// 380 and its text starts at 72, so 308 points remain for a name.
constexpr double kEdges[] = {50, 70, 380, 430, 460, 510, 570};

// Each test stores its rows first, then generates the PDF and reads it back. Positions are in
// points, counted from the top of the page. At the default 8 points a character cell is 4.8 wide,
// at 10 points 6.0.
class SalesDocTest : public PrintingTest {
protected:
    // The file name carries the document's id, so generating the same id twice in one test writes
    // to the same path.
    QString generate(int id = 1) {
        const QString file = path(QStringLiteral("dok_%1.pdf").arg(id));
        GeneratePDF(db(), file, id);
        return file;
    }

    // A document of the standard buyer with one item of 12,50.
    void simpleDocument(Doc d = {}) {
        addStandardBuyer();
        addDocument(d);
        // The item hangs on d.id, so a test that passes its own id must also generate that id. The
        // first test does so with 42.
        addItem(d.id, 1, QStringLiteral("Kora sosnowa 80 l"), 1, 12.50);
    }
};

TEST_F(SalesDocTest, TitleNumberFileNameAndInformationFields) {
    // Id 42 and number 3 differ on purpose: the file name must take the id, the printed title the
    // number.
    simpleDocument({.id = 42, .nr = 3, .kind = QStringLiteral("r"), .issued = QDate(2025, 3, 5)});
    const QString file = tav::pdf::salesDocumentFileName(
        tav::settings().PDirectory, QStringLiteral("r"), 42, QDate(2025, 3, 5));
    EXPECT_EQ(file, QDir::currentPath() + QStringLiteral("/r_42_2025.pdf"));
    GeneratePDF(db(), file, 42);

    const auto words = wordBoxes(file);
    expectAt(findWord(words, QStringLiteral("Rachunek")), 250, 150, 10);
    const WordBox number = findWord(words, QStringLiteral("3/2025/R"));
    EXPECT_NEAR(number.xMin, 250 + 9 * 6.0, 0.5); // "Rachunek " is 9 cells of 10 points
    expectAt(findWord(words, QStringLiteral("05.03.2025")), 450, 60);
    expectAt(findWord(words, QStringLiteral("Sprzedawca")), 150, 176);
    expectAt(findWord(words, QStringLiteral("Nabywca")), 430, 176);

    EXPECT_EQ(infoField(file, QStringLiteral("Title")), QStringLiteral("Dokument sprzedaży"));
    EXPECT_EQ(infoField(file, QStringLiteral("Keywords")),
              QStringLiteral("rachunek, faktura, paragon"));
    EXPECT_EQ(infoField(file, QStringLiteral("Creator")), QStringLiteral("TAV 1.0"));
    EXPECT_EQ(pageCount(file), 1);
    EXPECT_EQ(infoField(file, QStringLiteral("Page size")), QStringLiteral("595 x 842 pts (A4)"));

    // Regular and bold are used, both embedded as subsets with Unicode maps.
    const QStringList fonts =
        runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // pdffonts prints two heading lines before the fonts, so four lines mean exactly two fonts.
    // The loop below skips the headings with mid(2).
    ASSERT_EQ(fonts.size(), 4) << fonts.join('\n').toStdString();
    // Six capitals and a plus sign mark a subset font. The three "yes" columns of pdffonts stand
    // for embedded, subset and Unicode map.
    static const QRegularExpression embedded(
        QStringLiteral("^[A-Z]{6}\\+FreeMono(Bold)?\\s.*\\byes\\s+yes\\s+yes\\b"));
    for (const QString& line : fonts.mid(2))
        EXPECT_TRUE(embedded.match(line).hasMatch()) << line.toStdString();
}

TEST_F(SalesDocTest, UnknownKindPrintsTheNumberAlone) {
    simpleDocument({.nr = 3, .kind = QStringLiteral("x")});
    const auto words = wordBoxes(generate());
    // No kind word is printed and no letter follows the last slash, so the number itself starts at
    // x 250, where "Rachunek" stands for kind "r".
    const WordBox title = findWord(words, QStringLiteral("3/2025/"));
    expectAt(title, 250, 150, 10);
}

TEST_F(SalesDocTest, ItemWithQuantityZeroIsSkippedAndNumberingGoesOn) {
    addStandardBuyer();
    addDocument({});
    addItem(1, 1, QStringLiteral("Tuja Szmaragd"), 1, 34.00);
    addItem(1, 2, QStringLiteral("Kora sosnowa"), 0, 22.00);
    addItem(1, 3, QStringLiteral("Sekator nożycowy"), 2, 79.00);
    const QString file = generate();

    const QString text = pageText(file);
    EXPECT_FALSE(text.contains(QStringLiteral("Kora"))) << text.toStdString();
    const auto words = wordBoxes(file);
    // A row's baseline lies 9 points under its top and rows are 15 apart, which gives 269 and 284.
    const double row1 = kFirstRowY + 9, row2 = row1 + 15;
    expectAt(findWord(words, QStringLiteral("Tuja")), 72, row1);
    // The third stored item stands on the second row: the skipped one leaves no gap.
    expectAt(findWord(words, QStringLiteral("Sekator")), 72, row2);
    // The running number is right-aligned in 8 cells from x 30.
    const WordBox second = findWord(words, QStringLiteral("2"));
    // The right edge is 30 + 8 * 4.8 = 68.4, just inside the table line at 70.
    EXPECT_NEAR(second.xMax, 30 + 8 * 4.8, 0.5);
    EXPECT_NEAR(second.yMax, row2 + 1.6, 0.5);
    for (const WordBox& w : words) {
        // Only words left of x 70 and below the header row can be running numbers. The limits keep
        // a "3" elsewhere on the page out of the check.
        if (w.xMax < 70 && w.yMax > kFirstRowY) {
            EXPECT_NE(w.text, QStringLiteral("3")) << "a third row number";
        }
    }
    EXPECT_TRUE(text.contains(QStringLiteral("2,0000"))) << text.toStdString();
    // 2 * 79,00 = 158,00, and with the 34,00 of the first item the total is 192,00.
    EXPECT_TRUE(text.contains(QStringLiteral("158,00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Do zapłaty +192,00"))))
        << text.toStdString();
}

TEST_F(SalesDocTest, NameOfThreeLinesMakesA45PointRow) {
    const QString name = QStringLiteral(
        "Projekt i wykonanie ogrodu przydomowego z nawadnianiem kropelkowym, trawnikiem z "
        "rolki, rabatami bylin, skalniakiem oraz oświetleniem ścieżek i tarasu");
    // The test depends on the name filling three lines. If the wrapping changed, this stops the
    // test before the positions below fail for a less obvious reason.
    ASSERT_EQ(tav::pdf::WrapText(name, 67).size(), 3);
    addStandardBuyer();
    addDocument({});
    addItem(1, 1, name, 1, 4500);
    addItem(1, 2, QStringLiteral("Konewka 10 l"), 1, 24.90);
    const QString file = generate();

    const auto words = wordBoxes(file);
    // Table lines are drawn 2 points above the y of their row, so the first row is ruled from 258
    // and, being 45 high, ends at 303.
    const double top = kFirstRowY - 2;
    expectAt(findWord(words, QStringLiteral("Projekt")), 72, kFirstRowY + 9);
    expectAt(findWord(words, QStringLiteral("Konewka")), 72, kFirstRowY + 45 + 9);

    const auto lines = strokes(file);
    // Every column edge has to be one stroke over the full 45 points, not one piece for each text
    // line.
    for (const double x : kEdges)
        EXPECT_TRUE(hasStroke(lines, x, top, x, top + 45, 0.25)) << "edge at " << x;
    EXPECT_TRUE(hasStroke(lines, 50, top + 45, 570, top + 45, 0.25));
    // The header row: a 0.5 line above it and its own short edges.
    EXPECT_TRUE(hasStroke(lines, 50, kHeaderY - 2, 570, kHeaderY - 2, 0.5));
    // The header's edges run from 243 to 258 and meet the edges of the first row there.
    EXPECT_TRUE(hasStroke(lines, 380, kHeaderY - 2, 380, kHeaderY + 13, 0.25));
    // Closing line under the second row, then the total's cell.
    EXPECT_TRUE(hasStroke(lines, 50, top + 60, 570, top + 60, 0.5));
}

TEST_F(SalesDocTest, NamesRunningOverTheColumnBreakAtItsEdge) {
    // An unbroken product code, and words that fill the 67-byte line but not
    // the column's 308 points (4.8 a character).
    const QString code = QStringLiteral(
        "ZESTAW-OGRODOWY-PREMIUM/2025/KOSIARKA+PODKASZARKA+GRABIE+KONEWKA+WĄŻ-25M+ZRASZACZ");
    const QString words = QStringLiteral(
        "Projekt i wykonanie ogrodu przydomowego z nawadnianiem kropelkowym, trawnikiem");
    // These assertions keep the case meaningful: by bytes the first line ends after "kropelkowym,"
    // with 67 characters, or 321.6 points, which is wider than the column. That word therefore has
    // to move down, while the name still needs only two lines.
    ASSERT_EQ(tav::pdf::WrapText(words, 67).size(), 2);
    ASSERT_GT(tav::pdf::WrapText(words, 67).front().size(), 64);
    addStandardBuyer();
    addDocument({});
    addItem(1, 1, code, 1234, 10);
    addItem(1, 2, words, 1, 2999);
    addItem(1, 3, QStringLiteral("Konewka 10 l"), 1, 24.90);
    const QString file = generate();

    const auto boxes = wordBoxes(file);
    const WordBox quantity = findWord(boxes, QStringLiteral("1234,0000"));
    QString printedCode;
    // Collects what stands in the name column of the three items, a band of 30 + 30 + 15 = 75
    // points. No word may cross the edge at 380. The pieces from the first 30 points are joined
    // again, so a character lost or doubled at the break shows up in the comparison with the code.
    for (const WordBox& w : boxes) {
        if (w.yMin < kFirstRowY || w.yMax > kFirstRowY + 75 || w.xMin < 70 || w.xMin > 380)
            continue;
        EXPECT_LE(w.xMax, 380) << w.text.toStdString();
        if (w.yMax < kFirstRowY + 30)
            printedCode += w.text;
    }
    EXPECT_EQ(printedCode, code);
    // A wide quantity must stay inside its own column as well and not reach back over the edge
    // into the name.
    EXPECT_GT(quantity.xMin, 380);
    // Two lines each: the third item starts 60 points under the first.
    expectAt(findWord(boxes, QStringLiteral("Projekt")), 72, kFirstRowY + 30 + 9);
    expectAt(findWord(boxes, QStringLiteral("kropelkowym,")), 72, kFirstRowY + 45 + 9);
    expectAt(findWord(boxes, QStringLiteral("Konewka")), 72, kFirstRowY + 60 + 9);
}

TEST_F(SalesDocTest, ItemWithoutNameStillTakesOneRow) {
    addStandardBuyer();
    addDocument({});
    addItem(1, 1, QString(), 1, 10);
    addItem(1, 2, QStringLiteral("Grabie"), 1, 39);
    // An empty name gives no text to look for, so the row is proved by the next item, which must
    // stand one row lower at 260 + 15 + 9 = 284.
    const auto words = wordBoxes(generate());
    expectAt(findWord(words, QStringLiteral("Grabie")), 72, kFirstRowY + 15 + 9);
}

// One choice of payment lines: zero days prints the amount as paid, a positive number prints the
// term, the form and the bank, and a negative one prints none of these. An empty form means that
// none is stored with the document.
struct PaymentCase {
    int days;
    std::optional<int> form;
    QStringList present;
    QStringList absent;
};

class PaymentLinesTest : public SalesDocTest, public testing::WithParamInterface<PaymentCase> {};

TEST_P(PaymentLinesTest, FollowTheDaysOfPayment) {
    const PaymentCase& c = GetParam();
    // The due date is set in every case, so a missing "Termin płatności" follows from the days and
    // not from a missing date.
    simpleDocument({.days = c.days, .due = QDate(2025, 3, 19), .form = c.form});
    const QString text = pageText(generate());
    for (const QString& line : c.present)
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // The colon in "Do zapłaty: " matters: the table's total has the same words without it, and
    // the amount in words has "słownie" in between. Neither can be mistaken for the payment line.
    for (const QString& line : c.absent)
        EXPECT_FALSE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
    // The signature captions do not depend on the payment and are expected in every case.
    EXPECT_TRUE(text.contains(QStringLiteral("Podpis osoby upoważnionej do odbioru dokumentu")));
}

INSTANTIATE_TEST_SUITE_P(
    Days, PaymentLinesTest,
    testing::Values(
        PaymentCase{0,
                    1,
                    {QStringLiteral("Zapłacono: 12,50 zł")},
                    {QStringLiteral("Termin płatności"), QStringLiteral("Sposób zapłaty"),
                     QStringLiteral("Bank:"), QStringLiteral("Do zapłaty: ")}},
        PaymentCase{14,
                    2,
                    {QStringLiteral("Do zapłaty: 12,50 zł"),
                     QStringLiteral("Termin płatności: 14 dni / Do dnia: 19.03.2025"),
                     QStringLiteral("Sposób zapłaty: Przelew"),
                     QStringLiteral("Bank: Bank Spółdzielczy Numer konta: 12 3456 7890 1234 5678 "
                                    "9012 3456")},
                    {QStringLiteral("Zapłacono")}},
        // No payment form stored: the line stays, with an empty form.
        PaymentCase{14,
                    std::nullopt,
                    {QStringLiteral("Sposób zapłaty:"), QStringLiteral("Bank: Bank Spółdzielczy")},
                    {QStringLiteral("Sposób zapłaty: Gotówka")}},
        PaymentCase{-1,
                    1,
                    {QStringLiteral("Do zapłaty słownie: ")},
                    {QStringLiteral("Zapłacono"), QStringLiteral("Termin płatności")}}));

TEST_F(SalesDocTest, PaymentLinesStand15PointsApartAndSignatures30Below) {
    simpleDocument({.days = 14, .form = 2});
    const auto words = wordBoxes(generate());
    // One row of 15: closing line at 273, words at 273 + 2 + 39 = 314.
    const double y = kFirstRowY + 15;
    // "Do zapłaty " takes 11 cells, so "słownie:" starts at 50 + 52.8 = 102.8.
    expectAt(findWord(words, QStringLiteral("słownie:")), 50 + 11 * 4.8, y + 39);
    // The payment lines start 30 under the words and go on by 15: amount at 344, term at 359, form
    // at 374, bank at 389. The signatures follow the last of them at 419, the small caption at
    // 464.
    const double last = y + 39;
    expectAt(findWord(words, QStringLiteral("Termin")), 50, last + 45);
    expectAt(findWord(words, QStringLiteral("Bank:")), 50, last + 75);
    // No signature set: "Wystawił" alone at x 150.
    expectAt(findWord(words, QStringLiteral("Wystawił")), 150, last + 75 + 30);
    expectAt(findWord(words, QStringLiteral("Odebrał")), 430, last + 75 + 30);
    expectAt(findWord(words, QStringLiteral("Podpis")), 90, last + 75 + 75, 6);
}

TEST_F(SalesDocTest, SignatureIsPrintedTrimmed) {
    // With a signature the caption moves from x 150 to 90 and gains a colon. "Wystawił: " is 10
    // cells, so the name starts at 138; the two leading blanks, if kept, would push it to 147.6.
    tav::settings().PSign = QStringLiteral("  Anna Nowak ");
    simpleDocument();
    const QString file = generate();
    const auto words = wordBoxes(file);
    // The only payment line stands 30 under the words and the signatures 30 under that: 314 + 30 +
    // 30 = 374.
    expectAt(findWord(words, QStringLiteral("Wystawił:")), 90, kFirstRowY + 15 + 39 + 30 + 30);
    expectAt(findWord(words, QStringLiteral("Anna")), 90 + 10 * 4.8,
             kFirstRowY + 15 + 39 + 30 + 30);
}

struct NipCase {
    const char* nip;
    bool printed;
};

class BuyerNipTest : public SalesDocTest, public testing::WithParamInterface<NipCase> {};

// Whatever is stored is printed: a NIP that is not a number must show on
// the paper, not vanish from it.
TEST_P(BuyerNipTest, PrintedWheneverOneIsStored) {
    addBuyer(1, QStringLiteral("Katarzyna Wiśniewska"), QStringLiteral("ul. Różana 5"),
             QStringLiteral("32-080"), QStringLiteral("Zabierzów"),
             QString::fromUtf8(GetParam().nip));
    addDocument({});
    const auto words = wordBoxes(generate());
    int buyerNips = 0;
    for (const WordBox& w : words) {
        // The seller prints a "NIP:" too, in the left block. Only one right of x 300 belongs to
        // the buyer.
        if (w.text == QLatin1String("NIP:") && w.xMin > 300) {
            ++buyerNips;
            EXPECT_NEAR(w.xMin, 330, 0.5);
            // Name, city and street stand at 195, 205 and 215, so the number comes on the fourth
            // line at 225. The 1.6 is the part of the word's box below the baseline.
            EXPECT_NEAR(w.yMax, 225 + 1.6, 0.5);
        }
    }
    EXPECT_EQ(buyerNips, GetParam().printed ? 1 : 0);
    if (GetParam().printed)
        findWord(words, QString::fromUtf8(GetParam().nip).trimmed());
}

// Only an empty or blank value leaves the line out. "0", "-5" and a value with letters are
// printed, and " 123 " is looked up without its blanks because a word box holds none.
INSTANTIATE_TEST_SUITE_P(Nips, BuyerNipTest,
                         testing::Values(NipCase{"", false}, NipCase{"  ", false},
                                         NipCase{"9999999999", true}, NipCase{"0", true},
                                         NipCase{"PL12345678", true}, NipCase{" 123 ", true},
                                         NipCase{"-5", true}));

TEST_F(SalesDocTest, BuyerLinesFollowTheName) {
    addBuyer(
        1, QStringLiteral("Wspólnota Mieszkaniowa Osiedle Pod Lipami w Krakowie przy ul. Lipowej"),
        QStringLiteral("ul. Lipowa 14"), QString(), QStringLiteral("Kraków"), QString());
    addDocument({});
    const auto words = wordBoxes(generate());
    expectAt(findWord(words, QStringLiteral("Wspólnota")), 330, 195);
    // Two name lines; an empty post code leaves the city alone.
    expectAt(findWord(words, QStringLiteral("Kraków")), 330, 215);
    // The order is name, city, street. "ul. " takes 4 cells, so the street's name starts at 330 +
    // 19.2 = 349.2.
    expectAt(findWord(words, QStringLiteral("Lipowa")), 330 + 4 * 4.8, 225);
}

TEST_F(SalesDocTest, BuyerWithoutNameKeepsTheAddressUnderTheBar) {
    addBuyer(1, QString(), QStringLiteral("ul. Lipowa 14"), QStringLiteral("30-698"),
             QStringLiteral("Kraków"), QString());
    addDocument({});
    const auto words = wordBoxes(generate());
    // Without a name the address moves up to 195, where the name would stand, and no blank line is
    // left. With both parts present, a comma joins post code and city.
    expectAt(findWord(words, QStringLiteral("30-698,")), 330, 195);
    expectAt(findWord(words, QStringLiteral("Lipowa")), 330 + 4 * 4.8, 205);
}

TEST_F(SalesDocTest, MissingBuyerLeavesItsBlockEmpty) {
    // No buyer 77 is stored. The document must still be generated, with nothing printed in the
    // buyer's place.
    addDocument({.buyer = 77});
    // Two seller lines are removed so that the table can move up. With the full seller it would
    // start at 245 whatever height the buyer's block had.
    tav::settings().PAddress2.clear();
    tav::settings().PNIP.clear();
    const QString file = generate();
    for (const WordBox& w : wordBoxes(file)) {
        if (w.xMin >= 325 && w.yMax > 180 && w.yMax < 230)
            ADD_FAILURE() << "buyer text " << w.text.toStdString();
    }
    // The seller ends at 215, so the table header follows at 225.
    EXPECT_TRUE(hasStroke(strokes(file), 50, 223, 570, 223, 0.5));
}

TEST_F(SalesDocTest, LongSellerNameTakesTwoLinesAndTheRestFollows) {
    tav::settings().PFirma1 =
        QStringLiteral("Przedsiębiorstwo Usług Ogrodniczych Zielony Zakątek Jan Kowalski");
    tav::settings().PFirma2 = QStringLiteral("Sklep ogrodniczy");
    // The wrapping counts bytes, and Polish letters take two in UTF-8. "Przedsiębiorstwo Usług
    // Ogrodniczych Zielony" is exactly 45 bytes, so "Zakątek" opens the second line.
    ASSERT_GT(tav::settings().PFirma1.toUtf8().size(), 45);
    simpleDocument();
    const auto words = wordBoxes(generate());
    expectAt(findWord(words, QStringLiteral("Przedsiębiorstwo")), 55, 195);
    expectAt(findWord(words, QStringLiteral("Zakątek")), 55, 205);
    expectAt(findWord(words, QStringLiteral("Sklep")), 55, 215);
    expectAt(findWord(words, QStringLiteral("Ogrodowa")), 55 + 4 * 4.8, 225);
}

// The line under the place starts from 140 and goes down 10 for each printed line: 140 with no
// city, 150 with one line, 160 with two.
struct PlaceCase {
    const char* city;
    double underline;
};

class PlaceOfIssueTest : public SalesDocTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceOfIssueTest, UnderlineFollowsTheLines) {
    tav::settings().PCity = QString::fromUtf8(GetParam().city);
    simpleDocument();
    const QString file = generate();
    EXPECT_TRUE(hasStroke(strokes(file), 450, GetParam().underline, 550, GetParam().underline, 1));
    // Only the first word is looked up, since poppler reports each word of a longer city
    // separately. It stands at 140 however many lines follow.
    if (!tav::settings().PCity.isEmpty())
        expectAt(findWord(wordBoxes(file), tav::settings().PCity.section(' ', 0, 0)), 450, 140);
}

INSTANTIATE_TEST_SUITE_P(Places, PlaceOfIssueTest,
                         testing::Values(PlaceCase{"Skawina", 150},
                                         PlaceCase{"Kraków Nowa Huta Osiedle", 160},
                                         PlaceCase{"", 140}));

TEST_F(SalesDocTest, MissingFontsFolderFailsAndKeepsTheEarlierFile) {
    simpleDocument();
    const QString file = generate();
    QFile earlier(file);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // The bytes are kept for comparison: a failed run must leave the earlier PDF exactly as it
    // was, not merely leave some file there.
    const QByteArray before = earlier.readAll();
    // The file is closed because an open QFile refuses a second open(), which is needed after the
    // failed run.
    earlier.close();

    // The fonts are removed only now, since the first PDF needed them.
    ASSERT_TRUE(QDir(QStringLiteral("fonts")).removeRecursively());
    EXPECT_THROW(GeneratePDF(db(), file, 1), tav::pdf::PdfError);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), before);
    earlier.close();

    const QString fresh = path(QStringLiteral("nowy.pdf"));
    EXPECT_THROW(GeneratePDF(db(), fresh, 1), tav::pdf::PdfError);
    EXPECT_FALSE(QFile::exists(fresh));
    // Nothing half-written is left beside it either.
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
}

TEST_F(SalesDocTest, MissingDocumentFailsWithoutAFile) {
    const QString file = path(QStringLiteral("brak.pdf"));
    try {
        GeneratePDF(db(), file, 999);
        // Reached only when nothing was thrown. Without it, a run that succeeded would pass the
        // test as long as no file was left.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The message has to name the id, so that the user can tell which document was not found.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("999")));
    }
    EXPECT_FALSE(QFile::exists(file));
}

// Gives a plain red square in the wanted format. The format is passed by name because a buffer has
// no file name from which Qt could choose it.
QByteArray encoded(const char* format) {
    QImage image(60, 60, QImage::Format_RGB32);
    image.fill(qRgb(200, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes;
}

TEST_F(SalesDocTest, LogoInPngWithCapitalsIsDrawn) {
    // The capitals are the point of the test: if ".PNG" were not recognised, the file would go to
    // the JPEG decoder, as the GIF below does.
    QFile logo(path(QStringLiteral("LOGO.PNG")));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write(encoded("PNG"));
    logo.close();
    tav::settings().PLogoFile = logo.fileName();
    simpleDocument();
    const QImage page = renderPage(generate());
    const QRgb inside = page.pixel(110, 100);
    // The limits are wide around the fill of 200, 0, 0, so that small differences in rendering do
    // not matter. The second point lies beside the logo and must stay pure white.
    EXPECT_GT(qRed(inside), 150);
    EXPECT_LT(qGreen(inside), 60);
    EXPECT_EQ(page.pixel(180, 100), qRgb(255, 255, 255));
}

TEST_F(SalesDocTest, GifLogoFailsInTheJpegDecoder) {
    // Qt has no GIF writer: a minimal GIF87a header is enough to be "not a JPEG".
    QFile logo(path(QStringLiteral("logo.gif")));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    // The length 13 is given because the header contains zero bytes, and a QByteArray made from
    // the bare literal would end at the first of them.
    logo.write(QByteArray("GIF87a\x08\x00\x08\x00\x80\x00\x00", 13) + QByteArray(32, '\0'));
    logo.close();
    tav::settings().PLogoFile = logo.fileName();
    simpleDocument();
    const QString file = path(QStringLiteral("logo.pdf"));
    try {
        GeneratePDF(db(), file, 1);
        ADD_FAILURE() << "no error";
    } catch (const tav::pdf::PdfError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("JPEG"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SalesDocTest, LongItemListContinuesOnFurtherPages) {
    addStandardBuyer();
    addDocument({.nr = 7, .kind = QStringLiteral("f"), .days = 14, .form = 2});
    // 36 rows fill the first page and 45 the second; the words, the payment
    // lines and the signatures no longer fit under them and take a third.
    constexpr int kItems = 81;
    for (int i = 1; i <= kItems; ++i)
        addItem(1, i, QStringLiteral("Pozycja-%1 ziemia uniwersalna 50 l").arg(i), 1, 10);
    const QString file = generate();

    const int pages = pageCount(file);
    ASSERT_EQ(pages, 3);
    QList<int> numbers;
    for (int page = 1; page <= pages; ++page) {
        const auto words = wordBoxes(file, page);
        for (const WordBox& w : words) {
            // 812 is 30 points above the bottom of a page 842 high. No page may print below it.
            EXPECT_LT(w.yMax, 812 + 0.5) << "page " << page << ": " << w.text.toStdString();
            static const QRegularExpression item(QStringLiteral("^Pozycja-(\\d+)$"));
            // The numbers are gathered page after page in reading order. Comparing them with 1 to
            // 81 finds an item lost, repeated or moved at a page break.
            if (const auto m = item.match(w.text); m.hasMatch())
                numbers.append(m.captured(1).toInt());
        }
        if (page > 1) {
            const QString caption = QStringLiteral("Faktura 7/2025/F, strona %1").arg(page);
            EXPECT_TRUE(pageText(file, page).contains(caption)) << caption.toStdString();
            expectAt(findWord(words, QStringLiteral("Faktura")), 50, 40);
        }
    }
    QList<int> expected;
    for (int i = 1; i <= kItems; ++i)
        expected.append(i);
    EXPECT_EQ(numbers, expected);

    // Page 2 continues the table under its header; the total stays with the
    // last row.
    const auto second = wordBoxes(file, 2);
    expectAt(findWord(second, QStringLiteral("LP")), 55, 68);
    expectAt(findWord(second, QStringLiteral("Wartość")), 515, 68);
    // Page 1 ends with item 36. On later pages the rows start at 75, so item 37 has its baseline
    // at 84.
    expectAt(findWord(second, QStringLiteral("Pozycja-37")), 72, 75 + 9);
    const QString secondText = pageText(file, 2);
    EXPECT_TRUE(secondText.contains(QRegularExpression(QStringLiteral("Do zapłaty +810,00"))))
        << secondText.toStdString();
    // No subtotal is printed at the break: 81 * 10 = 810,00 appears once, under the last row.
    EXPECT_FALSE(pageText(file, 1).contains(QStringLiteral("Do zapłaty")));

    // The last page holds the amount in words, the payment and the signatures.
    const auto third = wordBoxes(file, 3);
    expectAt(findWord(third, QStringLiteral("słownie:")), 50 + 11 * 4.8, 60);
    const QString last = pageText(file, 3);
    // The expected words come from Slownie itself, whose wording has its own tests, so this checks
    // only that the right amount is passed on.
    EXPECT_TRUE(last.contains(QStringLiteral("Do zapłaty słownie: ") + tav::Slownie(810)))
        << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral("Do zapłaty: 810,00 zł")));
    EXPECT_TRUE(last.contains(QStringLiteral("Podpis osoby upoważnionej do wystawienia")));
}

TEST_F(SalesDocTest, TwentyItemsStillFitOnePage) {
    addStandardBuyer();
    addDocument({.days = 14, .form = 2});
    // The rows end at 260 + 20 * 15 = 560. The words then stand at 599, the bank at 674, the
    // signatures at 704 and their caption at 749, still above the limit of 812.
    for (int i = 1; i <= 20; ++i)
        addItem(1, i, QStringLiteral("Cebulki tulipanów, 10 szt."), 1, 14.90);
    const QString file = generate();
    EXPECT_EQ(pageCount(file), 1);
    EXPECT_TRUE(pageText(file).contains(QRegularExpression(QStringLiteral("Do zapłaty +298,00"))));
}

} // namespace
