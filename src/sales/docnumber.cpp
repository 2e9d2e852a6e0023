/*
 * Turns the stored kind letter of a document into its names and its displayed number, and a name
 * back into the letter; kindName() is the one table the others consult for kinds.
 */
#include "docnumber.h"

namespace tav::sales {

QString kindName(const QString& kind) {
    if (kind == QLatin1String("f"))
        return QStringLiteral("Faktura");
    if (kind == QLatin1String("r"))
        return QStringLiteral("Rachunek");
    if (kind == QLatin1String("p"))
        return QStringLiteral("Paragon");
    if (kind == QLatin1String("k"))
        return QStringLiteral("Faktura korygująca");
    return {};
}

QString titlePrefix(const QString& kind) {
    const QString name = kindName(kind);
    return name.isEmpty() ? QString() : name + ' ';
}

QString displayedNumber(qint64 nr, const QDate& issueDate, const QString& kind) {
    const QString letter = kindName(kind).isEmpty() ? QString() : kind.toUpper();
    // An unknown kind keeps the last slash: "7/2025/".
    return QStringLiteral("%1/%2/%3").arg(nr).arg(issueDate.year(), 4, 10, QChar('0')).arg(letter);
}

// "k" is not tried, so "Faktura korygująca" gives an empty text although kindName() knows it.
QString literaRodzaju(const QString& name) {
    for (const char* letter : {"f", "r", "p"})
        if (kindName(QLatin1String(letter)) == name)
            return QLatin1String(letter);
    return {};
}

bool bezOdroczenia(const QString& forma) {
    return forma == u"Gotówka" || forma == u"Karta";
}

} // namespace tav::sales
