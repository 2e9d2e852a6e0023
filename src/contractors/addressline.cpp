/*
 * Cuts a one-line address at its last postal code, trims both halves, and moves a village with its
 * house number to the street line when nothing stood before the code.
 */
#include "addressline.h"

#include <QRegularExpression>

namespace tav::contractors {

namespace {

QString trimSeparators(QString text) {
    static const QRegularExpression edges(QStringLiteral("^[\\s,]+|[\\s,]+$"));
    return text.remove(edges);
}

bool startsWithDigit(const QString& word) {
    return !word.isEmpty() && word[0].isDigit();
}

} // namespace

AddressParts splitAddressLine(const QString& line) {
    const QString text = line.simplified();
    // The last such group is the code: nothing after the town looks like one.
    static const QRegularExpression code(QStringLiteral("(?:^|[\\s,])(\\d{2}-\\d{3})(?=$|[\\s,])"));
    // The pattern only looks ahead at the separator after a code, so two codes parted by a single
    // blank are both found and the later one wins.
    QRegularExpressionMatch last;
    for (auto it = code.globalMatch(text); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return {trimSeparators(text), {}, {}};

    AddressParts parts{trimSeparators(text.left(last.capturedStart(1))), last.captured(1),
                       trimSeparators(text.mid(last.capturedEnd(1)))};
    if (parts.street.isEmpty()) {
        QStringList words = parts.town.split(u' ');
        // "ŁĘKAWICA 123" ends in a word starting with a digit: the street takes both words, the
        // town keeps "ŁĘKAWICA". A single word stays a town.
        if (words.size() > 1 && startsWithDigit(words.last())) {
            parts.street = parts.town;
            words.removeLast();
            parts.town = words.join(u' ');
        }
    }
    return parts;
}

} // namespace tav::contractors
