/*
 * Turns an Invoice into the FA(3) XML sent to KSeF. writeFa3 first runs check, which throws a
 * KsefError with a Polish message on bad data, then computes the sums and adds the elements
 * through Builder. The schema fixes the order of elements, so the order of the calls is the order
 * of the output and must be kept. rateCode gives a line its rate code, kGroups ties that code to a
 * P_13/P_14 field, and totals adds up by code. For a correction, correctionTotals applies totals
 * to the lines before and after, and the document states the difference.
 */
#include "fa3writer.h"

#include "money.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace tav::ksef {

namespace {

// Must equal the target namespace of the schema, or validateFa3 refuses the document at its root.
constexpr const char* kNamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";
constexpr const char* kSystemInfo = "Tavola";

// The schema's groups of per-rate sums, in the order of the P_13_x fields.
struct RateGroup {
    const char* suffix; // P_13_<suffix>, P_14_<suffix>
    // Up to two rates share one field. An unused place holds nullptr, which loops over the codes
    // have to skip.
    std::array<const char*, 2> codes;
    // False means the group has no P_14 field and its tax is zero.
    bool taxed;
};
// The position in this table is the group number that groupOf returns and that totals and writeFa3
// compare with, so moving a row also moves its fields in the output.
constexpr std::array<RateGroup, 6> kGroups{{
    {"1", {"23", "22"}, true},
    {"2", {"8", "7"}, true},
    {"3", {"5", nullptr}, true},
    {"4", {"4", "3"}, true},
    {"6_1", {"0 KR", nullptr}, false},
    {"7", {"zw", nullptr}, false},
}};

// "22" gives 0, "zw" gives 5, and a code outside the table, such as "6", gives -1.
int groupOf(const QString& code) {
    for (size_t g = 0; g < kGroups.size(); ++g)
        for (const char* c : kGroups[g].codes)
            if (c && code == QLatin1String(c))
                return int(g);
    return -1;
}

// Used for bank accounts, where "PL 12 3456" becomes "123456": the country prefix goes along with
// the blanks.
QString digitsOnly(const QString& text) {
    QString out;
    for (const QChar c : text)
        if (c.isDigit())
            out += c;
    return out;
}

// A NIP as typed may carry dashes or blanks; FA(3) wants ten digits.
QString plainNip(const QString& nip) {
    QString out = nip.trimmed();
    out.remove(QLatin1Char('-'));
    out.remove(QLatin1Char(' '));
    return out;
}

// A single "0" typed as the NIP means the same as an empty field.
bool noBuyerNip(const QString& nip) {
    const QString n = plainNip(nip);
    return n.isEmpty() || n == QLatin1String("0");
}

QString isoDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString money(Money amount) {
    return amount.decimalText();
}

// The quantity with its four stored decimals, trailing zeros dropped.
QString quantity(qint64 units) {
    // 15000 goes from "1.5000" to "1.5". 100000 goes from "10.0000" to "10." and then "10": the
    // point stops the loop before it can eat the zeros of the whole part.
    QString text = tav::decimalText(units, 4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// FA(3) payment form codes; the program's other forms are described instead.
int paymentCode(const QString& form) {
    if (form == u"Gotówka")
        return 1;
    if (form == u"Karta")
        return 2;
    if (form == u"Czek")
        return 4;
    if (form == u"Przelew")
        return 6;
    if (form == u"Płatności mobilne")
        return 7;
    // An empty form ends here too; payment tells it apart from a form that needs describing.
    return 0;
}

struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// Owns the document tree and puts each added element in the FA(3) namespace. The nodes it hands
// out belong to the document and die with the Builder, so callers do not free them while they are
// attached.
class Builder {
public:
    explicit Builder(const char* rootName) : doc_(xmlNewDoc(BAD_CAST "1.0")) {
        xmlNode* root = xmlNewNode(nullptr, BAD_CAST rootName);
        // The null prefix makes this the default namespace, so elements are written without a
        // prefix.
        ns_ = xmlNewNs(root, BAD_CAST kNamespace, nullptr);
        xmlSetNs(root, ns_);
        xmlDocSetRootElement(doc_.get(), root);
        root_ = root;
    }

    xmlNode* root() const { return root_; }

    // The text is escaped by libxml2 (& < > in content).
    xmlNode* add(xmlNode* parent, const char* name, const QString& text = {}) {
        // Held in a variable so that the bytes outlive the pointer passed below; libxml2 makes its
        // own copy.
        const QByteArray utf8 = text.toUtf8();
        // A null string, the default argument, makes an element without content, meant to receive
        // children.
        return xmlNewTextChild(parent, ns_, BAD_CAST name,
                               text.isNull() ? nullptr : BAD_CAST utf8.constData());
    }

    QByteArray bytes() const {
        xmlChar* buffer = nullptr;
        int size = 0;
        // The last argument asks for indented output. The buffer is allocated by libxml2, so it is
        // copied into the QByteArray and then released with xmlFree.
        xmlDocDumpFormatMemoryEnc(doc_.get(), &buffer, &size, "UTF-8", 1);
        QByteArray out(reinterpret_cast<const char*>(buffer), size);
        xmlFree(buffer);
        return out;
    }

private:
    std::unique_ptr<xmlDoc, DocDeleter> doc_;
    xmlNs* ns_ = nullptr;
    xmlNode* root_ = nullptr;
};

// ISO country codes of the EU member states; Greece files VAT-EU numbers as EL.
bool inEu(const QString& country) {
    // Greece is listed under both codes, as either may be typed. XI is the VAT prefix of Northern
    // Ireland.
    static const QStringList members = {
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("CY"),
        QStringLiteral("CZ"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("FI"),
        QStringLiteral("FR"), QStringLiteral("DE"), QStringLiteral("GR"), QStringLiteral("EL"),
        QStringLiteral("HR"), QStringLiteral("HU"), QStringLiteral("IE"), QStringLiteral("IT"),
        QStringLiteral("LV"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("MT"),
        QStringLiteral("NL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SK"),
        QStringLiteral("SI"), QStringLiteral("ES"), QStringLiteral("SE"), QStringLiteral("XI")};
    return members.contains(country);
}

// A blank country counts as Poland, which puts the buyer under the NIP rules in check and
// buyerData.
QString countryOf(const Party& p) {
    const QString c = p.country.trimmed().toUpper();
    return c.isEmpty() ? QStringLiteral("PL") : c;
}

// A VAT-EU number as typed may repeat its country prefix and carry blanks.
QString plainVatUe(const Party& p) {
    QString n = p.vatUe.trimmed().toUpper();
    n.remove(QLatin1Char(' '));
    n.remove(QLatin1Char('-'));
    n.remove(QLatin1Char('.'));
    // For a buyer in GR, "el 123.456-789" has become "EL123456789" by now, and cutting the EL
    // prefix leaves "123456789". The prefix is written separately, as KodUE.
    const QString code = countryOf(p) == QLatin1String("GR") ? QStringLiteral("EL") : countryOf(p);
    if (n.startsWith(code))
        n = n.mid(code.size());
    return n;
}

// The first character a KSeF invoice may not carry: what XML 1.0 forbids
// (C0 controls other than tab and line breaks, U+FFFE/U+FFFF, a lone
// surrogate) and the DEL and C1 controls KSeF refuses. Checked before the
// text reaches libxml2, which would otherwise stop with an English message.
std::optional<uint> forbiddenCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A proper pair is one character beyond U+FFFF and is allowed, so both halves are stepped
        // over. A surrogate that reaches the test below has no partner.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool control =
            (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || (c >= 0x7F && c <= 0x9F);
        if (control || c == 0xFFFE || c == 0xFFFF || QChar::isSurrogate(c))
            return uint(c);
    }
    return std::nullopt;
}

void checkText(const QString& field, const QString& text) {
    // The code is padded to four hex digits, so a vertical tab is reported as U+000B.
    if (const auto c = forbiddenCharacter(text))
        throw KsefError(
            QStringLiteral("Pole „%1” zawiera niedozwolony znak sterujący (U+%2), "
                           "którego KSeF nie przyjmie. Usuń go i spróbuj ponownie.")
                .arg(field, QString::number(*c, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
}

// The check runs on the number without dashes and blanks, while the message quotes it as the user
// typed it.
void checkNip(const QString& field, const QString& nip) {
    if (!nipIsValid(plainNip(nip)))
        throw KsefError(QStringLiteral("%1 „%2” jest niepoprawny (zła liczba cyfr albo cyfra "
                                       "kontrolna). Popraw go przed wysłaniem do KSeF.")
                            .arg(field, nip.trimmed()));
}

// Stops at the first problem found. An invalid `today` or issue date skips the test for invoices
// dated ahead.
void check(const Invoice& inv, const QDate& today) {
    // Tested apart from checkNip so that a missing number is called missing, not wrong.
    if (plainNip(inv.seller.nip).isEmpty())
        throw KsefError(QStringLiteral("Brak NIP sprzedawcy: faktura KSeF wymaga NIP firmy. "
                                       "Uzupełnij go w ustawieniach systemowych."));
    checkNip(QStringLiteral("NIP sprzedawcy"), inv.seller.nip);
    // One filled line is enough, because address moves the second line up when the first is blank.
    if (inv.seller.address1.trimmed().isEmpty() && inv.seller.address2.trimmed().isEmpty())
        throw KsefError(QStringLiteral(
            "Brak adresu sprzedawcy: uzupełnij adres firmy w ustawieniach systemowych."));
    // A correction that takes back all goods leaves inv.lines empty, yet its own lines still have
    // something to report.
    if (inv.lines.empty() && !inv.correction)
        throw KsefError(
            QStringLiteral("Faktura nie ma żadnej pozycji: nie ma czego wysłać do KSeF."));
    if (inv.buyer.name.trimmed().isEmpty())
        throw KsefError(QStringLiteral("Faktura nie ma nabywcy albo nabywca nie ma nazwy."));
    const QString country = countryOf(inv.buyer);
    if (country.size() != 2 || !country[0].isLetter() || !country[1].isLetter())
        throw KsefError(QStringLiteral("Kraj nabywcy „%1” nie jest dwuliterowym kodem kraju.")
                            .arg(inv.buyer.country));
    // A NIP is written for Polish buyers only, so a foreign buyer's is not checked. A buyer
    // without one is allowed and gets BrakID.
    if (country == QLatin1String("PL") && !noBuyerNip(inv.buyer.nip))
        checkNip(QStringLiteral("NIP nabywcy"), inv.buyer.nip);
    if (inv.issued.isValid() && today.isValid() && inv.issued > today)
        throw KsefError(QStringLiteral("Data wystawienia %1 jest późniejsza niż dzisiejsza data "
                                       "(%2): KSeF nie przyjmie faktury wystawionej z góry.")
                            .arg(inv.issued.toString(QStringLiteral("dd.MM.yyyy")),
                                 today.toString(QStringLiteral("dd.MM.yyyy"))));

    // A new free text written to the XML needs an entry here, or its control characters would go
    // unnoticed until later.
    const std::pair<const char*, QString> texts[] = {
        {"Nazwa sprzedawcy", inv.seller.name},
        {"Adres sprzedawcy", inv.seller.address1},
        {"Adres sprzedawcy", inv.seller.address2},
        {"Nazwa nabywcy", inv.buyer.name},
        {"Adres nabywcy", inv.buyer.address1},
        {"Adres nabywcy", inv.buyer.address2},
        {"Numer VAT-UE nabywcy", inv.buyer.vatUe},
        {"Numer identyfikacji podatkowej nabywcy", inv.buyer.taxId},
        {"Miejsce wystawienia", inv.place},
        {"Forma płatności", inv.paymentForm},
        {"Nazwa banku", inv.bankName},
        {"Numer konta", inv.bankAccount},
        {"Podstawa zwolnienia z VAT", inv.exemptionBasis}};
    for (const auto& [field, text] : texts)
        checkText(QString::fromUtf8(field), text);
    if (inv.correction) {
        checkText(QStringLiteral("Przyczyna korekty"), inv.correction->reason);
        if (inv.correction->buyerBefore) {
            checkText(QStringLiteral("Nazwa nabywcy przed korektą"),
                      inv.correction->buyerBefore->name);
            checkText(QStringLiteral("Adres nabywcy przed korektą"),
                      inv.correction->buyerBefore->address1);
            checkText(QStringLiteral("Adres nabywcy przed korektą"),
                      inv.correction->buyerBefore->address2);
        }
    }
    // For a correction these are the lines left after it, so the position named in a message can
    // differ from NrWierszaFa, which also counts the rows before the correction.
    int nr = 1;
    for (const Line& l : inv.lines) {
        checkText(QStringLiteral("Nazwa towaru lub usługi (pozycja %1)").arg(nr), l.name);
        checkText(QStringLiteral("Jednostka miary (pozycja %1)").arg(nr), l.unit);
        ++nr;
    }

    // rateCode gives "zw" for each line of a seller who does not pay VAT, so such a seller needs
    // the basis even when the lines carry rates. It can also throw here, for a missing or unlisted
    // rate.
    bool exempt = false;
    for (const Line& l : inv.lines)
        exempt = exempt || rateCode(inv, l) == QLatin1String("zw");
    if (exempt && inv.exemptionBasis.trimmed().isEmpty())
        throw KsefError(QStringLiteral(
            "Faktura ma pozycje zwolnione z VAT, a nie podano podstawy zwolnienia. "
            "Wpisz ją w oknie „Ustawienia programu” (pole „Podstawa zwolnienia z VAT”)."));
}

void address(Builder& b, xmlNode* parent, const Party& p) {
    const QString l1 = p.address1.trimmed(), l2 = p.address2.trimmed();
    xmlNode* a = b.add(parent, "Adres");
    b.add(a, "KodKraju", countryOf(p));
    // AdresL1 comes before AdresL2 and must not be empty, so a lone second line takes its place.
    b.add(a, "AdresL1", l1.isEmpty() ? l2 : l1);
    if (!l1.isEmpty() && !l2.isEmpty())
        b.add(a, "AdresL2", l2);
}

void header(Builder& b, const QDateTime& created) {
    xmlNode* h = b.add(b.root(), "Naglowek");
    xmlNode* code = b.add(h, "KodFormularza", QStringLiteral("FA"));
    xmlNewProp(code, BAD_CAST "kodSystemowy", BAD_CAST "FA (3)");
    xmlNewProp(code, BAD_CAST "wersjaSchemy", BAD_CAST "1-0E");
    b.add(h, "WariantFormularza", QStringLiteral("3"));
    // The Z in the format is a plain letter, true only because of toUTC: 12:30 at two hours ahead
    // of UTC is written as 10:30:00Z.
    b.add(h, "DataWytworzeniaFa", created.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
    b.add(h, "SystemInfo", QString::fromLatin1(kSystemInfo));
}

// DaneIdentyfikacyjne and Adres of a buyer (TPodmiot2), in Podmiot2 and Podmiot2K.
void buyerData(Builder& b, xmlNode* parent, const Party& buyer) {
    xmlNode* id2 = b.add(parent, "DaneIdentyfikacyjne");
    const QString country = countryOf(buyer);
    const QString vatUe = plainVatUe(buyer);
    const QString taxId = buyer.taxId.trimmed();
    // Exactly one form of identity is written. A Polish buyer gives NIP or BrakID; an EU buyer
    // with a VAT-EU number gives KodUE and NrVatUE; others give their tax id with the country, or
    // BrakID when there is none. An EU buyer without a VAT-EU number therefore falls through to
    // the tax id.
    if (country == QLatin1String("PL")) {
        if (noBuyerNip(buyer.nip))
            b.add(id2, "BrakID", QStringLiteral("1"));
        else
            b.add(id2, "NIP", plainNip(buyer.nip));
    } else if (inEu(country) && !vatUe.isEmpty()) {
        b.add(id2, "KodUE", country == QLatin1String("GR") ? QStringLiteral("EL") : country);
        b.add(id2, "NrVatUE", vatUe);
    } else if (!taxId.isEmpty()) {
        b.add(id2, "KodKraju", country);
        b.add(id2, "NrID", taxId);
    } else {
        b.add(id2, "BrakID", QStringLiteral("1"));
    }
    b.add(id2, "Nazwa", buyer.name.trimmed());
    // The buyer's address may be missing altogether, unlike the seller's, which check insists on.
    if (!buyer.address1.trimmed().isEmpty() || !buyer.address2.trimmed().isEmpty())
        address(b, parent, buyer);
}

void parties(Builder& b, const Invoice& inv) {
    xmlNode* p1 = b.add(b.root(), "Podmiot1");
    xmlNode* id1 = b.add(p1, "DaneIdentyfikacyjne");
    b.add(id1, "NIP", plainNip(inv.seller.nip));
    b.add(id1, "Nazwa", inv.seller.name.trimmed());
    address(b, p1, inv.seller);

    xmlNode* p2 = b.add(b.root(), "Podmiot2");
    buyerData(b, p2, inv.buyer);
    // 1 stands for yes and 2 for no, and both flags are written either way.
    b.add(p2, "JST", inv.buyer.jst ? QStringLiteral("1") : QStringLiteral("2"));
    b.add(p2, "GV", inv.buyer.gv ? QStringLiteral("1") : QStringLiteral("2"));
}

void annotations(Builder& b, xmlNode* fa, const Invoice& inv, const Totals& t) {
    xmlNode* a = b.add(fa, "Adnotacje");
    // These answers are fixed: 2 means no, and the fields ending in N below state with a 1 that
    // the case does not apply.
    for (const char* no : {"P_16", "P_17", "P_18", "P_18A"})
        b.add(a, no, QStringLiteral("2"));
    xmlNode* z = b.add(a, "Zwolnienie");
    // Relies on the caller passing totals of the full set of lines. The difference of a correction
    // could lack "zw" although exempt lines remain.
    const bool exempt = std::any_of(t.rates.begin(), t.rates.end(), [](const RateTotal& r) {
        return r.rate == QLatin1String("zw");
    });
    if (exempt) {
        b.add(z, "P_19", QStringLiteral("1"));
        b.add(z, "P_19A", inv.exemptionBasis.trimmed());
    } else {
        b.add(z, "P_19N", QStringLiteral("1"));
    }
    b.add(b.add(a, "NoweSrodkiTransportu"), "P_22N", QStringLiteral("1"));
    b.add(a, "P_23", QStringLiteral("2"));
    b.add(b.add(a, "PMarzy"), "P_PMarzyN", QStringLiteral("1"));
}

void line(Builder& b, xmlNode* fa, const Invoice& inv, const Line& l, int nr, bool before) {
    xmlNode* w = b.add(fa, "FaWiersz");
    b.add(w, "NrWierszaFa", QString::number(nr));
    b.add(w, "P_7", l.name.trimmed());
    if (!l.unit.trimmed().isEmpty())
        b.add(w, "P_8A", l.unit.trimmed());
    b.add(w, "P_8B", quantity(l.quantity));
    b.add(w, "P_9A", money(l.price));
    // Computed exactly as in totals, so the rows add up to the sums by rate.
    b.add(w, "P_11", money(l.price.timesQuantity(l.quantity)));
    b.add(w, "P_12", rateCode(inv, l));
    if (before)
        b.add(w, "StanPrzed", QStringLiteral("1"));
}

void lines(Builder& b, xmlNode* fa, const Invoice& inv) {
    int nr = 1;
    if (!inv.correction) {
        for (const Line& l : inv.lines)
            line(b, fa, inv, l, nr++, false);
        return;
    }
    // A correction shows each changed line as it was (StanPrzed) and as it
    // is, as separate rows numbered on; unchanged lines are not repeated.
    for (const CorrectedLine& l : inv.correction->lines) {
        if (!l.changed())
            continue;
        // A line the correction added has a single row, without StanPrzed. With one altered and
        // one added line the rows are 1 (before), 2 (after) and 3 (after).
        if (l.before)
            line(b, fa, inv, *l.before, nr++, true);
        // A removed line also gets this row, with quantity 0, so the reader sees what it became.
        line(b, fa, inv, l.after, nr++, false);
    }
}

void correctionData(Builder& b, xmlNode* fa, const Correction& c) {
    b.add(fa, "PrzyczynaKorekty", c.reason.trimmed());
    // The difference counts from the correction's own date (a return, a
    // discount after the sale), as the program's sales records count it.
    b.add(fa, "TypKorekty", QStringLiteral("2"));
    xmlNode* d = b.add(fa, "DaneFaKorygowanej");
    b.add(d, "DataWystFaKorygowanej", isoDate(c.correctedIssued));
    b.add(d, "NrFaKorygowanej", c.correctedNumber);
    // Either NrKSeFN says the corrected invoice has no KSeF number, or NrKSeF announces one and
    // the number follows; the two do not occur together.
    if (c.correctedKsef.isEmpty()) {
        b.add(d, "NrKSeFN", QStringLiteral("1"));
    } else {
        b.add(d, "NrKSeF", QStringLiteral("1"));
        b.add(d, "NrKSeFFaKorygowanej", c.correctedKsef);
    }
    // Podmiot2K carries the buyer as it was, while Podmiot2 already shows the corrected one.
    if (c.buyerBefore)
        buyerData(b, b.add(fa, "Podmiot2K"), *c.buyerBefore);
}

void payment(Builder& b, xmlNode* fa, const Invoice& inv) {
    const int code = paymentCode(inv.paymentForm);
    const QString account = digitsOnly(inv.bankAccount);
    xmlNode* p = b.add(fa, "Platnosc");
    // Declaring payment is a statement to the tax office: only what is known.
    if (paidOnIssue(inv)) {
        // The issue date stands as the payment date, also for an invoice marked as paid by hand.
        b.add(p, "Zaplacono", QStringLiteral("1"));
        b.add(p, "DataZaplaty", isoDate(inv.issued));
    } else if (inv.due.isValid()) {
        b.add(b.add(p, "TerminPlatnosci"), "Termin", isoDate(inv.due));
    } else {
        // Without a due date the term counts from the issue date: 1 March and 14 days give 15
        // March. Negative days count as 0, so the term cannot fall before the issue date.
        b.add(b.add(p, "TerminPlatnosci"), "Termin",
              isoDate(inv.issued.addDays(std::max<qint64>(0, inv.paymentDays))));
    }
    // A form without a code is passed on in words, and an empty one is left out.
    if (code > 0) {
        b.add(p, "FormaPlatnosci", QString::number(code));
    } else if (!inv.paymentForm.trimmed().isEmpty()) {
        b.add(p, "PlatnoscInna", QStringLiteral("1"));
        b.add(p, "OpisPlatnosci", inv.paymentForm.trimmed());
    }
    // The bank name is written only together with an account number.
    if (!account.isEmpty()) {
        xmlNode* rb = b.add(p, "RachunekBankowy");
        b.add(rb, "NrRB", account);
        if (!inv.bankName.trimmed().isEmpty())
            b.add(rb, "NazwaBanku", inv.bankName.trimmed());
    }
    if (!xmlFirstElementChild(p)) {
        xmlUnlinkNode(p);
        xmlFreeNode(p);
    }
}

} // namespace

// Expects the bare ten characters, so typed input has to pass through plainNip first.
bool nipIsValid(const QString& nip) {
    static constexpr int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    if (nip.size() != 10)
        return false;
    int sum = 0;
    // isDigit also accepts digits of other scripts; the second test keeps to ASCII, which the
    // subtraction of '0' below depends on.
    for (int i = 0; i < 10; ++i)
        if (!nip[i].isDigit() || nip[i].unicode() > '9')
            return false;
    for (int i = 0; i < 9; ++i)
        sum += weights[i] * (nip[i].unicode() - '0');
    // For 1234563218 the weighted sum of the first nine digits is 118, and 118 % 11 = 8 equals the
    // last digit. A remainder of 10 matches no digit, so such a number is refused.
    return sum % 11 == nip[9].unicode() - '0';
}

// Cash (1) and card (2) count as paid at once; other forms count only when the invoice is marked
// paid.
bool paidOnIssue(const Invoice& invoice) {
    return invoice.markedPaid || paymentCode(invoice.paymentForm) == 1 ||
           paymentCode(invoice.paymentForm) == 2;
}

QString rateCode(const Invoice& invoice, const Line& line) {
    // Comes first, so a seller who does not pay VAT may have lines with no rate at all.
    if (!invoice.sellerPaysVat)
        return QStringLiteral("zw");
    if (!line.vat)
        throw KsefError(QStringLiteral("Pozycja „%1” nie ma stawki VAT. Wpisz stawkę towaru w "
                                       "magazynie i dodaj pozycję ponownie.")
                            .arg(line.name));
    // Has to precede the conversion to text, since kExemptRate is a marker and not a percentage.
    if (*line.vat == kExemptRate)
        return QStringLiteral("zw");
    if (*line.vat == 0)
        return QStringLiteral("0 KR");
    const QString code = QString::number(*line.vat);
    // Guarantees that a returned code belongs to a group. totals depends on this: a code without
    // one would be left out of the sums silently.
    if (groupOf(code) < 0)
        throw KsefError(QStringLiteral("Stawka VAT %1% pozycji „%2” nie jest stawką faktury KSeF "
                                       "(23, 22, 8, 7, 5, 4, 3, 0 albo zwolniona).")
                            .arg(*line.vat)
                            .arg(line.name));
    return code;
}

Totals totals(const Invoice& invoice) {
    // Net sums per rate code, then the tax of each rate from its sum.
    std::vector<std::pair<QString, Money>> byRate;
    for (const Line& l : invoice.lines) {
        const QString code = rateCode(invoice, l);
        const Money value = l.price.timesQuantity(l.quantity);
        // Codes are kept in the order they first appear on the lines; the loop over kGroups below
        // brings them into the schema's order.
        auto it = std::find_if(byRate.begin(), byRate.end(),
                               [&](const auto& r) { return r.first == code; });
        if (it == byRate.end())
            byRate.emplace_back(code, value);
        else
            it->second += value;
    }
    Totals t;
    for (const RateGroup& g : kGroups) {
        for (const auto& [code, net] : byRate) {
            if (groupOf(code) != &g - kGroups.data())
                continue;
            // Only codes of taxed groups are numbers; "0 KR" and "zw" must not reach toInt. Lines
            // of 100.00 and 50.00 at 23% give a net of 150.00 and a tax of 34.50.
            const Money vat = g.taxed ? net.percent(code.toInt()) : Money();
            t.rates.push_back({code, net, vat});
            t.net += net;
            t.vat += vat;
        }
    }
    return t;
}

// Both sides are summed in full and then subtracted, so the tax is the difference of two computed
// taxes and not a tax on the difference. Going from 3 to 2 pieces at 100.00 and 23% turns 300.00 +
// 69.00 into 200.00 + 46.00, a difference of -100.00 and -23.00. For an invoice without a
// correction the first side is empty and the difference equals its totals.
CorrectionTotals correctionTotals(const Invoice& invoice) {
    CorrectionTotals c;
    // Copied whole because rateCode also reads the seller's VAT status from the invoice.
    Invoice side = invoice;
    side.correction.reset();
    side.lines.clear();
    if (invoice.correction)
        for (const CorrectedLine& l : invoice.correction->lines)
            if (l.before)
                side.lines.push_back(*l.before);
    c.before = totals(side);
    side.lines.clear();
    if (invoice.correction) {
        for (const CorrectedLine& l : invoice.correction->lines)
            if (l.after.quantity != 0)
                side.lines.push_back(l.after);
    } else {
        side.lines = invoice.lines;
    }
    c.after = totals(side);
    // Per rate in the schema's order: after minus before.
    for (const RateGroup& g : kGroups) {
        for (const char* code : g.codes) {
            if (!code)
                continue;
            // Starts from zero, so a rate found on one side only is taken in full, as a plus or a
            // minus.
            RateTotal d{QString::fromLatin1(code), {}, {}};
            for (const RateTotal& r : c.after.rates)
                if (r.rate == d.rate) {
                    d.net += r.net;
                    d.vat += r.vat;
                }
            for (const RateTotal& r : c.before.rates)
                if (r.rate == d.rate) {
                    d.net -= r.net;
                    d.vat -= r.vat;
                }
            // A rate the correction left alone, or whose changes cancel out, is not listed, and
            // writeFa3 then writes no field for it.
            if (d.net == Money() && d.vat == Money())
                continue;
            c.difference.rates.push_back(d);
            c.difference.net += d.net;
            c.difference.vat += d.vat;
        }
    }
    return c;
}

QByteArray writeFa3(const Invoice& inv, const QDateTime& created) {
    // Today is taken in local time, as the issue date is a calendar date of the seller and UTC
    // could still be on the day before.
    check(inv, created.toLocalTime().date());
    const Totals t = inv.correction ? correctionTotals(inv).difference : totals(inv);

    Builder b("Faktura");
    header(b, created);
    parties(b, inv);

    xmlNode* fa = b.add(b.root(), "Fa");
    b.add(fa, "KodWaluty", QStringLiteral("PLN"));
    b.add(fa, "P_1", isoDate(inv.issued));
    if (!inv.place.trimmed().isEmpty())
        b.add(fa, "P_1M", inv.place.trimmed());
    b.add(fa, "P_2", inv.number);
    // Only a sale date that differs from the issue date is stated.
    if (inv.sold.isValid() && inv.sold != inv.issued)
        b.add(fa, "P_6", isoDate(inv.sold));
    for (const RateGroup& g : kGroups) {
        Money net, vat;
        // Kept apart from the amount so that a rate whose lines are worth 0.00 is still stated.
        // Two codes of one group, such as 23 and 22, are added into the same field.
        bool present = false;
        for (const RateTotal& r : t.rates) {
            if (groupOf(r.rate) == &g - kGroups.data()) {
                net += r.net;
                vat += r.vat;
                present = true;
            }
        }
        if (!present)
            continue;
        // The suffix makes names such as P_13_6_1. The temporary string lives until the call ends,
        // and libxml2 copies the name.
        b.add(fa, ("P_13_" + std::string(g.suffix)).c_str(), money(net));
        if (g.taxed)
            b.add(fa, ("P_14_" + std::string(g.suffix)).c_str(), money(vat));
    }
    // For a correction this is the change in the amount due, which is negative when the invoice
    // goes down.
    b.add(fa, "P_15", money(t.gross()));
    // Whether the invoice has exempt sales is read from its lines, not from
    // which sums a correction changes.
    annotations(b, fa, inv, inv.correction ? correctionTotals(inv).after : t);
    b.add(fa, "RodzajFaktury", inv.correction ? QStringLiteral("KOR") : QStringLiteral("VAT"));
    if (inv.correction)
        correctionData(b, fa, *inv.correction);
    lines(b, fa, inv);
    // What is to be paid or returned follows from the corrected invoice's
    // terms; a correction states no payment of its own.
    if (!inv.correction)
        payment(b, fa, inv);
    return b.bytes();
}

} // namespace tav::ksef
