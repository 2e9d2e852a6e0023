#pragma once

#include <QString>

#include <compare>
#include <optional>
#include <string_view>

// Money as the program keeps it: whole grosze in an integer. The database
// keeps amounts with two decimals and quantities with four, so a line value
// is worked out exactly and rounded once, half up, to grosze; every total is
// the sum of such rounded line values, whether it is shown, printed, exported
// or compared with a limit.
namespace tav {

// A decimal text as the server sends it ("12.3456", "-3", ".5") in units of
// 10^-decimals; further digits are rounded half up (halves away from zero).
// std::runtime_error for anything that is not a decimal number. Quantities
// (decimals 4) are read with it too.
qint64 parseDecimal(std::string_view text, int decimals);

// `units` of 10^-decimals as plain decimal text with exactly `decimals`
// digits after a point: 12345, 2 -> "123.45"; -5, 2 -> "-0.05".
QString decimalText(qint64 units, int decimals);

class Money {
public:
    constexpr Money() = default;

    static constexpr Money fromGrosze(qint64 grosze) { return Money(grosze); }
    // The server's DECIMAL text ("1234.56", "-0.005", ".5"): more than two
    // decimals are rounded half up. std::runtime_error when not a number.
    static Money fromDecimal(std::string_view text) { return Money(parseDecimal(text, 2)); }

    constexpr qint64 grosze() const { return grosze_; }

    // This unit price times `quantity` ten-thousandths, rounded half up
    // (halves away from zero, so a returned item rounds like its sale): the
    // value of one document line.
    Money timesQuantity(qint64 quantity) const;
    // `rate` percent of this amount, rounded half up: the tax of a net sum.
    Money percent(int rate) const { return timesQuantity(qint64(rate) * 100); }

    // "1234.56", "-0.05": for SQL parameters and the FA(3) file.
    QString decimalText() const { return tav::decimalText(grosze_, 2); }
    // "1234,56" as the grids and printouts show money (fmt::money).
    QString text() const;
    // "1 234,56" with no-break spaces, for an amount standing alone in a
    // label or a sentence (fmt::groupedMoney).
    QString groupedText() const;

    constexpr Money operator-() const { return Money(-grosze_); }
    constexpr Money& operator+=(Money other) {
        grosze_ += other.grosze_;
        return *this;
    }
    constexpr Money& operator-=(Money other) {
        grosze_ -= other.grosze_;
        return *this;
    }
    friend constexpr Money operator+(Money a, Money b) { return a += b; }
    friend constexpr Money operator-(Money a, Money b) { return a -= b; }
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    explicit constexpr Money(qint64 grosze) : grosze_(grosze) {}
    qint64 grosze_ = 0;
};

// An amount as the user typed or pasted it, read by the rule of every number
// field (fmt::readNumber) for a DECIMAL(15, 2) column: never rounded, refused
// with a Polish reason when it is not an amount.
struct MoneyReading {
    std::optional<Money> value;
    QString error; // empty when value is set

    explicit operator bool() const { return value.has_value(); }
};
MoneyReading readMoney(const QString& text);

} // namespace tav
