// The annual sales and cost statements checked in real files.
#include "annualstatements.h"
#include "global.h"
#include "guiapp.h"
#include "polishformat.h"
#include "printingfixture.h"
#include "printtopdf.h"

#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace tav::pdftest;
using namespace tav::printingtest;
using tav::pdf::GenerateRZK;
using tav::pdf::GenerateRZS;

// Standard seller: the name at 30 and three further lines, so p = 70: the
// heading at 65, the top rule at 68 and the first row at 90.
constexpr double kTopRule = 68;
// 22 below the top rule. With no rows, the closing rule stands at this same height.
constexpr double kFirstRow = 90;
// Values end 8 cells of 7 points right of 535.
constexpr double kValueRight = 535 + 8 * 4.2;

class StatementTest : public PrintingTest {
protected:
    // The year goes into the file name; a test below tells the two statements apart by the RZS in
    // it.
    QString sales(int year) {
        const QString file = path(QStringLiteral("RZS_%1.pdf").arg(year));
        GenerateRZS(db(), file, year);
        return file;
    }
    QString costs(int year) {
        const QString file = path(QStringLiteral("RZK_%1.pdf").arg(year));
        GenerateRZK(db(), file, year);
        return file;
    }

    // A member, so each test starts with a recorder of its own; messages shown while a statement
    // is made are read back from it.
    tav::test::RecordedMessages shown_;
};

TEST_F(StatementTest, EmptyYearHasRulesAndAZeroSum) {
    const QString file = sales(2023);
    EXPECT_EQ(infoField(file, QStringLiteral("Title")),
              QStringLiteral("Roczne zestawienie sprzedaży 2023"));
    EXPECT_EQ(infoField(file, QStringLiteral("Keywords")),
              QStringLiteral("rachunek, faktura, paragon"));
    EXPECT_EQ(pageCount(file), 1);

    const auto words = wordBoxes(file);
    expectAt(findWord(words, QStringLiteral("Zielony")), 55, 30);
    expectAt(findWord(words, QStringLiteral("NIP:")), 55, 60);
    expectAt(findWord(words, QStringLiteral("ROCZNE")), 190, kTopRule - 3, 12);
    findWord(words, QStringLiteral("SPRZEDAŻY"));
    const QString today = tav::fmt::date(QDate::currentDate());
    expectAt(findWord(words, QStringLiteral("Skawina,")), 480, 30);
    findWord(words, today);

    const auto lines = strokes(file);
    EXPECT_TRUE(hasStroke(lines, 50, kTopRule, 570, kTopRule, 0.5));
    EXPECT_TRUE(hasStroke(lines, 50, kTopRule + 22, 570, kTopRule + 22, 0.5));
    const WordBox sum = findWord(words, QStringLiteral("0,00"));
    EXPECT_NEAR(sum.xMax, kValueRight, 0.5);
    // The sum stands 10 below the closing rule, on baseline 68 + 32 = 100; 1.4 is the descent of
    // 7-point type, 7 / 5.
    EXPECT_NEAR(sum.yMax, kTopRule + 32 + 1.4, 0.5);
    EXPECT_TRUE(shown_->shown().empty());
}

// The issue date decides the year, not the sale date. Rows are not put in date order: document 11
// of 3 February is expected above document 12 of 2 January.
TEST_F(StatementTest, SalesRowsWithValuesOfTheYearByIssueDate) {
    addStandardBuyer();
    addDocument({.id = 1, .nr = 11, .kind = QStringLiteral("f"), .issued = QDate(2024, 2, 3)});
    // 2 * 34.00 + 1.5 * 79.00 = 68.00 + 118.50 = 186.50, the value looked for below.
    addItem(1, 1, QStringLiteral("Tuja"), 2, 34.00);
    addItem(1, 2, QStringLiteral("Sekator"), 1.5, 79.00);
    // No items, no buyer; sold in 2023 but issued in 2024.
    addDocument({.id = 2,
                 .nr = 12,
                 .kind = QStringLiteral("p"),
                 .issued = QDate(2024, 1, 2),
                 .sold = QDate(2023, 12, 28),
                 .buyer = std::nullopt});
    // Issued on the last day of the year before, so it must stay out of the 2024 statement.
    addDocument({.id = 3, .nr = 13, .kind = QStringLiteral("r"), .issued = QDate(2023, 12, 31)});
    addItem(3, 1, QStringLiteral("Kora"), 1, 22.00);
    const QString file = sales(2024);

    const auto words = wordBoxes(file);
    const WordBox first = findWord(words, QStringLiteral("11/2024/F"));
    // The number column is 11 cells of 7 * 0.6 = 4.2 points, right-aligned: the nine characters of
    // 11/2024/F end at 55 + 46.2 = 101.2.
    EXPECT_NEAR(first.xMax, 55 + 11 * 4.2, 0.5);
    EXPECT_NEAR(first.yMax, kFirstRow + 1.4, 0.5);
    expectAt(findWord(words, QStringLiteral("03.02.2024")), 110, kFirstRow, 7);
    expectAt(findWord(words, QStringLiteral("Hotel")), 155, kFirstRow, 7);
    const WordBox value = findWord(words, QStringLiteral("186,50"));
    EXPECT_NEAR(value.xMax, kValueRight, 0.5);
    EXPECT_NEAR(value.yMax, kFirstRow + 1.4, 0.5);

    const WordBox second = findWord(words, QStringLiteral("12/2024/P"));
    EXPECT_NEAR(second.yMax, kFirstRow + 10 + 1.4, 0.5);
    const QString text = pageText(file);
    // With no buyer, only spaces may stand between the date and the amount; with no items, the row
    // is still printed, with 0,00.
    EXPECT_TRUE(
        text.contains(QRegularExpression(QStringLiteral("12/2024/P +02\\.01\\.2024 +0,00"))))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("13/2023/R")));

    // Two rows at 90 and 100 put the closing rule at 110 and the sum at 120.
    EXPECT_TRUE(hasStroke(strokes(file), 50, kFirstRow + 20, 570, kFirstRow + 20, 0.5));
    // Document 12 adds nothing, so the year's sum reads the same as the value of document 11.
    // findWord would return only the first of the two, so both are collected; the lower one,
    // expected second, is the sum.
    const QList<WordBox> sums = [&] {
        QList<WordBox> out;
        for (const WordBox& w : words) {
            if (w.text == QLatin1String("186,50"))
                out.append(w);
        }
        return out;
    }();
    ASSERT_EQ(sums.size(), 2);
    EXPECT_NEAR(sums[1].yMax, kFirstRow + 30 + 1.4, 0.5);
}

// A document's value is what its invoice states: each line rounded to grosze,
// half up, then added; the year's sum adds the values shown.
TEST_F(StatementTest, DocumentValuesAreSumsOfRoundedLines) {
    // The amounts tell the order of rounding apart: rounded lines give 0.15 + 0.15 = 0.30 for
    // document 11, while adding first would give 0.29. For the year it is 0.30 + 0.15 = 0.45
    // against 0.435 unrounded.
    addStandardBuyer();
    addDocument({.id = 1, .nr = 11, .kind = QStringLiteral("f"), .issued = QDate(2024, 2, 3)});
    addItem(1, 1, QStringLiteral("Tuja"), 0.5, 0.29); // 0,145 -> 0,15
    addItem(1, 2, QStringLiteral("Tuja"), 0.5, 0.29);
    addDocument({.id = 2, .nr = 12, .kind = QStringLiteral("f"), .issued = QDate(2024, 2, 4)});
    addItem(2, 1, QStringLiteral("Tuja"), 0.5, 0.29);
    const QString text = pageText(sales(2024));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("11/2024/F .* 0,30\\n"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("12/2024/F .* 0,15\\n"))))
        << text.toStdString();
    // The sum is alone on the last line; the trailing \s* takes the line end and the form feed
    // pdftotext puts after a page.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\n *0,45\\s*$"))))
        << text.toStdString();
}

TEST_F(StatementTest, CostsPrintTheirOwnNamesAndNumbersAsStored) {
    // The supplier is here to show that its name is not printed: the row must carry the name of
    // the cost itself.
    addBuyer(12, QStringLiteral("Hurtownia Agrokwiat"), QString(), QString(), QString(), QString());
    addCost(1, QDate(2024, 5, 7), QStringLiteral("FV/0415/24"), QStringLiteral("Nawóz NPK"), 590,
            12);
    addCost(2, QDate(2024, 6, 1), QStringLiteral("12"), QStringLiteral("Paliwo"), 245.37,
            std::nullopt);
    addCost(3, QDate(2023, 6, 1), QStringLiteral("X"), QStringLiteral("Stary koszt"), 1,
            std::nullopt);
    const QString file = costs(2024);

    EXPECT_EQ(infoField(file, QStringLiteral("Title")),
              QStringLiteral("Roczne zestawienie kosztów 2024"));
    EXPECT_EQ(infoField(file, QStringLiteral("Keywords")),
              QStringLiteral("rachunek, faktura, paragon, koszty"));
    const QString text = pageText(file);
    EXPECT_TRUE(text.contains(QStringLiteral("ROCZNE ZESTAWIENIE KOSZTÓW 2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nawóz NPK"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Agrokwiat")));
    EXPECT_FALSE(text.contains(QStringLiteral("Stary")));
    const auto words = wordBoxes(file);
    EXPECT_NEAR(findWord(words, QStringLiteral("FV/0415/24")).xMax, 55 + 11 * 4.2, 0.5);
    expectAt(findWord(words, QStringLiteral("07.05.2024")), 110, kFirstRow, 7);
    expectAt(findWord(words, QStringLiteral("Paliwo")), 155, kFirstRow + 10, 7);
    // 590.00 + 245.37; the cost of 2023 would add 1 more.
    const WordBox sum = findWord(words, QStringLiteral("835,37"));
    EXPECT_NEAR(sum.yMax, kFirstRow + 30 + 1.4, 0.5);
}

// Words of the rows' area, x from `left` on, that reach past `right`.
QStringList wordsRunningOver(const QList<WordBox>& words, double left, double right) {
    QStringList over;
    for (const WordBox& w : words) {
        // The heading lies above the rule and is skipped. A word starting at or past right belongs
        // to the next column, so only words that begin inside this one count.
        if (w.yMin > kTopRule && w.xMin >= left && w.xMin < right && w.xMax > right)
            over << w.text;
    }
    return over;
}

// Each statement gets a first row with a two-line name and a second row whose height shows how
// much room the first one took.
TEST_F(StatementTest, LongNumbersAndNamesStayInsideTheirColumns) {
    const QString longName = QStringLiteral(
        "Przedsiębiorstwo Handlowo-Usługowe Ogrody Wielkopolskie Spółka z ograniczoną "
        "odpowiedzialnością Spółka komandytowa");
    addBuyer(1, longName, QString(), QString(), QString(), QString());
    addDocument({.id = 1, .nr = 11, .issued = QDate(2024, 2, 3)});
    addItem(1, 1, QStringLiteral("Tuja"), 2, 34.00);
    addDocument({.id = 2, .nr = 12, .issued = QDate(2024, 2, 4)});
    addCost(1, QDate(2024, 5, 7), QStringLiteral("FV/803/2025/WZP"), longName, 590, std::nullopt);
    addCost(2, QDate(2024, 5, 8), QStringLiteral("12"), QStringLiteral("Paliwo"), 100,
            std::nullopt);

    for (const QString& file : {sales(2024), costs(2024)}) {
        SCOPED_TRACE(file.toStdString());
        const auto words = wordBoxes(file);
        // Numbers end before the date at 110; names before the amounts at 535.
        EXPECT_EQ(wordsRunningOver(words, 50, 109), QStringList());
        EXPECT_EQ(wordsRunningOver(words, 155, 534), QStringList());
        // The name takes two lines, so the next row moves down by one more.
        expectAt(findWord(words, QStringLiteral("Przedsiębiorstwo")), 155, kFirstRow, 7);
        // The expected break comes from the program's own wrapping, so this checks where the
        // second line is placed. 88 cells of 4.2 points are 369.6, which ends the column at 524.6,
        // short of the amounts at 535.
        const QStringList nameLines = tav::pdf::WrapToColumn(longName, 88);
        ASSERT_EQ(nameLines.size(), 2);
        expectAt(findWord(words, nameLines[1].section(QLatin1Char(' '), 0, 0)), 155, kFirstRow + 10,
                 7);
        const QString next = file.contains(QStringLiteral("RZS")) ? QStringLiteral("04.02.2024")
                                                                  : QStringLiteral("08.05.2024");
        expectAt(findWord(words, next), 110, kFirstRow + 20, 7);
    }
    const auto costWords = wordBoxes(path(QStringLiteral("RZK_2024.pdf")));
    // The number is 15 characters long: its first 11 fill the column and /WZP goes on a second
    // line, also right-aligned.
    EXPECT_NEAR(findWord(costWords, QStringLiteral("FV/803/2025")).xMax, 55 + 11 * 4.2, 0.5);
    EXPECT_NEAR(findWord(costWords, QStringLiteral("/WZP")).xMax, 55 + 11 * 4.2, 0.5);
}

// An empty firstWord means that no place is printed and the line starts with today's date.
struct PlaceCase {
    const char* city;
    const char* firstWord; // the first word of the line, at x 480
};

class StatementPlaceTest : public StatementTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(StatementPlaceTest, PlaceAndDateStayOnThePage) {
    // Must come before the statement is made; the next test's SetUp puts the city back.
    tav::settings().PCity = QString::fromUtf8(GetParam().city);
    const auto words = wordBoxes(sales(2023));
    const QString today = tav::fmt::date(QDate::currentDate());
    const QString first = *GetParam().firstWord ? QString::fromUtf8(GetParam().firstWord) : today;
    expectAt(findWord(words, first), 480, 30);
    for (const WordBox& w : words) {
        // The line starts at 480. Skawina, a comma, a space and the date make 19 characters of 8 *
        // 0.6 = 4.8 points and end at 571.2, so a much longer place has no room on one line.
        EXPECT_LE(w.xMax, 575) << w.text.toStdString();
        // With a blank city no comma may be left in front of the date.
        EXPECT_FALSE(w.text.startsWith(QLatin1Char(','))) << w.text.toStdString();
    }
    findWord(words, today);
}

INSTANTIATE_TEST_SUITE_P(Places, StatementPlaceTest,
                         testing::Values(PlaceCase{"Skawina", "Skawina,"}, PlaceCase{"", ""},
                                         PlaceCase{"   ", ""},
                                         PlaceCase{"Kraków Nowa Huta Osiedle Centrum", "Kraków"}));

TEST_F(StatementTest, FailingQueryIsShownAndTheStatementHasNoRows) {
    addCost(1, QDate(2024, 5, 7), QStringLiteral("1"), QStringLiteral("Nawóz"), 590, std::nullopt);
    exec("RENAME TABLE tav_koszty TO tav_koszty_odlozone");
    QString file;
    // The database serves the whole executable and SetUp truncates tav_koszty by name, so the
    // table must return whether or not the statement throws, and before the first assertion that
    // can end the test.
    try {
        file = costs(2024);
    } catch (...) {
        exec("RENAME TABLE tav_koszty_odlozone TO tav_koszty");
        throw;
    }
    exec("RENAME TABLE tav_koszty_odlozone TO tav_koszty");

    // The failed query does not reach the caller as an exception: it is shown once, and the file
    // is still written like that of an empty year.
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_TRUE(shown_->lastText().startsWith(QStringLiteral("Błąd zapytania: ")));
    EXPECT_TRUE(shown_->lastText().contains(QStringLiteral("tav_koszty")));
    const QString text = pageText(file);
    EXPECT_FALSE(text.contains(QStringLiteral("Nawóz")));
    EXPECT_TRUE(hasStroke(strokes(file), 50, kTopRule + 22, 570, kTopRule + 22, 0.5));
}

TEST_F(StatementTest, LongSalesYearContinuesOnFurtherPages) {
    addStandardBuyer();
    constexpr int kDocuments = 150;
    for (int i = 1; i <= kDocuments; ++i) {
        // Dates run from 2 January to 30 May, so all 150 documents fall in 2024.
        addDocument({.id = i,
                     .nr = i,
                     .kind = QStringLiteral("p"),
                     .issued = QDate(2024, 1, 1).addDays(i)});
        addItem(i, 1, QStringLiteral("Kora"), 1, 10);
    }
    const QString file = sales(2024);

    // Rows from 90 down to 810 (73 rows) on the first page, from 70 on the
    // others (75 rows); the last row keeps the closing rule and the sum.
    ASSERT_EQ(pageCount(file), 3);
    // Row numbers are gathered over all pages: comparing them with 1 to 150 finds a row lost,
    // repeated or out of order at a page break.
    QList<int> numbers;
    static const QRegularExpression number(QStringLiteral("^(\\d+)/2024/P$"));
    for (int page = 1; page <= 3; ++page) {
        const auto words = wordBoxes(file, page);
        for (const WordBox& w : words) {
            EXPECT_LT(w.yMax, 812 + 0.5) << w.text.toStdString();
            if (const auto m = number.match(w.text); m.hasMatch())
                numbers.append(m.captured(1).toInt());
        }
        if (page > 1) {
            expectAt(findWord(words, QStringLiteral("ROCZNE")), 190, 45, 12);
            expectAt(findWord(words, QStringLiteral("strona")), 480, 30);
            findWord(words, QString::number(page));
            // 73 + 75 = 148 rows fit on the first two pages, so page 2 opens with 74 and page 3
            // with 149.
            const WordBox firstRow =
                findWord(words, QStringLiteral("%1/2024/P").arg(page == 2 ? 74 : 149));
            EXPECT_NEAR(firstRow.yMax, 70 + 1.4, 0.5);
        }
    }
    QList<int> expected;
    for (int i = 1; i <= kDocuments; ++i)
        expected.append(i);
    EXPECT_EQ(numbers, expected);
    // The sum of 150 * 10.00 stands on the last page and not on the page before.
    const QString last = pageText(file, 3);
    EXPECT_TRUE(last.contains(QStringLiteral("1500,00"))) << last.toStdString();
    EXPECT_FALSE(pageText(file, 2).contains(QStringLiteral("1500,00")));
}

TEST_F(StatementTest, LongCostYearContinuesOnASecondPage) {
    // 80 costs of 1.25 make 100.00; 73 fit on the first page, which leaves numbers 74 to 80 for
    // the second.
    for (int i = 1; i <= 80; ++i)
        addCost(i, QDate(2024, 3, 1), QString::number(i), QStringLiteral("Koszt-%1").arg(i), 1.25,
                std::nullopt);
    const QString file = costs(2024);
    ASSERT_EQ(pageCount(file), 2);
    const auto second = wordBoxes(file, 2);
    // KOSZTÓW follows the 19 characters of "ROCZNE ZESTAWIENIE ", each 12 * 0.6 = 7.2 points wide,
    // so it starts at 326.8.
    expectAt(findWord(second, QStringLiteral("KOSZTÓW")), 190 + 19 * 7.2, 45, 12);
    expectAt(findWord(second, QStringLiteral("Koszt-74")), 155, 70, 7);
    const WordBox sum = findWord(second, QStringLiteral("100,00"));
    EXPECT_NEAR(sum.xMax, kValueRight, 0.5);
    // Seven rows from 70: the closing rule at 140, the sum 10 below it.
    EXPECT_NEAR(sum.yMax, 150 + 1.4, 0.5);
    EXPECT_TRUE(hasStroke(strokes(file), 50, 140, 570, 140, 0.5));
}

} // namespace
