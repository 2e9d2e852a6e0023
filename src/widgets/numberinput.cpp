/*
 * Reads a number as a person types it and gives either its value with a plain text form or a
 * Polish message saying what is wrong. readNumber first settles which characters occur, then which
 * of them separates decimals and which groups digits, then checks the limits, and converts last.
 * Each step relies on the ones before it, and their order decides which message a text with
 * several faults gets. Nothing is rounded or silently dropped except zeros that carry no value.
 */
#include "numberinput.h"

#include <QLocale>
#include <QStringList>

namespace tav::fmt {

namespace {

// A double keeps any 15 significant decimal digits, so a longer number could change in the
// conversion.
constexpr int kMaxDigits = 15;

// Besides the ordinary space: the no-break, narrow no-break and thin spaces, which come along with
// pasted numbers.
bool isBlank(QChar c) {
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

// Only 0 to 9; QChar's own isDigit would let digits of other scripts through.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// True for an empty text, so callers that need a digit test for that separately.
bool allDigits(const QString& s) {
    for (QChar c : s)
        if (!isDigit(c))
            return false;
    return true;
}

QString quoted(const QString& text) {
    return QStringLiteral("„") + text + QStringLiteral("”");
}

NumberReading refused(QString why) {
    return {std::nullopt, std::move(why)};
}

NumberReading notANumber(const QString& text) {
    return refused(quoted(text) +
                   QStringLiteral(" nie jest poprawną liczbą. Wpisz liczbę z "
                                  "przecinkiem dziesiętnym, np. 1234,56 lub 1 234,56."));
}

// Splits the whole part at its group separators; the first group has one to
// three digits, every further one exactly three.
bool joinGroups(const QString& whole, bool blanks, QString& digits) {
    QStringList groups;
    QString group;
    for (QChar c : whole) {
        if (blanks ? isBlank(c) : c == u'.') {
            groups << group;
            group.clear();
        } else {
            group += c;
        }
    }
    // The last group has no separator after it. Two separators in a row leave an empty group,
    // which the loop refuses.
    groups << group;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& g = groups[i];
        if (!allDigits(g) || g.isEmpty() || g.size() > 3 || (i > 0 && g.size() != 3))
            return false;
        digits += g;
    }
    return true;
}

} // namespace

NumberReading readNumber(const QString& text, int maxDecimals, int maxWholeDigits) {
    const QString shown = text.trimmed();
    if (shown.isEmpty())
        return refused(QStringLiteral("Wpisz liczbę, np. 1234,56."));
    QString s = shown;
    // Only one leading minus is taken off; a second one, or a plus, fails the character check
    // below.
    const bool negative = s.startsWith(u'-');
    if (negative)
        s.remove(0, 1);

    bool blanks = false;
    for (QChar c : s) {
        if (isBlank(c))
            blanks = true;
        else if (!isDigit(c) && c != u',' && c != u'.')
            return notANumber(shown);
    }
    const qsizetype commas = s.count(u',');
    const qsizetype points = s.count(u'.');
    if (commas > 1)
        return refused(quoted(shown) +
                       QStringLiteral(" nie jest poprawną liczbą: przecinek dziesiętny może "
                                      "wystąpić tylko raz."));

    // Which character separates the decimals, and which groups the digits.
    QChar decimal;
    bool pointGroups = false;
    // "1.234,56" has a decimal comma and grouping points, "12.5" a decimal point, and "1.234.567"
    // only grouping points.
    if (commas == 1) {
        decimal = u',';
        pointGroups = points > 0;
    } else if (points == 1) {
        decimal = u'.';
    } else {
        pointGroups = points > 1;
    }
    // Groups must be separated in one way: "1 234.567,89" is refused.
    if (pointGroups && blanks)
        return notANumber(shown);

    QString whole = s;
    QString fraction;
    if (!decimal.isNull()) {
        const qsizetype at = s.indexOf(decimal);
        whole = s.left(at);
        fraction = s.mid(at + 1);
        // Also catches separators after the decimal one, as in "1,234.5", where the fraction would
        // be "234.5".
        if (!allDigits(fraction))
            return notANumber(shown);
    }
    // A lone sign or separator has no digits; ",5" and "5," are accepted.
    if (whole.isEmpty() && fraction.isEmpty())
        return notANumber(shown);

    QString digits;
    if (blanks || pointGroups) {
        if (!joinGroups(whole, blanks, digits))
            return refused(quoted(shown) +
                           QStringLiteral(" nie jest poprawną liczbą: cyfry "
                                          "grupuje się po trzy, np. 1 234 567,89."));
    } else {
        digits = whole;
    }

    // "1.234" may mean 1234 or 1,234, so the user is asked to choose. The point is clearly decimal
    // in "0.234", "1234.567" and "1 234.567", which pass.
    if (decimal == u'.' && !blanks && fraction.size() == 3 && digits.size() <= 3 &&
        !digits.isEmpty() && !digits.startsWith(u'0')) {
        const QString sign = negative ? QStringLiteral("-") : QString();
        const QString asWhole = sign + digits + fraction;
        const QString asFraction = sign + digits + u',' + fraction;
        return refused(quoted(shown) +
                       QStringLiteral(" można odczytać jako %1 albo %2. Wpisz %1 lub %2.")
                           .arg(asWhole, asFraction));
    }

    // Limits count only digits that matter: "007,500" has one whole digit and one decimal, and so
    // fits a field with two decimals.
    QString significantFraction = fraction;
    while (significantFraction.endsWith(u'0'))
        significantFraction.chop(1);
    QString significantWhole = digits;
    while (significantWhole.startsWith(u'0'))
        significantWhole.remove(0, 1);
    if (significantWhole.size() + significantFraction.size() > kMaxDigits)
        return refused(quoted(shown) +
                       QStringLiteral(" ma za dużo cyfr (najwyżej %1).").arg(kMaxDigits));
    // A negative maxWholeDigits means no limit. For 3 whole digits and 2 decimals the message
    // names 999,99 as the largest.
    if (maxWholeDigits >= 0 && significantWhole.size() > maxWholeDigits) {
        const QString largest =
            QString(maxWholeDigits, QChar(u'9')) +
            (maxDecimals > 0 ? QStringLiteral(",") + QString(maxDecimals, QChar(u'9')) : QString());
        return refused(quoted(shown) +
                       QStringLiteral(" przekracza zakres tego pola: najwyżej %1 cyfr przed "
                                      "przecinkiem (do %2).")
                           .arg(maxWholeDigits)
                           .arg(largest));
    }
    // "5,00" still passes as a whole number, its zeros being gone by now. A negative maxDecimals
    // skips both this check and the next.
    if (maxDecimals == 0 && !significantFraction.isEmpty())
        return refused(quoted(shown) + QStringLiteral(" nie jest liczbą całkowitą."));
    if (maxDecimals > 0 && significantFraction.size() > maxDecimals)
        return refused(
            quoted(shown) +
            QStringLiteral(" ma za dużo cyfr po przecinku (najwyżej %1).").arg(maxDecimals));

    // Always a point with digits on both sides: ",5" becomes "0.5" and "1 234" becomes "1234.0".
    // The C locale reads this form whatever the user's settings.
    const QString plain = (digits.isEmpty() ? QStringLiteral("0") : digits) + u'.' +
                          (fraction.isEmpty() ? QStringLiteral("0") : fraction);
    bool ok = false;
    const double magnitude = QLocale::c().toDouble(plain, &ok);
    if (!ok)
        return notANumber(shown);
    // No "-0": a minus in front of nothing is still nothing.
    return {negative && magnitude != 0 ? -magnitude : magnitude, QString(),
            negative && magnitude != 0 ? u'-' + plain : plain};
}

} // namespace tav::fmt
