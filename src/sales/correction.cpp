/*
 * Turns an edited copy of an invoice into a stored corrective document. unchanged() builds the
 * request, the caller edits it, problem() and returnBeyondSoldQuestion() judge it without touching
 * the database, and store() writes it. store() does not repeat those checks, so they have to be
 * made before it. The request, the base and latestId must belong together: the buyer's change is
 * worked out against the base, and latestId tells store() whether that base is still current.
 */
#include "correction.h"

#include "documentitems.h"
#include "issued.h"
#include "money.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tav::sales::correction {

namespace {

// The buyer with the printout's post code and town, as tav_korekta keeps it.
QString buyerJson(const ksef::Party& party, const QString& postCode, const QString& city) {
    // The party's JSON is parsed back into an object to take two more keys. QJsonObject keeps its
    // keys sorted, so equal values give equal text, which the comparison in buyerChanged() needs.
    QJsonObject o = QJsonDocument::fromJson(ksef::partyToJson(party).toUtf8()).object();
    o.insert("kod", postCode);
    o.insert("miasto", city);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool buyerChanged(const Request& r, const ksef::Invoice& base) {
    return buyerJson(r.buyer, r.buyerPostCode, r.buyerCity) !=
           buyerJson(base.buyer, base.buyerPostCode, base.buyerCity);
}

QVariant nullableVat(const std::optional<int>& vat) {
    return vat ? QVariant(*vat) : QVariant();
}

QVariant stockOf(const ksef::Line& l) {
    return l.stockId ? QVariant(l.stockId) : QVariant();
}

} // namespace

// The reason stays empty, so problem() refuses the result until the user has given one.
Request unchanged(const ksef::Invoice& base, qint32 invoiceId, const QDate& date) {
    Request r;
    r.invoiceId = invoiceId;
    r.date = date;
    for (const ksef::Line& l : base.lines)
        r.lines.push_back({l, l});
    r.buyer = base.buyer;
    r.buyerPostCode = base.buyerPostCode;
    r.buyerCity = base.buyerCity;
    return r;
}

QString problem(const Request& r, const ksef::Invoice& base) {
    if (r.reason.trimmed().isEmpty())
        return QStringLiteral("Podaj przyczynę korekty.");
    if (!r.date.isValid())
        return QStringLiteral("Wpisz poprawną datę korekty.");
    if (r.date < base.issued)
        return QStringLiteral("Data korekty nie może być wcześniejsza niż data wystawienia "
                              "korygowanej faktury.");
    bool changed = buyerChanged(r, base);
    for (const ksef::CorrectedLine& l : r.lines) {
        if (l.after.name.trimmed().isEmpty())
            return QStringLiteral("Każda pozycja korekty musi mieć nazwę.");
        if (l.after.price < Money())
            return QStringLiteral("Cena pozycji „%1” nie może być ujemna.").arg(l.after.name);
        // Skipped before it can count as a change: a request whose only edit is an added line with
        // quantity 0 still changes nothing. store() skips the same lines.
        if (!l.before && l.after.quantity == 0)
            continue; // an added line left empty is no line
        changed = changed || l.changed();
    }
    if (!changed)
        return QStringLiteral("Korekta niczego nie zmienia: zmień ilość, cenę, pozycje albo dane "
                              "nabywcy.");
    return {};
}

std::optional<QString> returnBeyondSoldQuestion(const Request& r) {
    for (const ksef::CorrectedLine& l : r.lines) {
        if (l.after.quantity >= 0)
            continue;
        // Sold 5 and a quantity after of -2 make 5 - (-2) = 7 given back; for an added line sold
        // is 0. Only the first such line is asked about.
        const qint64 sold = l.before ? l.before->quantity : 0;
        return QStringLiteral("Pozycja „%1”: sprzedano %2, a zwrot wynosi %3 — więcej, niż "
                              "sprzedano. Zapisać korektę mimo to?")
            .arg(l.after.name, quantityText(sold), quantityText(sold - l.after.quantity));
    }
    return std::nullopt;
}

// An exception anywhere below leaves before commit(), so the number, lines and stock moves stand
// or fall together. The lock is declared before the transaction and therefore destroyed after it:
// the new number is committed before the lock goes.
qint64 store(db::Connection& c, const Request& r, const ksef::Invoice& base, qint32 latestId) {
    // The same lock as every new document's number: the next correction of
    // the year must see this one.
    db::NamedLock lock(c, QStringLiteral("tav_nr_dok:"), {}, 10,
                       "Nie można nadać numeru korekty: inne stanowisko właśnie zapisuje "
                       "dokument. Spróbuj ponownie.");
    db::Transaction transaction(c);
    const db::ResultSet latest = c.query(
        "SELECT COALESCE(MAX(id_dok), 0) FROM tav_korekta WHERE id_korygowanej = :id FOR UPDATE",
        {{"id", r.invoiceId}});
    // The quantities before come from the base; after a newer correction the negated rows below
    // would cancel amounts that no longer hold. COALESCE turns "no correction yet" into 0, the
    // value latestId has for it.
    if (latest.integer(0, 0) != latestId)
        throw db::DbError("W międzyczasie wystawiono na innym stanowisku inną korektę tej "
                          "faktury. Otwórz korektę ponownie: zacznie się od stanu po tamtej.");
    const db::ResultSet invoice = c.query(
        "SELECT termin_pl_liczba, forma_pl, nr_kontrahenta FROM tav_sprzedaz WHERE id = :id",
        {{"id", r.invoiceId}});
    if (invoice.empty())
        throw db::DbError("Korygowana faktura została w międzyczasie usunięta.");
    // Numbers run by the year of the correction's own date, not the invoice's: with 4 as the
    // highest in 2026 the next is 5, and the first of a year gets 1.
    const db::ResultSet last =
        c.query("SELECT COALESCE(MAX(nr_dok), 0) FROM tav_sprzedaz WHERE rodz_dok = 'k' "
                "AND YEAR(data) = :rok",
                {{"rok", r.date.year()}});
    // Terms and customer are carried over from the corrected invoice, but the due date counts from
    // the correction's date: 14 days from 10 March give 24 March. A missing or negative term makes
    // it the date itself.
    const qint64 days = invoice.isNull(0, 0) ? 0 : invoice.integer(0, 0);
    c.execute(
        "INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
        "termin_pl, forma_pl, nr_kontrahenta) VALUES (:nr, 'k', :data, :data, :dni, "
        ":termin, :forma, :kontrahent)",
        {{"nr", last.integer(0, 0) + 1},
         {"data", r.date},
         {"dni", days},
         {"termin", r.date.addDays(std::max<qint64>(0, days))},
         {"forma", invoice.isNull(0, 1) ? QVariant() : QVariant(invoice.integer(0, 1))},
         {"kontrahent", invoice.isNull(0, 2) ? QVariant() : QVariant(invoice.integer(0, 2))}});
    const auto id = qint64(c.lastInsertId());

    const bool buyerCorrected = buyerChanged(r, base);
    c.execute(
        "INSERT INTO tav_korekta (id_dok, id_korygowanej, id_poprzedniej, przyczyna, nabywca, "
        "nabywca_przed) VALUES (:id, :f, :prev, :why, :buyer, :before)",
        {{"id", id},
         {"f", r.invoiceId},
         {"prev", latestId ? QVariant(latestId) : QVariant()},
         {"why", r.reason.trimmed()},
         {"buyer", buyerJson(r.buyer, r.buyerPostCode, r.buyerCity)},
         {"before", buyerCorrected ? QVariant(ksef::partyToJson(base.buyer)) : QVariant()}});

    int lp = 0;
    for (const ksef::CorrectedLine& l : r.lines) {
        if (!l.before && l.after.quantity == 0)
            continue;
        ++lp;
        c.execute("INSERT INTO tav_korekta_poz (id_dok, lp, id_towaru, nazwa_tow, jm, vat, "
                  "ilosc_przed, cena_przed, ilosc, cena) VALUES (:id, :lp, :towar, :nazwa, :jm, "
                  ":vat, :ip, :cp, :ilosc, :cena)",
                  {{"id", id},
                   {"lp", lp},
                   {"towar", stockOf(l.after)},
                   {"nazwa", l.after.name.trimmed()},
                   {"jm", l.after.unit},
                   {"vat", nullableVat(l.after.vat)},
                   {"ip", l.before ? QVariant(decimalText(l.before->quantity, 4)) : QVariant()},
                   {"cp", l.before ? QVariant(l.before->price.decimalText()) : QVariant()},
                   {"ilosc", decimalText(l.after.quantity, 4)},
                   {"cena", l.after.price.decimalText()}});
        // The table above keeps unchanged lines too; sales items are written only for lines that
        // differ.
        if (!l.changed())
            continue;
        auto item = [&](const ksef::Line& line, qint64 quantity) {
            c.execute(
                "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, jm, ilosc, cena, vat) "
                "VALUES (:id, :towar, :nazwa, (SELECT j.id FROM tav_jm j WHERE j.nazwa = :jm "
                "ORDER BY j.id LIMIT 1), :ilosc, :cena, :vat)",
                {{"id", id},
                 {"towar", stockOf(line)},
                 {"nazwa", line.name.trimmed()},
                 {"jm", line.unit},
                 {"ilosc", decimalText(quantity, 4)},
                 {"cena", line.price.decimalText()},
                 {"vat", nullableVat(line.vat)}});
        };
        // For 5 changed to 3 the rows are -5 and 3, and moved is -2, so a good gets two units back
        // in stock. A removed line leaves only the negated row, an added one only the new row. A
        // change of price alone writes both rows but moves no stock.
        if (l.before)
            item(*l.before, -l.before->quantity);
        if (l.after.quantity != 0)
            item(l.after, l.after.quantity);
        const qint64 moved = l.after.quantity - (l.before ? l.before->quantity : 0);
        if (l.after.stockId && moved != 0)
            items::takeFromStock(c, l.after.stockId, moved);
    }
    transaction.commit();
    return id;
}

QString quantityText(qint64 units) {
    QString text = decimalText(units, 4);
    // The cut stops at the decimal point: 100000 goes from "10.0000" to "10." and then "10", not
    // "1".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.replace(u'.', u',');
}

} // namespace tav::sales::correction
