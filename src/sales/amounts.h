#pragma once

#include <QString>

#include <string_view>

// Exact money arithmetic for documents: the database keeps prices with two
// decimals and quantities with four, so a line value is worked out in whole
// units and rounded once, half up, to grosze. Every total is the sum of such
// rounded line values, whether it is printed or exported.
namespace tav::sales {

// A decimal text as the server sends it ("12.3456", "-3", ".5") in units of
// 10^-decimals; further digits are rounded half up. std::runtime_error for
// anything that is not a decimal number.
qint64 parseDecimal(std::string_view text, int decimals);

// quantity (in 1/10000) times net unit price (in grosze), in grosze, rounded
// half up (halves away from zero).
qint64 lineValue(qint64 quantity, qint64 price);

// `units` of 10^-decimals as plain decimal text with exactly `decimals`
// digits after a point: 12345, 2 -> "123.45"; -5, 2 -> "-0.05".
QString decimalText(qint64 units, int decimals);

} // namespace tav::sales
