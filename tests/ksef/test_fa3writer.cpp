/*
 * Builds invoices in memory, turns them into FA(3) XML with writeFa3 and checks the result by
 * XPath. Most tests start from sample(), change what the case is about, and pass the invoice to
 * valid(), which writes it, runs two independent schema checks and hands back the XML for value()
 * and values() to query. Invoices that must be rejected go through refusal(), which turns the
 * thrown KsefError into its message. The last two tests call validateFa3 directly, for the wording
 * of a schema error and for the schema directory that ships with the program. A fixed creation
 * time keeps the output and the date checks repeatable.
 */
#include "fa3schema.h"
#include "fa3writer.h"
#include "ksefxml.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace tav::ksef;
using tav::Money;
using tav::ksef::test::value;
using tav::ksef::test::values;

namespace {

// Stands in for the current moment in each call to writeFa3. It is in UTC, so the header time ends
// in Z, and its date is the latest issue date the writer accepts. The sample is issued on that
// very day, right at the limit.
const QDateTime kCreated(QDate(2027, 1, 4), QTime(9, 30), Qt::UTC);

// A non-VAT firm's invoice to a firm, one line.
Invoice sample() {
    Invoice inv;
    // A party starts with NIP, name and two address lines; the fourth string comes out as AdresL2.
    // Both sample NIPs have a correct check digit, which matters because the writer refuses a
    // wrong one.
    inv.seller = {QStringLiteral("6793941745"), QStringLiteral("Ogrody Kowalski"),
                  QStringLiteral("ul. Polna 1"), QStringLiteral("32-050 Skawina")};
    inv.buyer = {QStringLiteral("6830757876"), QStringLiteral("Hotel Zacisze Sp. z o.o."),
                 QStringLiteral("ul. Słoneczna 3"), QStringLiteral("32-020 Wieliczka")};
    inv.exemptionBasis = QStringLiteral("art. 113 ust. 1 ustawy o VAT");
    inv.issued = QDate(2027, 1, 4);
    inv.sold = QDate(2027, 1, 3);
    inv.place = QStringLiteral("Skawina");
    inv.number = QStringLiteral("41/2027/F");
    // The quantity is a whole number of ten-thousandths, so 2000000 means 200 m2, and the price is
    // in grosze. The last value is a VAT rate of 8, yet the seller is not a VAT payer here, so the
    // line must come out as exempt ("zw") all the same.
    inv.lines = {{QStringLiteral("Koszenie trawnika"), QStringLiteral("m2"), 2000000,
                  Money::fromGrosze(35), 8}};
    inv.paymentForm = QStringLiteral("Przelew");
    inv.paymentDays = 14;
    // Issue date plus the 14 payment days. A test that changes the days or the issue date and
    // looks at the term has to set this field too.
    inv.due = QDate(2027, 1, 18);
    inv.bankName = QStringLiteral("Bank Spółdzielczy");
    // Spaced the way people write account numbers; the XML is expected to hold the 26 digits
    // without the spaces.
    inv.bankAccount = QStringLiteral("12 3456 7890 1234 5678 9012 3456");
    return inv;
}

// Written, checked by the program's validator and by xmllint.
QByteArray valid(const Invoice& inv) {
    // Outside any expectation: if the writer refuses the invoice, the exception leaves this helper
    // and fails the calling test.
    const QByteArray xml = writeFa3(inv, kCreated);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // After a failure the helper still goes on and returns the XML, so the caller's field checks
    // run as well.
    EXPECT_NO_THROW(validateFa3(xml, test::schemaDir())) << xml.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.xml"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml);
    // Closing flushes the data to disk before xmllint, which works from the file path, gets to
    // read it. The directory and the file vanish when dir goes out of scope.
    out.close();
    EXPECT_EQ(test::xmllintProblems(file), QString()) << xml.toStdString();
    return xml;
}

// Returns the writer's message, or an empty string when the invoice was accepted. Callers look for
// a non-empty fragment, so an unexpected acceptance fails their check. Exceptions of other types
// pass through.
QString refusal(const Invoice& inv) {
    try {
        writeFa3(inv, kCreated);
    } catch (const KsefError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(Fa3Writer, HeaderSellerAndInvoiceFieldsOfANonVatFirm) {
    const QByteArray xml = valid(sample());
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:KodFormularza"), QStringLiteral("FA"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:KodFormularza/@kodSystemowy"),
              QStringLiteral("FA (3)"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:KodFormularza/@wersjaSchemy"),
              QStringLiteral("1-0E"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:WariantFormularza"), QStringLiteral("3"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:DataWytworzeniaFa"),
              QStringLiteral("2027-01-04T09:30:00Z"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Naglowek/f:SystemInfo"), QStringLiteral("Tavola"));
    EXPECT_EQ(value(xml, "//f:Podmiot1/f:DaneIdentyfikacyjne/f:NIP"), QStringLiteral("6793941745"));
    EXPECT_EQ(value(xml, "//f:Podmiot1/f:Adres/f:AdresL2"), QStringLiteral("32-050 Skawina"));
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:NIP"), QStringLiteral("6830757876"));
    EXPECT_EQ(value(xml, "//f:Fa/f:KodWaluty"), QStringLiteral("PLN"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_1"), QStringLiteral("2027-01-04"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_1M"), QStringLiteral("Skawina"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_2"), QStringLiteral("41/2027/F"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_6"), QStringLiteral("2027-01-03"));
    // Every line exempt: 200 m2 x 0.35 = 70.00 under P_13_7, nothing taxed.
    EXPECT_EQ(value(xml, "//f:Fa/f:P_13_7"), QStringLiteral("70.00"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), QStringLiteral("70.00"));
    // The sample line carries rate 8, whose net total would belong in P_13_2. Its absence proves
    // that the rate is ignored for a seller who does not pay VAT.
    EXPECT_TRUE(values(xml, "//f:Fa/f:P_13_2").isEmpty());
    EXPECT_EQ(value(xml, "//f:Zwolnienie/f:P_19"), QStringLiteral("1"));
    EXPECT_EQ(value(xml, "//f:Zwolnienie/f:P_19A"), QStringLiteral("art. 113 ust. 1 ustawy o VAT"));
    EXPECT_EQ(value(xml, "//f:Fa/f:RodzajFaktury"), QStringLiteral("VAT"));
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_12"), QStringLiteral("zw"));
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_8A"), QStringLiteral("m2"));
    EXPECT_EQ(value(xml, "//f:Platnosc/f:TerminPlatnosci/f:Termin"), QStringLiteral("2027-01-18"));
    EXPECT_EQ(value(xml, "//f:Platnosc/f:FormaPlatnosci"), QStringLiteral("6"));
    EXPECT_EQ(value(xml, "//f:Platnosc/f:RachunekBankowy/f:NrRB"),
              QStringLiteral("12345678901234567890123456"));
    EXPECT_EQ(value(xml, "//f:Platnosc/f:RachunekBankowy/f:NazwaBanku"),
              QStringLiteral("Bank Spółdzielczy"));
}

TEST(Fa3Writer, BuyerWithoutNipIsMarkedAsHavingNoIdentifier) {
    // An empty NIP, a zero and a zero with spaces around it all count as no NIP, so none of them
    // may reach the XML or be refused as malformed.
    for (const char* nip : {"", "0", " 0 "}) {
        Invoice inv = sample();
        inv.buyer.nip = QString::fromLatin1(nip);
        inv.buyer.name = QStringLiteral("Katarzyna Wiśniewska");
        const QByteArray xml = valid(inv);
        EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:BrakID"), QStringLiteral("1"))
            << nip;
        EXPECT_TRUE(values(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:NIP").isEmpty()) << nip;
        EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:Nazwa"),
                  QStringLiteral("Katarzyna Wiśniewska"));
    }
}

TEST(Fa3Writer, VatPayerGetsPerRateTotalsFromRoundedLines) {
    Invoice inv = sample();
    inv.sellerPaysVat = true;
    // Two rates plus an exempt line, so three separate totals are needed. The two half-piece lines
    // at 0.29 tell the rounding orders apart: 0.145 rounds to 0.15 on each line, giving 0.30,
    // while summing first would give 0.29. The exempt line stands last because the second half of
    // the test removes it with pop_back, and until then it relies on the exemption basis from
    // sample().
    inv.lines = {
        {QStringLiteral("Sekator nożycowy"), QStringLiteral("szt"), 30000, Money::fromGrosze(7900),
         23}, // 237.00
        {QStringLiteral("Wąż ogrodowy"), QStringLiteral("mb"), 125000, Money::fromGrosze(320),
         23}, // 40.00
        {QStringLiteral("Tuja Szmaragd"), QStringLiteral("szt"), 5000, Money::fromGrosze(29),
         8}, // 0.145 -> 0.15
        {QStringLiteral("Tuja Szmaragd 2"), QStringLiteral("szt"), 5000, Money::fromGrosze(29),
         8}, // 0.15
        {QStringLiteral("Szkolenie"), QStringLiteral("godz"), 10000, Money::fromGrosze(15000),
         kExemptRate}, // 150.00
    };
    const QByteArray xml = valid(inv);
    EXPECT_EQ(value(xml, "//f:Fa/f:P_13_1"), QStringLiteral("277.00"));
    // Tax is worked out on the total for the rate: 23% of 277.00 is 63.71. For the 8% lines, 0.30
    // gives 0.024, which rounds to 0.02; taxing each 0.15 line separately would round to 0.01
    // twice and reach the same sum.
    EXPECT_EQ(value(xml, "//f:Fa/f:P_14_1"), QStringLiteral("63.71"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_13_2"), QStringLiteral("0.30"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_14_2"), QStringLiteral("0.02"));
    EXPECT_EQ(value(xml, "//f:Fa/f:P_13_7"), QStringLiteral("150.00"));
    // Net and tax together: 277.00 + 63.71 + 0.30 + 0.02 + 150.00 = 491.03. Dropping the exempt
    // 150.00 later leaves 341.03.
    EXPECT_EQ(value(xml, "//f:Fa/f:P_15"), QStringLiteral("491.03"));
    EXPECT_EQ(values(xml, "//f:FaWiersz/f:P_12"), (QStringList{"23", "23", "8", "8", "zw"}));
    EXPECT_EQ(values(xml, "//f:FaWiersz/f:P_11"),
              (QStringList{"237.00", "40.00", "0.15", "0.15", "150.00"}));
    EXPECT_EQ(value(xml, "//f:Zwolnienie/f:P_19A"), QStringLiteral("art. 113 ust. 1 ustawy o VAT"));

    // Without exempt lines the invoice says so instead of giving a basis.
    inv.lines.pop_back();
    // An empty basis is accepted once no line is exempt; with an exempt line the writer refuses
    // it.
    inv.exemptionBasis.clear();
    const QByteArray taxed = valid(inv);
    EXPECT_EQ(value(taxed, "//f:Zwolnienie/f:P_19N"), QStringLiteral("1"));
    EXPECT_EQ(value(taxed, "//f:Fa/f:P_15"), QStringLiteral("341.03"));
}

// 12345 stands for 1.2345 kg. At 19.99 that makes 24.677655, so the line value is 24.68, whereas
// cutting the quantity to two decimals first would give 24.59.
TEST(Fa3Writer, QuantityKeepsItsFourDecimals) {
    Invoice inv = sample();
    inv.lines = {
        {QStringLiteral("Ziemia"), QStringLiteral("kg"), 12345, Money::fromGrosze(1999), 8}};
    const QByteArray xml = valid(inv);
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_8B"), QStringLiteral("1.2345"));
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_9A"), QStringLiteral("19.99"));
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_11"), QStringLiteral("24.68"));
}

TEST(Fa3Writer, PolishLettersAndMarkupCharactersSurviveInNames) {
    Invoice inv = sample();
    const QString name = QStringLiteral("Zażółć gęślą jaźń & <Spółka> \"Ą\" 'Ę'");
    inv.seller.name = name;
    inv.buyer.name = name;
    inv.lines.front().name = name;
    const QByteArray xml = valid(inv);
    EXPECT_EQ(value(xml, "//f:Podmiot1/f:DaneIdentyfikacyjne/f:Nazwa"), name);
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:DaneIdentyfikacyjne/f:Nazwa"), name);
    EXPECT_EQ(value(xml, "//f:FaWiersz/f:P_7"), name);
    // The checks above compare text after parsing; this one looks at the raw bytes, to pin the
    // escaping and the UTF-8 encoding of the Polish letters.
    EXPECT_TRUE(xml.contains("&amp; &lt;Sp\xc3\xb3\xc5\x82ka&gt;"));
}

TEST(Fa3Writer, PaymentFormsMapToTheSchemaCodes) {
    struct Case {
        const char* form;
        const char* code; // empty: described as another form
    } cases[] = {
        {"Gotówka", "1"},           {"Karta", "2"},     {"Czek", "4"},           {"Przelew", "6"},
        {"Płatności mobilne", "7"}, {"Kompensata", ""}, {"Płatności online", ""}};
    for (const Case& c : cases) {
        Invoice inv = sample();
        inv.paymentForm = QString::fromUtf8(c.form);
        // Marking the invoice as paid sends every form down the same path, with the issue date as
        // payment date, so the cases differ in the form alone.
        inv.paymentDays = 0;
        inv.markedPaid = true;
        const QByteArray xml = valid(inv);
        EXPECT_EQ(value(xml, "//f:Platnosc/f:Zaplacono"), QStringLiteral("1"));
        EXPECT_EQ(value(xml, "//f:Platnosc/f:DataZaplaty"), QStringLiteral("2027-01-04"));
        // An empty code means the form has no schema number here: the XML then sets PlatnoscInna
        // and carries the form's own name as the description.
        if (*c.code) {
            EXPECT_EQ(value(xml, "//f:Platnosc/f:FormaPlatnosci"), QString::fromLatin1(c.code))
                << c.form;
        } else {
            EXPECT_EQ(value(xml, "//f:Platnosc/f:PlatnoscInna"), QStringLiteral("1")) << c.form;
            EXPECT_EQ(value(xml, "//f:Platnosc/f:OpisPlatnosci"), QString::fromUtf8(c.form));
        }
    }
}

// Only what is known is declared: payment made on issue for the forms that
// settle at once or when the user marked it, otherwise the due date.
TEST(Fa3Writer, PaymentIsDeclaredOnlyWhenKnown) {
    // Cash and card count as paid on issue even when unmarked, and a card with 7 days still does.
    // A transfer, Kompensata or an empty form gets a term unless marked as paid. Each row fills
    // either paid or term, never both.
    struct Case {
        const char* form;
        qint64 days;
        bool marked;
        const char* paid; // DataZaplaty, or empty when a term is given
        const char* term;
    } cases[] = {
        {"Przelew", 0, false, "", "2027-01-04"},     {"Przelew", 14, false, "", "2027-01-18"},
        {"Przelew", 14, true, "2027-01-04", ""},     {"Gotówka", 0, false, "2027-01-04", ""},
        {"Karta", 7, false, "2027-01-04", ""},       {"", 0, false, "", "2027-01-04"},
        {"Kompensata", 14, false, "", "2027-01-18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.days));
        Invoice inv = sample();
        inv.paymentForm = QString::fromUtf8(c.form);
        inv.paymentDays = c.days;
        // With zero days the due date is left null, and the writer has to fall back on the issue
        // date, hence the term 2027-01-04 in those rows.
        inv.due = c.days == 0 ? QDate() : inv.issued.addDays(c.days);
        inv.markedPaid = c.marked;
        const QByteArray xml = valid(inv);
        if (*c.paid) {
            EXPECT_EQ(value(xml, "//f:Platnosc/f:Zaplacono"), QStringLiteral("1"));
            EXPECT_EQ(value(xml, "//f:Platnosc/f:DataZaplaty"), QString::fromLatin1(c.paid));
            EXPECT_TRUE(values(xml, "//f:Platnosc/f:TerminPlatnosci").isEmpty());
        } else {
            EXPECT_TRUE(values(xml, "//f:Platnosc/f:Zaplacono").isEmpty());
            EXPECT_EQ(value(xml, "//f:TerminPlatnosci/f:Termin"), QString::fromLatin1(c.term));
        }
    }
}

// A buyer abroad is named by what the schema provides for it; a local
// government unit and a VAT-group member are flagged.
TEST(Fa3Writer, ForeignBuyersAndBuyerFlags) {
    struct Case {
        const char* what;
        std::function<void(Party&)> buyer;
        // The self:: test picks two sibling elements in one query. The values come back in
        // document order, so comparing them with ids checks the code, the number and their order
        // at once.
        const char* idXPath; // the identifier's elements under DaneIdentyfikacyjne
        QStringList ids;
        const char* country; // Adres/KodKraju
    } cases[] = {
        {"EU buyer",
         [](Party& b) {
             b.country = "DE";
             b.nip.clear();
             // The prefix is typed along with the number here and must be split off: DE goes to
             // KodUE and 123456789 to NrVatUE.
             b.vatUe = "DE 123456789";
         },
         "//f:Podmiot2/f:DaneIdentyfikacyjne/*[self::f:KodUE or self::f:NrVatUE]",
         {"DE", "123456789"},
         "DE"},
        {"Greek buyer files as EL",
         [](Party& b) {
             // Greece is GR as a country but EL in VAT numbers, so the address and the identifier
             // must differ. The number has no prefix in this case, which means the writer derives
             // it from the country.
             b.country = "GR";
             b.nip.clear();
             b.vatUe = "094014201";
         },
         "//f:Podmiot2/f:DaneIdentyfikacyjne/*[self::f:KodUE or self::f:NrVatUE]",
         {"EL", "094014201"},
         "GR"},
        {"buyer outside the EU",
         [](Party& b) {
             b.country = "US";
             b.nip.clear();
             b.taxId = "12-3456789";
         },
         "//f:Podmiot2/f:DaneIdentyfikacyjne/*[self::f:KodKraju or self::f:NrID]",
         {"US", "12-3456789"},
         "US"},
        {"foreign buyer without a number",
         [](Party& b) {
             b.country = "NO";
             // No number of any kind is left, so the buyer is marked with BrakID, just like a
             // domestic buyer without a NIP, while the address keeps the foreign country.
             b.nip.clear();
         },
         "//f:Podmiot2/f:DaneIdentyfikacyjne/f:BrakID",
         {"1"},
         "NO"},
        {"Polish buyer",
         [](Party&) {},
         "//f:Podmiot2/f:DaneIdentyfikacyjne/f:NIP",
         {"6830757876"},
         "PL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Invoice inv = sample();
        c.buyer(inv.buyer);
        const QByteArray xml = valid(inv);
        EXPECT_EQ(values(xml, c.idXPath), c.ids);
        EXPECT_EQ(value(xml, "//f:Podmiot2/f:Adres/f:KodKraju"), QString::fromLatin1(c.country));
        EXPECT_EQ(value(xml, "//f:Podmiot1/f:Adres/f:KodKraju"), QStringLiteral("PL"));
        // The schema wants an explicit answer: 2 stands for no and 1 for yes, as the flagged buyer
        // below shows.
        EXPECT_EQ(value(xml, "//f:Podmiot2/f:JST"), QStringLiteral("2"));
    }
    Invoice inv = sample();
    inv.buyer.jst = true;
    inv.buyer.gv = true;
    const QByteArray xml = valid(inv);
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:JST"), QStringLiteral("1"));
    EXPECT_EQ(value(xml, "//f:Podmiot2/f:GV"), QStringLiteral("1"));
}

TEST(Fa3Writer, RefusesWhatCannotBeAValidInvoice) {
    struct Case {
        const char* what;
        std::function<void(Invoice&)> change;
        // A fragment that must occur in the refusal, in the user's language. Where it quotes a
        // NIP, the number appears as typed, hyphens included.
        const char* message;
    } cases[] = {
        {"no items", [](Invoice& i) { i.lines.clear(); }, "nie ma żadnej pozycji"},
        {"seller without NIP", [](Invoice& i) { i.seller.nip.clear(); }, "Brak NIP sprzedawcy"},
        {"exempt without basis", [](Invoice& i) { i.exemptionBasis = QStringLiteral("  "); },
         "Podstawa zwolnienia z VAT"},
        {"rate KSeF does not know",
         [](Invoice& i) {
             // Needed for the rate to matter: for a seller outside VAT the line would be written
             // as exempt whatever its rate. The same holds for the case with no rate.
             i.sellerPaysVat = true;
             i.lines.front().vat = 15;
         },
         "Stawka VAT 15%"},
        {"no buyer", [](Invoice& i) { i.buyer = {}; }, "nie ma nabywcy"},
        {"a VAT payer's line without a rate",
         [](Invoice& i) {
             i.sellerPaysVat = true;
             i.lines.front().vat = std::nullopt;
         },
         "Pozycja „Koszenie trawnika” nie ma stawki VAT"},
        {"issued after the day it is made",
         [](Invoice& i) { i.issued = kCreated.date().addDays(1); },
         "Data wystawienia 05.01.2027 jest późniejsza niż dzisiejsza data (04.01.2027)"},
        {"buyer NIP with a wrong check digit",
         [](Invoice& i) { i.buyer.nip = QStringLiteral("683-075-78-77"); },
         "NIP nabywcy „683-075-78-77” jest niepoprawny"},
        {"seller NIP too short", [](Invoice& i) { i.seller.nip = QStringLiteral("679394174"); },
         "NIP sprzedawcy „679394174” jest niepoprawny"},
        {"C1 control in the buyer's name", [](Invoice& i) { i.buyer.name += QChar(0x85); },
         "Pole „Nazwa nabywcy” zawiera niedozwolony znak sterujący (U+0085)"},
        {"DEL in an item name", [](Invoice& i) { i.lines.front().name += QChar(0x7F); },
         "Pole „Nazwa towaru lub usługi (pozycja 1)” zawiera niedozwolony znak sterujący (U+007F)"},
        {"a character XML forbids in the place", [](Invoice& i) { i.place += QChar(0x01); },
         "Pole „Miejsce wystawienia” zawiera niedozwolony znak sterujący (U+0001)"},
    };
    // The control character cases cover more than XML demands: XML 1.0 forbids U+0001 but permits
    // U+007F and U+0085, and the writer refuses all three. Item fields are named with a position
    // counted from 1.
    for (const Case& c : cases) {
        Invoice inv = sample();
        c.change(inv);
        EXPECT_TRUE(refusal(inv).contains(QString::fromUtf8(c.message)))
            << c.what << ": " << refusal(inv).toStdString();
    }
}

TEST(Fa3Schema, AWrongFieldIsNamedInTheMessage) {
    Invoice inv = sample();
    inv.buyer.name = QString(600, QLatin1Char('x')); // the schema allows 512
    // The writer does not check the length itself, so this call must succeed and leave the error
    // to the validator. valid() cannot be used, as it expects the XML to pass.
    const QByteArray xml = writeFa3(inv, kCreated);
    try {
        validateFa3(xml, test::schemaDir());
        // Without this the test would pass silently if the validator let the long name through.
        FAIL() << "accepted";
    } catch (const KsefError& e) {
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Plik nie jest zgodny ze schematem FA(3)")))
            << e.what();
        // In an accountant's words, without the validator's English or a path.
        EXPECT_TRUE(e.message().contains(QStringLiteral("„Nazwa nabywcy”"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Podmiot2"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("element"))) << e.what();
    }
}

// The shipped copy is what an installed program validates with.
TEST(Fa3Schema, ShippedCopyValidatesLikeThePublishedOne) {
    const QByteArray xml = writeFa3(sample(), kCreated);
    // The macro has to expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    EXPECT_NO_THROW(validateFa3(xml, QStringLiteral(TAV_SHIPPED_SCHEMA_DIR)));
}
