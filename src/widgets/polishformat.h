#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Polish notation as the user sees it: decimal comma, no digit grouping,
// dates as dd.mm.yyyy. Every window formats through these, so the grids, the
// labels and the printed documents agree.
namespace tav::fmt {

// Pattern "0.00": two decimals, decimal comma ("1234,50").
QString money(double value);
// Pattern "0.0000": four decimals, decimal comma.
QString quantity(double value);
// A number with the given decimals and a decimal comma.
QString fixed(double value, int decimals);
// Pattern "0.00" with the whole part grouped by threes with no-break spaces
// ("12 345,60"), for amounts that stand alone in a label or a sentence.
QString groupedMoney(double value);
// Plain decimal text ("-1234.50", as QString::number or the server writes
// it) in Polish notation: decimal comma, and no minus before a zero.
QString polishDecimal(QString plain);
// A number in Polish notation with its whole part grouped by threes with
// no-break spaces: "12345,60" -> "12 345,60".
QString groupDigits(QString polish);
// "dd.mm.yyyy"; empty text for an invalid date.
QString date(const QDate& d);

// Reads a number the way the user writes it (readNumber in numberinput.h
// tells why a text is refused). nullopt when not a number.
std::optional<double> parseNumber(const QString& text);
// Reads "dd.mm.yyyy" (also d.m.yyyy). An invalid QDate when it is not a date;
// "00.00.0000" is not a date either.
QDate parseDate(const QString& text);

} // namespace tav::fmt
