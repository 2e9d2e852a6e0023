#include "money.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using tav::Money;

namespace {

Money zl(qint64 grosze) {
    return Money::fromGrosze(grosze);
}

} // namespace

TEST(Money, DecimalTextsAsTheServerSendsThem) {
    struct Case {
        const char* text;
        int decimals;
        qint64 units;
    } cases[] = {
        {"12.3456", 4, 123456},
        {"3", 2, 300},
        {"0.29", 2, 29},
        {"-1.50", 2, -150},
        {".5", 4, 5000},
        {".5", 2, 50},
        {"+7", 2, 700},
        {"1.005", 2, 101},
        {"-1.005", 2, -101},
        {"-0.005", 2, -1}, // half away from zero, also below one grosz
        {"-0.004", 2, 0},
        {"0.0049999999", 2, 0},
        {"0.0000", 4, 0},
        {"1.000000", 2, 100}, // SUM(ilosc * cena) comes with six decimals
        {"0.000000000000000000000000000000000000000000001", 2, 0},
        {"99999999.99", 2, 9999999999},
        {"9999999999999.99", 2, 999999999999999}, // the largest DECIMAL(15, 2)
        {"92233720368547758.07", 2, 9223372036854775807},
        {"-92233720368547758.07", 2, -9223372036854775807},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tav::parseDecimal(c.text, c.decimals), c.units) << c.text;
    for (const char* bad : {"", "-", ".", "1,5", "1.2.3", "abc", "1e3", " 1", "--1", "1-"})
        EXPECT_THROW(tav::parseDecimal(bad, 2), std::runtime_error) << bad;
    // Beyond what 64 bits of grosze hold: refused, never wrapped round.
    for (const char* big : {"92233720368547758.08", "100000000000000000000", "-1e40"})
        EXPECT_THROW(tav::parseDecimal(big, 2), std::runtime_error) << big;
    EXPECT_EQ(Money::fromDecimal("-0.005"), zl(-1));
}

// quantity (1/10000) x price (grosze): exact products rounded once, half up.
TEST(Money, LineValueRoundsHalfUpOnTheExactProduct) {
    struct Case {
        qint64 quantity, price, grosze;
    } cases[] = {
        {5000, 29, 15},      // 0.5 x 0.29 = 0.145; a double gives 0.14499...
        {12345, 1999, 2468}, // 1.2345 x 19.99 = 24.677655
        {10000, 3400, 3400},
        {3333, 100, 33},
        {5000, 1, 1},
        {4999, 1, 0},
        {-5000, 29, -15}, // a returned item rounds like its sale
        {5000, -29, -15},
        {-4999, 1, 0},
        {0, 12345, 0},
        // 1 234 567 890,1234 x 9 999,99: the product passes 64 bits before it is divided.
        {12345678901234, 999999, 1234566655555510},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zl(c.price).timesQuantity(c.quantity), zl(c.grosze))
            << c.quantity << " x " << c.price;
    // A rate's tax on a net sum, half up: 23 % of 0.50 is 0.115.
    EXPECT_EQ(zl(50).percent(23), zl(12));
    EXPECT_EQ(zl(-50).percent(23), zl(-12));
    EXPECT_EQ(zl(12345).percent(8), zl(988));
}

TEST(Money, Notations) {
    struct Case {
        qint64 grosze;
        const char* plain;   // SQL and FA(3)
        const char* polish;  // grids and printouts
        const char* grouped; // labels and sentences
    } cases[] = {
        {0, "0.00", "0,00", "0,00"},
        {5, "0.05", "0,05", "0,05"},
        {-5, "-0.05", "-0,05", "-0,05"},
        {12345, "123.45", "123,45", "123,45"},
        {123456, "1234.56", "1234,56", "1 234,56"},
        {-123456, "-1234.56", "-1234,56", "-1 234,56"},
        {-12345678, "-123456.78", "-123456,78", "-123 456,78"},
        {123456789012, "1234567890.12", "1234567890,12", "1 234 567 890,12"},
        {std::numeric_limits<qint64>::min(), "-92233720368547758.08", "-92233720368547758,08",
         "-92 233 720 368 547 758,08"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zl(c.grosze).decimalText(), QString::fromUtf8(c.plain));
        EXPECT_EQ(zl(c.grosze).text(), QString::fromUtf8(c.polish));
        EXPECT_EQ(zl(c.grosze).groupedText(),
                  QString::fromUtf8(c.grouped).replace(u' ', QChar(0x00A0)));
    }
    EXPECT_EQ(tav::decimalText(12345, 4), QStringLiteral("1.2345"));
    EXPECT_EQ(tav::decimalText(-5, 4), QStringLiteral("-0.0005"));
}

TEST(Money, ArithmeticAndOrder) {
    Money sum;
    for (const char* line : {"0.10", "0.20", "-0.05"})
        sum += Money::fromDecimal(line);
    EXPECT_EQ(sum, zl(25)); // 0.1 + 0.2 as doubles is not 0.3
    EXPECT_EQ(zl(100) - zl(250), zl(-150));
    EXPECT_EQ(-zl(7), zl(-7));
    EXPECT_LT(zl(-1), Money());
    EXPECT_GT(zl(10001), zl(10000));
}

// Typed amounts are read by the number fields' rule, then taken exactly.
TEST(Money, TypedAmounts) {
    struct Case {
        const char* text;
        qint64 grosze;
    } cases[] = {
        {"1234,56", 123456},
        {"1 234,5", 123450},
        {"-0,01", -1},
        {"1.234,56", 123456},
        {"9999999999999,99", 999999999999999},
        {"-0", 0},
    };
    for (const Case& c : cases) {
        const tav::MoneyReading r = tav::readMoney(QString::fromUtf8(c.text));
        ASSERT_TRUE(r) << c.text << ": " << r.error.toStdString();
        EXPECT_EQ(*r.value, zl(c.grosze)) << c.text;
    }
    for (const char* bad : {"1,234", "12,345", "abc", "", "10000000000000"}) {
        const tav::MoneyReading r = tav::readMoney(QString::fromUtf8(bad));
        EXPECT_FALSE(r) << bad;
        EXPECT_FALSE(r.error.isEmpty()) << bad;
    }
}
