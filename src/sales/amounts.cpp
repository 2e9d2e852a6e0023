/*
 * Turns decimal text into scaled integers, multiplies them and prints them back without floating
 * point. Line values and surplus digits both go through divideRounded, which rounds the magnitude
 * and then restores the sign.
 */
#include "amounts.h"

#include <stdexcept>
#include <string>

namespace tav::sales {

namespace {

qint64 power10(int n) {
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

[[noreturn]] void notANumber(std::string_view text) {
    throw std::runtime_error("„" + std::string(text) + "” nie jest poprawną liczbą");
}

// Half up, halves away from zero.
qint64 divideRounded(__int128 value, qint64 divisor) {
    const bool negative = value < 0;
    const __int128 magnitude = negative ? -value : value;
    // Adding half the divisor before the truncating division rounds halves up: 12345 / 10 becomes
    // 12350 / 10 = 1235.
    const __int128 q = (magnitude + divisor / 2) / divisor;
    return qint64(negative ? -q : q);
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
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9') {
            // Stops before the accumulator can overflow, as ten times 2^100 still fits in 128
            // bits.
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
    // Rejects empty text, a lone sign or a lone point; "5." and ".5" pass.
    if (!any)
        notANumber(text);
    if (fraction < 0)
        fraction = 0;
    __int128 scaled = digits;
    if (fraction <= decimals) {
        // Pads missing decimals: "12.3" with 2 decimals has digits 123 and fraction 1, giving
        // 1230.
        scaled *= power10(decimals - fraction);
        return qint64(negative ? -scaled : scaled);
    }
    const qint64 r = divideRounded(digits, power10(fraction - decimals));
    return negative ? -r : r;
}

qint64 lineValue(qint64 quantity, qint64 price) {
    // For 1.5 at 9.99, 15000 * 999 / 10000 = 1498.5, rounded to 1499 grosze.
    return divideRounded(__int128(quantity) * price, 10000);
}

QString decimalText(qint64 units, int decimals) {
    const bool negative = units < 0;
    // Negating as unsigned also works for the smallest qint64, whose magnitude no qint64 can hold.
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    const quint64 scale = quint64(power10(decimals));
    QString text = QString::number(magnitude / scale);
    // Zero padding keeps 1205 with 2 decimals at "12.05" instead of "12.5".
    if (decimals > 0)
        text += QLatin1Char('.') +
                QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace tav::sales
