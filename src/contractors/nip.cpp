/*
 * Turns typed or pasted NIP text into bare digits, checks it and guards NIP fields while they are
 * edited. prefixLength decides whether a leading "PL" counts as a country prefix, and normalize
 * and Validator both cut the text at its result, so a field and the stored value agree. parse
 * checks the form, isValid the checksum, and confirmForStorage combines normalize and isValid
 * before a save.
 */
#include "nip.h"

#include "messageservice.h"

#include <array>

namespace tav::nip {

namespace {

bool isSeparator(QChar c) {
    return c == u' ' || c == u'-' || c == QChar(0x00A0) || c == QChar(0x2013);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// The "PL" in front of a Polish VAT-EU number: its length when separators and
// exactly ten digits follow it, else 0 ("PL12345" is no NIP, and stays so).
static qsizetype prefixLength(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() < 2 || t.left(2).compare(QLatin1String("PL"), Qt::CaseInsensitive) != 0)
        return 0;
    int digits = 0;
    for (qsizetype i = 2; i < t.size(); ++i) {
        if (isDigit(t[i]))
            ++digits;
        else if (!isSeparator(t[i]))
            return 0;
    }
    // t is trimmed but the callers cut the untrimmed text, so blanks in front count too: "
    // PL1234563218" gives 1 + 2 = 3.
    return digits == 10 ? text.indexOf(t) + 2 : 0;
}

// "P", "PL", "PL 679-3": a VAT-EU number being typed.
static bool prefixBeingTyped(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() ||
        t.left(qMin<qsizetype>(2, t.size()))
                .compare(QLatin1String("PL").left(t.size()), Qt::CaseInsensitive) != 0)
        return false;
    int digits = 0;
    for (qsizetype i = 2; i < t.size(); ++i) {
        if (isDigit(t[i]))
            ++digits;
        else if (!isSeparator(t[i]))
            return false;
    }
    // At ten digits this turns false and prefixLength takes over, so the prefix is stripped as the
    // last digit arrives. With more than ten neither accepts the text, and validate refuses it at
    // the "P".
    return digits < 10;
}

QString normalize(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.mid(prefixLength(text)))
        if (!isSeparator(c))
            out += c;
    return out;
}

std::optional<QString> parse(const QString& text) {
    const QString digits = normalize(text.trimmed());
    if (digits.size() != 10)
        return std::nullopt;
    for (const QChar c : digits)
        if (!isDigit(c))
            return std::nullopt;
    return digits;
}

bool isValid(const QString& nip) {
    static constexpr std::array<int, 9> Wagi = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (nip.size() != 10)
        return false;
    for (const QChar c : nip)
        if (!isDigit(c))
            return false;
    // For 1234563218 the weighted sum is 6+10+21+8+15+24+15+12+7 = 118, and 118 % 11 = 8, the last
    // digit. A remainder of 10 cannot equal a single digit, so such numbers are not valid.
    int suma = 0;
    for (size_t i = 0; i < Wagi.size(); ++i)
        suma += Wagi[i] * (nip[qsizetype(i)].unicode() - u'0');
    const int kontrolna = suma % 11;
    return kontrolna != 10 && nip[9].unicode() - u'0' == kontrolna;
}

bool confirmForStorage(QString& nip) {
    nip = normalize(nip.trimmed());
    if (nip.isEmpty() || isValid(nip))
        return true;
    for (const QChar c : nip)
        if (!isDigit(c)) {
            messages().message(QStringLiteral("NIP %1 zawiera znaki inne niż cyfry. "
                                              "Wpisz same cyfry (myślniki i odstępy są pomijane).")
                                   .arg(nip));
            return false;
        }
    return messages().pytaniePolskie(
        QStringLiteral("NIP %1 jest niepoprawny (błędna suma kontrolna). Zapisać mimo to?")
            .arg(nip));
}

QValidator::State Validator::validate(QString& input, int& pos) const {
    if (prefixBeingTyped(input))
        return Intermediate;
    QString out;
    int newPos = pos;
    const qsizetype prefix = prefixLength(input);
    // The cursor moves back by what is removed in front of it: at the end of "PL 1234563218" it
    // goes from 13 to 13 - 2 - 1 = 10. A cursor inside the prefix lands at 0.
    newPos -= int(qMin<qsizetype>(prefix, pos));
    for (qsizetype i = prefix; i < input.size(); ++i) {
        const QChar c = input[i];
        if (isSeparator(c)) {
            if (i < pos)
                --newPos;
            continue;
        }
        if (!isDigit(c))
            return Invalid;
        out += c;
    }
    if (out.size() > 10)
        return Invalid;
    input = out;
    pos = newPos;
    return Acceptable;
}

} // namespace tav::nip
