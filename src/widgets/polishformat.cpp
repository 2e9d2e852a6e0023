/*
 * Turns numbers and dates into the Polish text the user sees, and typed text back into values. The
 * money and quantity functions go through fixed, where QString::number rounds and polishDecimal
 * puts in the comma. Grouping comes last, because groupDigits finds the whole part by that comma.
 */
#include "polishformat.h"

#include "numberinput.h"

#include <QRegularExpression>

namespace tav::fmt {

QString polishDecimal(QString s) {
    // "-0.00" holds no digit from 1 to 9 and loses its minus; "-0.01" keeps it.
    if (s.startsWith('-') && s.count(QRegularExpression("[1-9]")) == 0)
        s.remove(0, 1); // -0,00 reads as a mistake on a document
    s.replace('.', ',');
    return s;
}

QString groupDigits(QString s) {
    const int firstDigit = s.startsWith('-') ? 1 : 0;
    const qsizetype comma = s.indexOf(',');
    // "12345,60" has its comma at 5, so one blank goes in at 2; for "-123,00" the loop starts at
    // 1, just behind the minus, and adds none.
    for (qsizetype at = (comma < 0 ? s.size() : comma) - 3; at > firstDigit; at -= 3)
        s.insert(at, QChar(0x00A0));
    return s;
}

QString fixed(double value, int decimals) {
    return polishDecimal(QString::number(value, 'f', decimals));
}

QString money(double value) {
    return fixed(value, 2);
}
QString quantity(double value) {
    return fixed(value, 4);
}

QString groupedMoney(double value) {
    return groupDigits(money(value));
}

QString date(const QDate& d) {
    return d.isValid() ? d.toString("dd.MM.yyyy") : QString();
}

std::optional<double> parseNumber(const QString& text) {
    return readNumber(text).value;
}

QDate parseDate(const QString& text) {
    static const QRegularExpression re(R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})\s*$)");
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern checks only the shape; QDate itself makes 31.02.2024 invalid.
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

} // namespace tav::fmt
