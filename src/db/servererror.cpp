/*
 * Turns a database error into a Polish sentence the user can act on. polishServerError picks the
 * sentence by error number and fills it with what it can find in the server's message: columnIn
 * cuts out the column name, fieldCaption translates it to the label the user knows, and
 * quotedField fits that into the sentence. The functions keep no state apart from tables and
 * patterns built on first use.
 */
#include "servererror.h"

#include <QHash>
#include <QRegularExpression>

namespace tav::db {

namespace {

// Error numbers of the MariaDB server and client library.
enum : unsigned {
    // 2006 and 2013 come from the client library, the others from the server. A missing or still
    // referenced row has two numbers each, and both have to be handled.
    kDupEntry = 1062,
    kBadNull = 1048,
    kLockWait = 1205,
    kDeadlock = 1213,
    kRowIsReferenced = 1217,
    kNoReferencedRow = 1216,
    kOutOfRange = 1264,
    kTruncatedWrongValue = 1292,
    kIncorrectValue = 1366,
    kDataTooLong = 1406,
    kRowIsReferenced2 = 1451,
    kNoReferencedRow2 = 1452,
    kServerGone = 2006,
    kServerLost = 2013,
};

// The first name in quotes after "column" in the server's text.
QString columnIn(const QString& text) {
    // "Data too long for column 'nazwa' at row 1" gives "nazwa". Case is ignored because the word
    // may also open the message, as in "Column 'nip' cannot be null".
    static const QRegularExpression column(QStringLiteral("column '([^']*)'"),
                                           QRegularExpression::CaseInsensitiveOption);
    const auto m = column.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Both results are worded to follow "w" in a sentence: "nazwa" gives "polu „Nazwa”", and an empty
// name gives "jednym z pól", so the message still reads well when no column was found.
QString quotedField(const QString& column) {
    return column.isEmpty() ? QStringLiteral("jednym z pól")
                            : QStringLiteral("polu „%1”").arg(fieldCaption(column));
}

} // namespace

QString fieldCaption(const QString& column) {
    static const QHash<QString, QString> captions{
        {QStringLiteral("nazwa"), QStringLiteral("Nazwa")},
        {QStringLiteral("nazwa_tow"), QStringLiteral("Nazwa")},
        {QStringLiteral("nazwa_pelna"), QStringLiteral("Nazwa")},
        {QStringLiteral("adres"), QStringLiteral("Adres")},
        {QStringLiteral("kod"), QStringLiteral("Kod")},
        {QStringLiteral("miasto"), QStringLiteral("Miasto")},
        {QStringLiteral("nip"), QStringLiteral("NIP")},
        {QStringLiteral("kontakt"), QStringLiteral("Kontakt")},
        {QStringLiteral("e-mail"), QStringLiteral("E-mail")},
        {QStringLiteral("osoba"), QStringLiteral("Osoba")},
        {QStringLiteral("www"), QStringLiteral("WWW")},
        {QStringLiteral("skrot"), QStringLiteral("Skrót")},
        {QStringLiteral("uwagi"), QStringLiteral("Uwagi")},
        {QStringLiteral("ean"), QStringLiteral("EAN")},
        {QStringLiteral("ilosc"), QStringLiteral("Ilość")},
        {QStringLiteral("cena"), QStringLiteral("Cena")},
        {QStringLiteral("nr_dok"), QStringLiteral("Nr dokumentu")},
        {QStringLiteral("opis"), QStringLiteral("Opis")},
        {QStringLiteral("data"), QStringLiteral("Data wystawienia")},
        {QStringLiteral("data_sprzedazy"), QStringLiteral("Data sprzedaży")},
        {QStringLiteral("data_zakupu"), QStringLiteral("Data zakupu")},
        {QStringLiteral("termin_pl"), QStringLiteral("Termin płatności")},
        {QStringLiteral("termin_pl_liczba"), QStringLiteral("Termin płatności (dni)")},
        {QStringLiteral("limit_rok"), QStringLiteral("Limit/rok")},
        {QStringLiteral("rok"), QStringLiteral("Rok")},
    };
    // The name is lowered before the lookup, so the keys of the table above must be in lower case
    // or they are never found.
    if (const auto it = captions.constFind(column.toLower()); it != captions.cend())
        return *it;
    // Columns named "01" to "12" hold months: "03" becomes "Miesiąc 03", while "13" or "3" falls
    // through and is returned as it is.
    static const QRegularExpression month(QStringLiteral("^(0[1-9]|1[0-2])$"));
    if (month.match(column).hasMatch())
        return QStringLiteral("Miesiąc %1").arg(column);
    return column;
}

std::optional<QString> polishServerError(const DbError& error) {
    const QString text = QString::fromUtf8(error.what());
    // Worked out before the switch because several cases share it; cases that name no field ignore
    // it.
    const QString field = quotedField(columnIn(text));
    switch (error.code()) {
    case kDataTooLong:
        return QStringLiteral("Tekst w %1 jest za długi, by go zapisać. Skróć go.").arg(field);
    case kOutOfRange:
        return QStringLiteral(
                   "Liczba w %1 jest poza zakresem, który to pole przechowuje. Wpisz mniejszą.")
            .arg(field);
    case kBadNull:
        // Uses the bare caption instead of field, whose wording "polu „…”" does not fit after
        // "Pole".
        return QStringLiteral("Pole „%1” nie może być puste.").arg(fieldCaption(columnIn(text)));
    case kTruncatedWrongValue:
    case kIncorrectValue:
        return QStringLiteral("Wartość w %1 jest niepoprawna.").arg(field);
    case kDupEntry: {
        static const QRegularExpression entry(QStringLiteral("entry '([^']*)'"),
                                              QRegularExpression::CaseInsensitiveOption);
        // "Duplicate entry '123' for key 'nip'" puts 123, the value that collided, into the
        // sentence; without a match the general wording is used.
        const auto m = entry.match(text);
        return m.hasMatch()
                   ? QStringLiteral("Wpis „%1” już istnieje; nie można zapisać go drugi raz.")
                         .arg(m.captured(1))
                   : QStringLiteral("Taki wpis już istnieje; nie można zapisać go drugi raz.");
    }
    case kRowIsReferenced:
    case kRowIsReferenced2:
        return QStringLiteral(
            "Nie można usunąć ani zmienić tego rekordu: odwołują się do niego inne dane.");
    case kNoReferencedRow:
    case kNoReferencedRow2:
        return QStringLiteral(
            "Nie można zapisać: rekord, do którego się odwołuje, nie istnieje (mógł zostać "
            "usunięty na innym stanowisku).");
    // Both mean that another transaction was in the way, so the same write may well succeed when
    // repeated.
    case kLockWait:
    case kDeadlock:
        return QStringLiteral(
            "Rekord jest właśnie zmieniany na innym stanowisku. Nic nie zapisano; spróbuj "
            "ponownie za chwilę.");
    // The connection can break after the server has carried out the command but before its answer
    // arrives, so the sentence leaves open whether the change was saved.
    case kServerGone:
    case kServerLost:
        return QStringLiteral(
            "Utracono połączenie z serwerem bazy danych. Ostatnia zmiana mogła nie zostać "
            "zapisana; sprawdź ją po ponownym połączeniu.");
    default:
        return std::nullopt;
    }
}

} // namespace tav::db
