/*
 * Turns a supplier's invoice XML into a PurchaseInvoice and renders that as an HTML page.
 * readPurchaseInvoice goes through the XML once, collecting texts by their path below the root and
 * the invoice lines separately, and only then picks out fields, adds up the rates and checks that
 * nothing essential is missing. Totals must pass parseAmount or the reading fails, while the
 * values of single lines stay as text until they are shown. purchaseInvoiceHtml works from the
 * finished struct alone and calculates no totals of its own.
 */
#include "purchaseinvoice.h"

#include "fa3schema.h"
#include "invoice.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <map>

namespace tav::ksef {

namespace {

// The namespace of the root element tells the two structures apart. It decides whether the file is
// accepted, which form is reported and whether the schema check applies.
const QString kFa3Namespace = QStringLiteral("http://crd.gov.pl/wzor/2025/06/25/13775/");
const QString kFa2Namespace = QStringLiteral("http://crd.gov.pl/wzor/2023/06/29/12648/");

// P_13_x suffixes and the caption of their rate; P_14_x exists for the
// first five only (the others carry no tax).
struct RateField {
    // Appended to "Fa/P_13_" and "Fa/P_14_" to form the lookup path, so "6_1" reads Fa/P_13_6_1.
    const char* suffix;
    const char* caption;
    // When false, no P_14 field is looked up for the rate.
    bool taxed;
};
// The order here is also the order of the totals in the invoice and of the rows in the page's
// summary.
constexpr RateField kRates[] = {
    {"1", "23% / 22%", true},
    {"2", "8% / 7%", true},
    {"3", "5%", true},
    {"4", "ryczałt taxi", true},
    {"5", "OSS", true},
    {"6_1", "0% kraj", false},
    {"6_2", "0% WDT", false},
    {"6_3", "0% eksport", false},
    {"7", "zw", false},
    {"8", "np. poza krajem", false},
    {"9", "np. art. 100", false},
    {"10", "odwrotne obciążenie", false},
    {"11", "marża", false},
};

// The page reads as the Polish locale writes numbers: thousands grouped from
// five whole digits on.
QString money(Money amount) {
    // The double serves display only; sums are made in Money. An amount of the 13 whole digits
    // parseAmount allows is below 10^15 grosze, which a double still holds exactly.
    return QLocale(QLocale::Polish).toString(double(amount.grosze()) / 100.0, 'f', 2);
}

QString escape(const QString& s) {
    return s.toHtmlEscaped();
}

// A line's number as the Polish reader expects it; text that is no number
// (a damaged file) is shown as it came.
QString lineNumber(const QString& s, bool asMoney) {
    // Quantities skip the money format and keep their digits: "1.5" becomes "1,5". A unit price
    // with more than two decimals is refused by parseAmount and goes the same way, so "0.1234" is
    // shown as "0,1234" and not rounded.
    if (const auto amount = asMoney ? parseAmount(s) : std::nullopt)
        return money(*amount);
    return escape(s).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Only a whole number gets the percent sign: "23" becomes "23%", while "zw" or an empty rate stays
// as it is.
QString rateCaption(const QString& rate) {
    bool number = false;
    rate.toInt(&number);
    return number ? rate + QLatin1Char('%') : rate;
}

} // namespace

std::optional<Money> parseAmount(const QString& text) {
    // Refuses "1,50", "12.", "+5" and "1e3". The limit of 13 whole digits bounds the size before
    // fromDecimal sees the text.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]{1,13}(?:\\.[0-9]{1,2})?$"));
    const QString amount = text.trimmed();
    if (!form.match(amount).hasMatch())
        return std::nullopt;
    return Money::fromDecimal(amount.toStdString());
}

PurchaseInvoice readPurchaseInvoice(const QByteArray& xml, const QString& schemaDir) {
    if (xml.trimmed().isEmpty())
        throw KsefError(QStringLiteral("Plik faktury jest pusty."));
    QXmlStreamReader r(xml);
    PurchaseInvoice inv;
    // The element names from below the root down to the current one. The root itself is left out,
    // so the keys read "Fa/P_2" and not "Faktura/Fa/P_2".
    QStringList path;
    std::map<QString, QString> fields; // first value of each path below the root
    PurchaseLine line;
    QString ns;
    bool seenRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (!seenRoot) {
                seenRoot = true;
                ns = r.namespaceUri().toString();
                if (r.name() != QLatin1String("Faktura") ||
                    (ns != kFa3Namespace && ns != kFa2Namespace))
                    throw KsefError(QStringLiteral("To nie jest faktura w strukturze FA(2) ani "
                                                   "FA(3)."));
                // The root is not added to the path. Its end tag therefore meets an empty path,
                // which the end-element branch has to skip.
                continue;
            }
            path << r.name().toString();
            if (path.join(u'/') == QLatin1String("Naglowek/KodFormularza"))
                fields.emplace(QStringLiteral("@kod"),
                               r.attributes().value(QStringLiteral("kodSystemowy")).toString());
            // Each line starts empty, so a field absent from this line cannot keep the value of
            // the line before. The line is stored at its end tag.
            if (path.join(u'/') == QLatin1String("Fa/FaWiersz"))
                line = {};
        } else if (r.isCharacters() && !r.isWhitespace() && !path.isEmpty()) {
            const QString key = path.join(u'/');
            const QString value = r.text().toString();
            // Line fields are kept out of the map: it holds one value per path, and every line
            // uses the same paths.
            if (key.startsWith(QLatin1String("Fa/FaWiersz/"))) {
                // Where a line gives both P_9A and P_9B, or both P_11 and P_11A, the one that
                // comes later in the file stays.
                const QString f = path.last();
                if (f == QLatin1String("P_7"))
                    line.name = value;
                else if (f == QLatin1String("P_8A"))
                    line.unit = value;
                else if (f == QLatin1String("P_8B"))
                    line.quantity = value;
                else if (f == QLatin1String("P_9A") || f == QLatin1String("P_9B"))
                    line.unitPrice = value;
                else if (f == QLatin1String("P_11") || f == QLatin1String("P_11A"))
                    line.value = value;
                else if (f == QLatin1String("P_12"))
                    line.rate = value;
            } else {
                // emplace leaves an existing entry alone. A correction that names several invoices
                // therefore reports the number of the first.
                fields.emplace(key, value);
            }
        } else if (r.isEndElement() && !path.isEmpty()) {
            if (path.join(u'/') == QLatin1String("Fa/FaWiersz"))
                inv.lines.push_back(line);
            // Undoes the push of the matching start tag, so the path always describes the open
            // elements.
            path.removeLast();
        }
    }
    // The reader does not throw on bad XML; it stops the loop. This test must come before the
    // collected values are used, or a file cut off halfway would pass as a short invoice.
    if (r.hasError())
        throw KsefError(QStringLiteral("Plik faktury nie jest poprawnym XML (wiersz %1): %2.")
                            .arg(r.lineNumber())
                            .arg(r.errorString()));
    if (!seenRoot)
        throw KsefError(QStringLiteral("Plik faktury jest pusty."));
    // FA(3) is checked against its schema; FA(2), no longer issued since the
    // change to FA(3), only for what a cost needs below.
    if (ns == kFa3Namespace && !schemaDir.isEmpty())
        validateFa3(xml, schemaDir);
    // Any other namespace was refused at the root, so what is not FA(3) here is FA(2).
    inv.form = ns == kFa3Namespace ? QStringLiteral("FA (3)") : QStringLiteral("FA (2)");

    // An absent field reads as empty text. For most fields that is accepted; the few a cost cannot
    // do without are checked further down.
    auto field = [&](const char* key) {
        const auto it = fields.find(QString::fromLatin1(key));
        return it == fields.end() ? QString() : it->second.trimmed();
    };
    inv.sellerNip = field("Podmiot1/DaneIdentyfikacyjne/NIP");
    inv.sellerName = field("Podmiot1/DaneIdentyfikacyjne/Nazwa");
    inv.sellerAddress1 = field("Podmiot1/Adres/AdresL1");
    inv.sellerAddress2 = field("Podmiot1/Adres/AdresL2");
    inv.buyerNip = field("Podmiot2/DaneIdentyfikacyjne/NIP");
    inv.buyerName = field("Podmiot2/DaneIdentyfikacyjne/Nazwa");
    inv.buyerAddress1 = field("Podmiot2/Adres/AdresL1");
    inv.buyerAddress2 = field("Podmiot2/Adres/AdresL2");
    inv.number = field("Fa/P_2");
    inv.kind = field("Fa/RodzajFaktury");
    inv.currency = field("Fa/KodWaluty");
    // A missing or malformed date gives an invalid QDate, which the check below reports as
    // missing.
    inv.issued = QDate::fromString(field("Fa/P_1"), Qt::ISODate);
    inv.correctedNumber = field("Fa/DaneFaKorygowanej/NrFaKorygowanej");
    inv.correctedKsefNumber = field("Fa/DaneFaKorygowanej/NrKSeFFaKorygowanej");
    inv.correctionReason = field("Fa/PrzyczynaKorekty");

    // Separates three cases: an absent field returns false and leaves out untouched, a readable
    // one is stored, and text that is no amount throws. The message names only the last part of
    // the path, so "Fa/P_15" appears as P_15.
    auto amount = [&](const QString& key, Money& out) {
        const auto it = fields.find(key);
        if (it == fields.end())
            return false;
        const auto read = parseAmount(it->second);
        if (!read)
            throw KsefError(QStringLiteral("Pole %1 faktury nie jest kwotą: „%2”.")
                                .arg(key.section(u'/', -1), it->second));
        out = *read;
        return true;
    };
    // With P_13_1 = 100.00, P_14_1 = 23.00 and P_13_7 = 50.00 this gives two rate rows, a net of
    // 150.00 and a VAT of 23.00.
    for (const RateField& rf : kRates) {
        PurchaseRateTotal t;
        t.rate = QString::fromUtf8(rf.caption);
        const bool hasNet = amount(QStringLiteral("Fa/P_13_") + QLatin1String(rf.suffix), t.net);
        const bool hasVat =
            rf.taxed && amount(QStringLiteral("Fa/P_14_") + QLatin1String(rf.suffix), t.vat);
        // Presence counts, not size: a rate given as 0.00 still gets a row, and so does a tax
        // amount without its net.
        if (hasNet || hasVat) {
            inv.net += t.net;
            inv.vat += t.vat;
            inv.rates.push_back(t);
        }
    }
    // Gathers every gap first, so that one message names them all.
    QStringList missing;
    if (inv.sellerNip.isEmpty())
        missing << QStringLiteral("NIP sprzedawcy");
    if (inv.number.isEmpty())
        missing << QStringLiteral("numer faktury (P_2)");
    if (!inv.issued.isValid())
        missing << QStringLiteral("data wystawienia (P_1)");
    // Reads the total and checks it in one step. It is the supplier's own P_15 and is not compared
    // with net plus VAT.
    if (!amount(QStringLiteral("Fa/P_15"), inv.gross))
        missing << QStringLiteral("kwota należności ogółem (P_15)");
    if (!missing.isEmpty())
        throw KsefError(
            QStringLiteral("W fakturze brakuje: %1.").arg(missing.join(QStringLiteral(", "))));
    return inv;
}

QString purchaseInvoiceHtml(const PurchaseInvoice& inv, const QString& ksefNumber) {
    QString h;
    h += QStringLiteral("<html><body style='font-family:sans-serif'>");
    // Giving all texts to one arg call fills the markers in a single pass, so a "%2" inside an
    // invoice number is printed and not replaced.
    h += QStringLiteral("<h2>%1 nr %2</h2>")
             .arg(inv.isCorrection() ? QStringLiteral("Faktura korygująca")
                                     : QStringLiteral("Faktura"),
                  escape(inv.number));
    // The paragraph is left open so that the correction's details can join it; it is closed after
    // them.
    h += QStringLiteral("<p>Data wystawienia: <b>%1</b><br>Numer KSeF: <b>%2</b><br>Struktura: %3")
             .arg(QLocale(QLocale::Polish).toString(inv.issued, QStringLiteral("dd.MM.yyyy")),
                  escape(ksefNumber), escape(inv.form));
    if (inv.isCorrection())
        h += QStringLiteral("<br>Koryguje fakturę: <b>%1</b> (KSeF %2)<br>Przyczyna: %3")
                 .arg(escape(inv.correctedNumber), escape(inv.correctedKsefNumber),
                      escape(inv.correctionReason));
    h += QStringLiteral("</p>");
    // The title goes in unescaped and so must stay a fixed text from this code. Everything taken
    // from the invoice is escaped here, so callers pass it raw.
    auto party = [](const QString& title, const QString& name, const QString& nip,
                    const QString& a1, const QString& a2) {
        return QStringLiteral(
                   "<td width='50%' valign='top'><b>%1</b><br>%2<br>NIP: %3<br>%4<br>%5</td>")
            .arg(title, escape(name), escape(nip), escape(a1), escape(a2));
    };
    h += QStringLiteral("<table width='100%' cellpadding='6'><tr>");
    h += party(QStringLiteral("Sprzedawca"), inv.sellerName, inv.sellerNip, inv.sellerAddress1,
               inv.sellerAddress2);
    h += party(QStringLiteral("Nabywca"), inv.buyerName, inv.buyerNip, inv.buyerAddress1,
               inv.buyerAddress2);
    h += QStringLiteral("</tr></table>");
    h +=
        QStringLiteral("<table width='100%' border='1' cellspacing='0' cellpadding='4'>"
                       "<tr style='background:#000080;color:white'><th>Lp.</th><th>Nazwa</th>"
                       "<th>J.m.</th><th>Ilość</th><th>Cena</th><th>Wartość</th><th>VAT</th></tr>");
    // Lines are numbered by their order in the file; a number the invoice itself may give them is
    // not read.
    int n = 0;
    // The line number has to be filled in first: it takes %1, the lowest marker, and the single
    // call after it then matches %2 to %7. The supplier's texts go in last, so a percent sign in a
    // product name cannot shift the others.
    for (const PurchaseLine& l : inv.lines)
        h += QStringLiteral("<tr><td align='right'>%1</td><td>%2</td><td>%3</td>"
                            "<td align='right'>%4</td><td align='right'>%5</td>"
                            "<td align='right'>%6</td><td align='center'>%7</td></tr>")
                 .arg(++n)
                 .arg(escape(l.name), escape(l.unit), lineNumber(l.quantity, false),
                      lineNumber(l.unitPrice, true), lineNumber(l.value, true),
                      escape(rateCaption(l.rate)));
    h += QStringLiteral("</table><h3>Podsumowanie (%1)</h3>").arg(escape(inv.currency));
    h += QStringLiteral("<table border='1' cellspacing='0' cellpadding='4'>"
                        "<tr><th>Stawka</th><th>Netto</th><th>VAT</th></tr>");
    // The captions here come from the rate table, while the lines above show the rate as the
    // invoice writes it.
    for (const PurchaseRateTotal& t : inv.rates)
        h +=
            QStringLiteral("<tr><td>%1</td><td align='right'>%2</td><td align='right'>%3</td></tr>")
                .arg(escape(t.rate), money(t.net), money(t.vat));
    // These are the sums made while reading, so they agree with the rows above them.
    h += QStringLiteral("<tr><td><b>Razem</b></td><td align='right'><b>%1</b></td>"
                        "<td align='right'><b>%2</b></td></tr></table>")
             .arg(money(inv.net), money(inv.vat));
    // Shows P_15 as the supplier stated it, even where it differs from the sum of the row above.
    h += QStringLiteral("<p style='font-size:large'>Do zapłaty: <b>%1 %2</b></p>")
             .arg(money(inv.gross), escape(inv.currency));
    h += QStringLiteral("</body></html>");
    return h;
}

} // namespace tav::ksef
