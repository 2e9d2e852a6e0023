/*
 * Checks the Polish wording of money amounts, given either as a double or as Money counted in
 * whole grosze. A table of amounts runs through the double version, and those that are whole
 * grosze also through Money, which must give the same text. Separate tests cover values too large
 * for a double to hold to the grosz and amounts that must be refused.
 */
#include "polskieslownie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace {

struct Case {
    double kwota;
    const char* slowa;
};

// googletest prints the parameter through this operator when a case fails, so the report shows the
// amount instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.kwota;
}

class SlownieTest : public testing::TestWithParam<Case> {};

TEST_P(SlownieTest, GivesWords) {
    EXPECT_EQ(tav::Slownie(GetParam().kwota).toStdString(), GetParam().slowa);
    // An amount of whole grosze reads the same from Money.
    const double grosze = GetParam().kwota * 100;
    // The tolerance absorbs binary error in the product, as with 1234.56 * 100. Amounts such as
    // 0.125, which is 12.5 grosze, have no Money equivalent and are skipped.
    if (std::abs(grosze - std::round(grosze)) < 1e-6)
        EXPECT_EQ(tav::Slownie(tav::Money::fromGrosze(std::llround(grosze))).toStdString(),
                  GetParam().slowa);
}

TEST(Slownie, MoneyIsReadExactly) {
    EXPECT_EQ(tav::Slownie(tav::Money::fromGrosze(999999999999999)).toStdString(),
              "dziewięć bilionów dziewięćset dziewięćdziesiąt dziewięć miliardów dziewięćset "
              "dziewięćdziesiąt dziewięć milionów dziewięćset dziewięćdziesiąt dziewięć tysięcy "
              "dziewięćset dziewięćdziesiąt dziewięć złotych i dziewięćdziesiąt dziewięć groszy");
    // The whole part is zero here, so the sign cannot be taken from it: "minus" has to come from
    // the full amount.
    EXPECT_EQ(tav::Slownie(tav::Money::fromGrosze(-29)).toStdString(),
              "minus zero złotych i dwadzieścia dziewięć groszy");
    // The smallest qint64 has no positive counterpart, so simply negating it would overflow. Only
    // the absence of an exception is checked, not the wording.
    EXPECT_NO_THROW(tav::Slownie(tav::Money::fromGrosze(std::numeric_limits<qint64>::min())));
}

// The złote and the hundredths are worded separately: 0.996 gives 99.6 hundredths, rounded to 100,
// and the złote stay at zero. -0.001 rounds to nothing at all and therefore loses its "minus",
// while -12.5 keeps it.
INSTANTIATE_TEST_SUITE_P(
    Kwoty, SlownieTest,
    testing::Values(
        Case{0, "zero złotych"}, Case{0.01, "zero złotych i jeden grosz"},
        Case{0.02, "zero złotych i dwa grosze"}, Case{0.5, "zero złotych i pięćdziesiąt groszy"},
        Case{1, "jeden złoty"}, Case{2, "dwa złote"}, Case{5, "pięć złotych"},
        Case{12, "dwanaście złotych"}, Case{22, "dwadzieścia dwa złote"},
        Case{112, "sto dwanaście złotych"}, Case{1000, "jeden tysiąc złotych"},
        Case{1001, "jeden tysiąc jeden złotych"}, Case{21000, "dwadzieścia jeden tysięcy złotych"},
        Case{2001000, "dwa miliony jeden tysiąc złotych"}, Case{5000000, "pięć milionów złotych"},
        // 1234.56 - 1234 is 55.99... hundredths before rounding.
        Case{1234.56, "jeden tysiąc dwieście trzydzieści cztery złote i pięćdziesiąt sześć groszy"},
        // A fraction rounding up to 100 hundredths is not carried.
        Case{0.996, "zero złotych i sto groszy"},
        // Declension: only exactly one takes the singular; teens take "many".
        Case{21, "dwadzieścia jeden złotych"}, Case{101, "sto jeden złotych"},
        Case{103, "sto trzy złote"}, Case{1004, "jeden tysiąc cztery złote"},
        Case{14, "czternaście złotych"}, Case{10.22, "dziesięć złotych i dwadzieścia dwa grosze"},
        Case{3.12, "trzy złote i dwanaście groszy"}, Case{2000, "dwa tysiące złotych"},
        Case{12000, "dwanaście tysięcy złotych"}, Case{1000000, "jeden milion złotych"},
        Case{1000000000, "jeden miliard złotych"},
        Case{999999999999.0, "dziewięćset dziewięćdziesiąt dziewięć miliardów dziewięćset "
                             "dziewięćdziesiąt dziewięć milionów "
                             "dziewięćset dziewięćdziesiąt dziewięć tysięcy dziewięćset "
                             "dziewięćdziesiąt dziewięć złotych"},
        // Beyond 2^31 the declension still follows the real number.
        Case{3000000002.0, "trzy miliardy dwa złote"}, Case{1e12, "jeden bilion złotych"},
        // Exact binary halves: the hundredths round to the even neighbour.
        Case{0.125, "zero złotych i dwanaście groszy"},
        Case{0.375, "zero złotych i trzydzieści osiem groszy"},
        // A raw sum with more decimals is not rounded to two places first.
        Case{19.994, "dziewiętnaście złotych i dziewięćdziesiąt dziewięć groszy"},
        Case{-12.5, "minus dwanaście złotych i pięćdziesiąt groszy"},
        Case{-0.001, "zero złotych"}));

TEST(Slownie, RejectsAmountsOutsideTheWholeNumberRange) {
    // NaN makes every ordering comparison false, so a check that only asks whether the amount is
    // too big would let it through.
    EXPECT_THROW(tav::Slownie(std::numeric_limits<double>::quiet_NaN()), std::out_of_range);
    EXPECT_THROW(tav::Slownie(std::numeric_limits<double>::infinity()), std::out_of_range);
    EXPECT_THROW(tav::Slownie(1e19), std::out_of_range);
    // A signed 64-bit number ends near 9.22e18: 9e18 still fits, 1e19 does not.
    EXPECT_NO_THROW(tav::Slownie(9e18));
}

} // namespace
