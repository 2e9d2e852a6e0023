/*
 * Spells an amount of money in Polish words: the whole złoty, then " i " and the grosze when there
 * are any. Both public overloads split the amount into whole złoty, grosze and a sign, and hand
 * these to the three-argument helper. That helper spells each number, adds the noun form that
 * agrees with it and puts "minus" in front last. Numbers are spelled in groups of three digits
 * from the lowest up, with constant word tables indexed by digit; nothing is kept between calls.
 */
#include "polskieslownie.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace tav {

namespace {

using Formy = std::array<const char*, 3>; // one, two to four, many

// The index is the digit itself. The empty entry only keeps the others in place: a 0 is tested for
// before the table is read.
constexpr std::array<const char*, 10> Jednostki = {"",     "jeden", "dwa",    "trzy",  "cztery",
                                                   "pięć", "sześć", "siedem", "osiem", "dziewięć"};
// Indexed by the units digit once the tens digit is 1, so 14 reads entry 4, "czternaście".
constexpr std::array<const char*, 10> Nascie = {
    "dziesięć",   "jedenaście", "dwanaście",    "trzynaście",  "czternaście",
    "piętnaście", "szesnaście", "siedemnaście", "osiemnaście", "dziewiętnaście"};
// Entries 0 and 1 are placeholders: a tens digit of 0 adds no word and a 1 is spelled from Nascie.
constexpr std::array<const char*, 10> Dziesiatki = {"",
                                                    "",
                                                    "dwadzieścia",
                                                    "trzydzieści",
                                                    "czterdzieści",
                                                    "pięćdziesiąt",
                                                    "sześćdziesiąt",
                                                    "siedemdziesiąt",
                                                    "osiemdziesiąt",
                                                    "dziewięćdziesiąt"};
constexpr std::array<const char*, 10> Setki = {"",          "sto",        "dwieście", "trzysta",
                                               "czterysta", "pięćset",    "sześćset", "siedemset",
                                               "osiemset",  "dziewięćset"};

// Goes up to 10^18 so every signed 64-bit number has a group word.
constexpr std::array<Formy, 7> Grupy = {{
    {"", "", ""},
    {"tysiąc", "tysiące", "tysięcy"},
    {"milion", "miliony", "milionów"},
    {"miliard", "miliardy", "miliardów"},
    {"bilion", "biliony", "bilionów"},
    {"biliard", "biliardy", "biliardów"},
    {"trylion", "tryliony", "trylionów"},
}};

constexpr Formy Zlote = {"złoty", "złote", "złotych"};
constexpr Formy Grosze = {"grosz", "grosze", "groszy"};

// Only exactly 1 takes the singular: 21 and 101 take the plural genitive.
QString Odmiana(std::int64_t n, const Formy& formy) {
    if (n == 1)
        return QString::fromUtf8(formy[0]);
    // The last digit picks the form, except that numbers ending in 10 to 19 take the third one. 22
    // gives "złote", while 12 is caught by r100 and gives "złotych"; 0 falls through as well, as
    // in "zero złotych".
    const auto r10 = n % 10;
    const auto r100 = n % 100;
    if (r10 >= 2 && r10 <= 4 && !(r100 >= 10 && r100 <= 19))
        return QString::fromUtf8(formy[1]);
    return QString::fromUtf8(formy[2]);
}

// Expects n of zero or more, which is why the sign travels separately. 1002015 splits into 15, 2
// and 1, spelled "piętnaście", "dwa tysiące" and "jeden milion", and comes out in reverse order.
QString LiczbaSlownie(std::int64_t n) {
    if (n == 0)
        return QStringLiteral("zero");

    QStringList grupy;
    std::size_t grupa = 0;
    while (n > 0) {
        const auto s = n % 1000;
        n /= 1000;
        // A group of three zeros adds neither a number nor a group word, but grupa still advances,
        // so 1000005 reads "jeden milion pięć".
        if (s != 0) {
            const auto setki = s / 100;
            const auto dziesiatki = s / 10 % 10;
            const auto jednostki = s % 10;
            QStringList slowa;
            if (setki > 0)
                slowa << QString::fromUtf8(Setki[setki]);
            if (dziesiatki == 1) {
                slowa << QString::fromUtf8(Nascie[jednostki]);
            } else {
                if (dziesiatki > 0)
                    slowa << QString::fromUtf8(Dziesiatki[dziesiatki]);
                if (jednostki > 0)
                    slowa << QString::fromUtf8(Jednostki[jednostki]);
            }
            if (grupa > 0)
                slowa << Odmiana(s, Grupy[grupa]);
            // Groups arrive lowest first, so each goes in front of those already spelled.
            grupy.prepend(slowa.join(QLatin1Char(' ')));
        }
        ++grupa;
    }
    return grupy.join(QLatin1Char(' '));
}

QString Slownie(std::int64_t zlote, std::int64_t grosze, bool minus) {
    QString wynik = LiczbaSlownie(zlote) + QLatin1Char(' ') + Odmiana(zlote, Zlote);
    if (grosze > 0)
        wynik += QStringLiteral(" i ") + LiczbaSlownie(grosze) + QLatin1Char(' ') +
                 Odmiana(grosze, Grosze);
    // Tested on the split parts, not on the amount: -0.001 has become 0 and 0 by now and reads
    // "zero złotych".
    if (minus && (zlote > 0 || grosze > 0))
        wynik.prepend(QStringLiteral("minus "));
    return wynik;
}

} // namespace

QString Slownie(double kwota) {
    // 2^63 is exactly representable; anything from there on does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // The negation matters for NaN: every comparison with it is false, so this form throws where a
    // plain >= would let it through to the cast.
    if (!(std::fabs(kwota) < kLimit))
        throw std::out_of_range("Kwota poza zakresem zamiany na słowa");

    const double wartosc = std::fabs(kwota);
    // The cast drops the fraction and is defined only because of the limit checked above. 2.125
    // leaves 0.125, which is 12.5 hundredths and rounds to the even 12: "dwa złote i dwanaście
    // groszy".
    const auto zlote = static_cast<std::int64_t>(wartosc);
    // std::nearbyint under the default rounding mode sends a half to the even
    // neighbour; the fraction is not rounded to two decimals first.
    const auto grosze =
        static_cast<std::int64_t>(std::nearbyint((wartosc - static_cast<double>(zlote)) * 100.0));
    return Slownie(zlote, grosze, kwota < 0);
}

QString Slownie(Money kwota) {
    // In unsigned arithmetic: the magnitude of the smallest amount does not
    // fit a signed one.
    const quint64 g =
        kwota.grosze() < 0 ? quint64(0) - quint64(kwota.grosze()) : quint64(kwota.grosze());
    // The division by 100 brings even the largest magnitude back into the signed range. -12345
    // grosze becomes 123 and 45 with the minus flag set.
    return Slownie(std::int64_t(g / 100), std::int64_t(g % 100), kwota < Money());
}

} // namespace tav
