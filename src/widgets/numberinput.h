#pragma once

#include <QString>

#include <optional>

namespace tav::fmt {

// A number as the user typed or pasted it. Every number field, grid cell and
// limit field reads its text through readNumber, so a text means the same
// number everywhere, or is refused with the reason:
//  - one decimal separator, a comma or a point: "1234,56", "1234.56";
//  - digits grouped by threes with blanks (also the no-break and narrow
//    no-break spaces of pasted bank statements), or with points when the
//    decimal separator is a comma: "1 234 567,89", "1.234,56", "1 234.5";
//  - a leading minus; no exponent, currency, letters or other digits;
//  - a lone point with exactly three digits behind one to three digits
//    ("1.234") is refused: one reader takes it for 1234, another for 1,234;
//  - at most 15 significant digits, which a double keeps exactly and more
//    than any amount column holds.
struct NumberReading {
    std::optional<double> value;
    QString error; // why the text is not a number, in Polish; empty when value is set
    // The same number as plain decimal text ("-1234.50"), exactly as typed:
    // for amounts that must not pass through a double.
    QString plain{};

    explicit operator bool() const { return value.has_value(); }
};

// maxDecimals: -1 for any number of decimals, 0 for whole numbers, n to refuse
// more than n significant digits behind the separator (never rounded: the
// user is told how many the field keeps). maxWholeDigits: -1 for no limit
// beyond the 15 digits, n to refuse a number the column cannot hold.
NumberReading readNumber(const QString& text, int maxDecimals = -1, int maxWholeDigits = -1);

// Whole digits of the program's amount columns, DECIMAL(15, decimals).
constexpr int amountWholeDigits(int decimals) {
    return decimals > 0 ? 15 - decimals : -1;
}

} // namespace tav::fmt
