/*
 * Does decimal arithmetic on integers only, so no binary fraction ever touches an amount. Text is
 * read into a count of small units, products are formed in 128 bits and rounded once by
 * divideRounded, and decimalText turns units back into text. Server text goes straight to
 * parseDecimal, which throws on bad input; typed text passes readNumber first and comes back with
 * a message instead.
 */
#include "money.h"

#include "numberinput.h"
#include "polishformat.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace tav {

namespace {

// 1 for n of 0 or less.
__int128 power10(int n) {
    __int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

[[noreturn]] void notANumber(std::string_view text) {
    throw std::runtime_error("„" + std::string(text) + "” nie jest poprawną liczbą");
}

// Half up, halves away from zero.
__int128 divideRounded(__int128 value, __int128 divisor) {
    // Integer division cuts towards zero, so half the divisor is added to the magnitude and the
    // sign put back: 150 by 100 gives 2, -150 gives -2, 149 gives 1. The divisor must be positive.
    const bool negative = value < 0;
    const __int128 magnitude = negative ? -value : value;
    const __int128 q = (magnitude + divisor / 2) / divisor;
    return negative ? -q : q;
}

} // namespace

qint64 parseDecimal(std::string_view text, int decimals) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    __int128 digits = 0;
    int fraction = -1; // digits after the point, -1 before it
    bool any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // A second point fails this test and ends in the refusal below.
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9') {
            // Tested before the multiplication, so the next digit cannot overflow 128 bits.
            if (digits > (__int128(1) << 100))
                notANumber(text);
            digits = digits * 10 + (c - '0');
            any = true;
            if (fraction >= 0)
                ++fraction;
        } else {
            notANumber(text);
        }
    }
    if (!any)
        notANumber(text);
    if (fraction < 0)
        fraction = 0;
    // Digits stay below 2^100 < 10^31 / 2: beyond 31 places they round to nothing.
    const int shift = fraction - decimals;
    // "12.345" with 2 decimals has digits 12345 and shift 1, giving 1235; "3" has shift -2, giving
    // 300.
    const __int128 units = shift <= 0   ? digits * power10(-shift)
                           : shift > 31 ? 0
                                        : divideRounded(digits, power10(shift));
    if (units > std::numeric_limits<qint64>::max())
        throw std::runtime_error("„" + std::string(text) + "” przekracza zakres liczby");
    return negative ? -qint64(units) : qint64(units);
}

QString decimalText(qint64 units, int decimals) {
    const bool negative = units < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    const auto scale = quint64(power10(decimals));
    QString text = QString::number(magnitude / scale);
    if (decimals > 0)
        text += QLatin1Char('.') +
                QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

Money Money::timesQuantity(qint64 quantity) const {
    // Quantities carry four decimals: 1999 grosze times 15000 (1.5 pieces) is 29985000, which
    // divides to 2998.5 and rounds to 2999.
    return Money(qint64(divideRounded(__int128(quantity) * grosze_, 10000)));
}

QString Money::text() const {
    return fmt::polishDecimal(decimalText());
}

QString Money::groupedText() const {
    return fmt::groupDigits(text());
}

MoneyReading readMoney(const QString& text) {
    const fmt::NumberReading reading = fmt::readNumber(text, 2, fmt::amountWholeDigits(2));
    if (!reading)
        return {std::nullopt, reading.error};
    // Built from the plain text, not from the double, and with at most two significant decimals
    // there is nothing to round.
    return {Money::fromDecimal(reading.plain.toStdString()), QString()};
}

} // namespace tav
