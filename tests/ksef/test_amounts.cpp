/*
 * Checks the money arithmetic behind invoices, which works on whole numbers: grosze for amounts
 * and ten-thousandths for quantities. Texts are parsed into such units, multiplied and rounded
 * once, and written back in the schema's notation.
 */
#include "amounts.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tav::sales;

// Extra digits are rounded half away from zero: 1.005 at two decimals is 101 and -1.005 is -101.
TEST(Amounts, DecimalTextsAsTheServerSendsThem) {
    struct Case {
        const char* text;
        int decimals;
        qint64 units;
    } cases[] = {
        {"12.3456", 4, 123456}, {"3", 2, 300},    {"0.29", 2, 29},
        {"-1.50", 2, -150},     {".5", 4, 5000},  {"1.005", 2, 101},
        {"-1.005", 2, -101},    {"0.0000", 4, 0}, {"99999999.99", 2, 9999999999},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDecimal(c.text, c.decimals), c.units) << c.text;
    // A comma, an exponent, a second point or no digit at all must throw, not yield a partly read
    // number.
    for (const char* bad : {"", "-", "1,5", "1.2.3", "abc", "1e3"})
        EXPECT_THROW(parseDecimal(bad, 2), std::runtime_error) << bad;
}

// quantity (1/10000) x price (grosze): exact products rounded once, half up.
TEST(Amounts, LineValueRoundsHalfUpOnTheExactProduct) {
    // The product is divided by 10000: 5000 x 29 = 145000 gives 14.5 and so 15, while 4999 x 1
    // gives 0.4999 and so 0.
    struct Case {
        qint64 quantity, price, grosze;
    } cases[] = {
        {5000, 29, 15},      // 0.5 x 0.29 = 0.145; a double gives 0.14499...
        {12345, 1999, 2468}, // 1.2345 x 19.99 = 24.677655
        {10000, 3400, 3400}, {3333, 100, 33},  {5000, 1, 1},
        {4999, 1, 0},        {-5000, 29, -15}, // a returned item rounds like its sale
        {0, 12345, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineValue(c.quantity, c.price), c.grosze) << c.quantity << " x " << c.price;
}

TEST(Amounts, SchemaNotation) {
    EXPECT_EQ(decimalText(12345, 2), QStringLiteral("123.45"));
    // Small amounts need the zeros filled in, and below one the minus sign has no whole part to
    // come from.
    EXPECT_EQ(decimalText(5, 2), QStringLiteral("0.05"));
    EXPECT_EQ(decimalText(-5, 2), QStringLiteral("-0.05"));
    EXPECT_EQ(decimalText(0, 2), QStringLiteral("0.00"));
    EXPECT_EQ(decimalText(12345, 4), QStringLiteral("1.2345"));
}
