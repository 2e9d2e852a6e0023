// Corrective invoices: each kind of correction is stored with its stock
// moves, validates against FA(3), prints the totals its XML states, and moves
// the sales limit by exactly its difference in the month of its date.
#include "correction.h"
#include "correctionchain.h"
#include "demodatabase.h"
#include "fa3schema.h"
#include "fa3writer.h"
#include "global.h"
#include "guiapp.h"
#include "issued.h"
#include "ksefexport.h"
#include "ksefxml.h"
#include "limitstatus.h"
#include "money.h"
#include "pdftesttools.h"
#include "recordingmessageservice.h"
#include "salesdocpdf.h"
#include "salestab.h"
#include "testdb.h"
#include "tkorekta.h"
#include "ui_salestab.h"
#include "ui_tkorekta.h"

#include <QAction>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tav;
using ksef::test::value;
using ksef::test::values;
namespace korekta = tav::sales::correction;

namespace {

// One invoice line as it is bound to the INSERT. Quantity and price stay texts, so no
// floating-point value comes between the test and the column.
struct Item {
    qint64 stockId; // 0: a line typed by hand
    const char* name;
    const char* quantity;
    const char* price;
    int vat;
};

// "-24,60", "1 234,50" as printed, in the schema's notation.
QString schemaAmount(QString printed) {
    // Plain and non-breaking spaces both serve as thousands separators, and the printed minus may
    // be the typographic sign U+2212. "1 234,50" becomes "1234.50", ready to compare with P_15.
    printed.remove(QChar(' '));
    printed.remove(QChar(0x00A0));
    printed.replace(QChar(0x2212), QChar('-'));
    return printed.replace(u',', u'.');
}

// All tests share one database and the invoices and corrections of earlier tests stay in it. Stock
// and monthly sales are therefore compared before and after within a test, not with fixed totals.
class Correction : public pdftest::PdfWorkDir {
protected:
    static void SetUpTestSuite() {
        // The application object comes first, because the tests further down create widgets.
        test::guiApp();
        settings_ = ksef::test::demoDatabase("t_korekta");
        db_ = std::make_unique<db::Connection>();
        db_->open(settings_);
        // A limit for every month of this year, so the figures are read.
        db_->execute("INSERT IGNORE INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, "
                     "`07`, `08`, `09`, `10`, `11`, `12`, limit_rok) VALUES (:rok, 9000, 9000, "
                     "9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 9000, 108000)",
                     {{"rok", QDate::currentDate().year()}});
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        PdfWorkDir::SetUp();
        // The settings are global, so each test sets them anew. The seller's fields follow the
        // defaults, which would otherwise replace them.
        AssignFirstRunDefaults();
        settings().PFirma1 = QStringLiteral("Ogrody Kowalski");
        settings().PNIP = QStringLiteral("6793941745");
        settings().PVat = true;
        settings().PAddress1 = QStringLiteral("ul. Krakowska 1");
        settings().PAddress2 = QStringLiteral("32-050 Skawina");
        settings().PCity = QStringLiteral("Skawina");
    }

    // A "Faktura" to Hotel Zacisze issued a few days ago (in this month when
    // the month allows, so the limit figures below stay in one period).
    static qint32 invoice(const std::vector<Item>& items) {
        // Runs on across the tests of one process, so each invoice gets a number of its own: 9001,
        // 9002 and so on.
        static int number = 9000;
        const QDate today = QDate::currentDate();
        // From the 4th on, the invoice is dated two days back, the 2nd at the earliest. On the
        // first three days of a month it is dated today, because two days back could fall into the
        // month before.
        const QDate issued = today.day() > 3 ? today.addDays(-2) : today;
        db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, "
                     "termin_pl_liczba, termin_pl, forma_pl, nr_kontrahenta) VALUES (:nr, 'f', "
                     ":d, :d, 14, :t, NULL, 2)",
                     {{"nr", ++number}, {"d", issued}, {"t", issued.addDays(14)}});
        // Read at once: the line inserts below run on the same connection. In tav_sprzedaz_poz the
        // column id holds the invoice's id, not a key of the line.
        const auto id = qint32(db_->lastInsertId());
        // A line typed by hand, with stockId 0, is stored with id_towaru NULL, so it belongs to no
        // stock item.
        for (const Item& i : items)
            db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, "
                         "cena) VALUES (:id, :t, :n, :q, 20, :v, :c)",
                         {{"id", id},
                          {"t", i.stockId ? QVariant(i.stockId) : QVariant()},
                          {"n", QString::fromUtf8(i.name)},
                          {"q", i.quantity},
                          {"v", i.vat},
                          {"c", i.price}});
        return id;
    }

    // The stored text, for example with trailing zeros. Tests compare it as text when nothing may
    // move and as a number when a difference is expected.
    static QString stock(qint64 id) {
        return db_->query("SELECT ilosc FROM tav_magazyn WHERE id = :id", {{"id", id}}).text(0, 0);
    }

    // Net sales of the current month in złoty, read the way the limit display reads them. It needs
    // a limit row for this year, which the suite's set-up provides.
    static double monthSales() {
        return double(limits::LimitStatus::read(*db_, QDate::currentDate())->month.sales.grosze()) /
               100;
    }

    // Starts from the invoice's present state, lets `change` edit the
    // request, and stores it dated today.
    static qint64 correct(qint32 invoiceId, const std::function<void(korekta::Request&)>& change,
                          const QString& reason = QStringLiteral("Zwrot towaru")) {
        // Filled in by correctionBase() with the last correction of this invoice and handed to
        // store(), which refuses to store when another correction has come in since.
        qint32 latest = 0;
        const ksef::Invoice base = ksef::correctionBase(*db_, invoiceId, latest);
        korekta::Request r = korekta::unchanged(base, invoiceId, QDate::currentDate());
        r.reason = reason;
        // The request starts as an exact copy of the present state, so the test edits only what
        // its correction is about.
        change(r);
        // An empty text means that the request may be stored; a non-empty one is shown by the
        // failed check.
        EXPECT_EQ(korekta::problem(r, base), QString());
        return korekta::store(*db_, r, base, latest);
    }

    // The FA(3) file validates, says KOR for `corrected`, and the printout's
    // difference is its P_15; returns the XML.
    QByteArray checked(qint64 id, qint32 corrected, const QString& difference) {
        const QByteArray xml = ksef::issuedInvoiceXml(*db_, int(id));
        // Against the schema first: the XPath checks that follow say nothing about the elements
        // they do not name.
        EXPECT_NO_THROW(ksef::validateFa3(xml, ksef::test::schemaDir())) << xml.toStdString();
        EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:RodzajFaktury"), QStringLiteral("KOR"));
        EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:P_15"), difference);
        EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:TypKorekty"), QStringLiteral("2"));
        const db::ResultSet f =
            db_->query("SELECT nr_dok, data FROM tav_sprzedaz WHERE id = :id", {{"id", corrected}});
        // The number is put together as number/year/F, such as 9001/2025/F, with the year of the
        // invoice's own date. Around New Year that may differ from the year of the correction.
        EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:NrFaKorygowanej"),
                  QStringLiteral("%1/%2/F").arg(f.integer(0, 0)).arg(f.date(0, 1).year()));
        EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:DataWystFaKorygowanej"),
                  f.date(0, 1).toString(Qt::ISODate));

        // The id in the name keeps the printouts of two corrections in one test apart.
        const QString pdf = path(QStringLiteral("k%1.pdf").arg(id));
        pdf::GeneratePDF(*db_, pdf, qint32(id));
        const QString text = pdftest::runTool(
            QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QStringLiteral("Faktura korygująca nr "))) << text.toStdString();
        // Captures the last word of the line that starts its text with "Różnica": the greedy .*
        // runs up to the last gap, so the columns before the gross total are passed over.
        static const QRegularExpression row(QStringLiteral("Różnica.*\\s(\\S+)\\s*$"),
                                            QRegularExpression::MultilineOption);
        const auto m = row.match(text);
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        EXPECT_EQ(schemaAmount(m.captured(1)), difference) << text.toStdString();
        // The sign decides the wording. A difference of 0.00 has no minus, so a correction of the
        // buyer's data prints "Do zapłaty słownie:".
        const bool refund = difference.startsWith(u'-');
        EXPECT_TRUE(text.contains(refund ? QStringLiteral("Do zwrotu słownie:")
                                         : QStringLiteral("Do zapłaty słownie:")))
            << text.toStdString();
        return xml;
    }

    inline static db::ConnectionSettings settings_;
    inline static std::unique_ptr<db::Connection> db_;
};

// Two pieces go from 79.00 to 69.00: net 2 x -10.00 = -20.00, VAT at 23% -4.60, gross -24.60. The
// goods stay with the buyer, so stock must not move.
TEST_F(Correction, APriceCorrectionChangesNoStockAndCountsTheDifference) {
    const qint32 f = invoice({{9, "Sekator nożycowy", "2", "79.00", 23}});
    const QString before = stock(9);
    const double sales = monthSales();
    const qint64 k = correct(
        f, [](korekta::Request& r) { r.lines[0].after.price = tav::Money::fromGrosze(6900); },
        QStringLiteral("Błędna cena"));
    EXPECT_EQ(stock(9), before);
    // Net -20.00; the limit counts net sales.
    EXPECT_NEAR(monthSales() - sales, -20.00, 0.001);
    const QByteArray xml = checked(k, f, QStringLiteral("-24.60"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:P_13_1"), QStringLiteral("-20.00"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:P_14_1"), QStringLiteral("-4.60"));
    // The line before (marked) and after, numbered on.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:NrWierszaFa"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    // P_9A is the unit price: the old one on the first line, the new one on the second.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:P_9A"),
              (QStringList{QStringLiteral("79.00"), QStringLiteral("69.00")}));
    // One value for two lines: the marker stands on the line before the change and is absent from
    // the one after.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:StanPrzed"),
              QStringList{QStringLiteral("1")});
    // Issued outside KSeF: the marker, no number.
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:NrKSeFN"), QStringLiteral("1"));
    EXPECT_TRUE(values(xml, "/f:Faktura/f:Fa/f:DaneFaKorygowanej/f:NrKSeFFaKorygowanej").isEmpty());
    // Its own number, per year, with its own letter; the invoice is untouched.
    const db::ResultSet doc =
        db_->query("SELECT rodz_dok, data_sprzedazy FROM tav_sprzedaz WHERE id = :id", {{"id", k}});
    EXPECT_EQ(doc.text(0, 0), QStringLiteral("k"));
    EXPECT_EQ(doc.date(0, 1), QDate::currentDate());
    EXPECT_TRUE(value(xml, "/f:Faktura/f:Fa/f:P_2").endsWith(QStringLiteral("/K")));
    // The correction has lines of its own; the price stored under the invoice's id must still be
    // the one it was issued with.
    EXPECT_EQ(
        db_->query("SELECT cena FROM tav_sprzedaz_poz WHERE id = :id", {{"id", f}}).text(0, 0),
        QStringLiteral("79.00"));
    EXPECT_TRUE(ksef::isIssued(*db_, f));
}

// after.quantity is the quantity that remains, in ten-thousandths, not the quantity returned.
// 20000 leaves 2 of 5, so 3 come back: net 3 x 34.00 = 102.00, and with 8% VAT 110.16.
TEST_F(Correction, APartialReturnOfAGoodBringsItBackToStock) {
    const qint32 f = invoice({{1, "Tuja Szmaragd 80-100 cm", "5", "34.00", 8},
                              {2, "Mieszanka traw gazonowych", "1", "28.50", 8}});
    // Both goods are read, since the line that did not change must leave its stock alone.
    const QString tuje = stock(1), trawa = stock(2);
    const double sales = monthSales();
    const qint64 k = correct(f, [](korekta::Request& r) { r.lines[0].after.quantity = 20000; });
    EXPECT_EQ(stock(1).toDouble(), tuje.toDouble() + 3);
    EXPECT_EQ(stock(2), trawa);
    EXPECT_NEAR(monthSales() - sales, -102.00, 0.001);
    const QByteArray xml = checked(k, f, QStringLiteral("-110.16"));
    // Only the changed line is shown, before and after.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:P_8B"),
              (QStringList{QStringLiteral("5"), QStringLiteral("2")}));
}

// Quantity 0 takes the whole line off: 4 x 65.00 = 260.00 net, 280.80 with 8% VAT. The item has a
// row in the stock table but is a service, so nothing may be added to it.
TEST_F(Correction, ARemovedServiceLineMovesNoStock) {
    const qint32 f = invoice({{20, "Pielęgnacja ogrodu", "4", "65.00", 8},
                              {4, "Ziemia uniwersalna 50 l", "2", "16.50", 8}});
    const QString service = stock(20), soil = stock(4);
    const double sales = monthSales();
    const qint64 k = correct(
        f, [](korekta::Request& r) { r.lines[0].after.quantity = 0; },
        QStringLiteral("Usługa nie została wykonana"));
    EXPECT_EQ(stock(20), service);
    EXPECT_EQ(stock(4), soil);
    EXPECT_NEAR(monthSales() - sales, -260.00, 0.001);
    const QByteArray xml = checked(k, f, QStringLiteral("-280.80"));
    // The removed line is still listed after the change, with the value 0.00, so that the XML
    // shows the whole difference.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:P_11"),
              (QStringList{QStringLiteral("260.00"), QStringLiteral("0.00")}));
    // The next correction starts without the removed line.
    qint32 latest = 0;
    // One line is left of two, and latest now names the correction just stored, which the next one
    // must follow.
    EXPECT_EQ(ksef::correctionBase(*db_, f, latest).lines.size(), 1u);
    EXPECT_EQ(latest, k);
}

// No line is edited, so the total difference is 0.00 and the sales figure stays where it was. The
// change still counts as one, unlike a request with nothing edited.
TEST_F(Correction, ABuyerDataCorrectionStatesTheOldDataAndNoAmount) {
    const qint32 f = invoice({{11, "Konewka 10 l", "1", "24.90", 23}});
    const double sales = monthSales();
    const qint64 k = correct(
        f,
        [](korekta::Request& r) {
            r.buyer.name = QStringLiteral("Hotel Zacisze Spółka z o.o.");
            r.buyer.address1 = QStringLiteral("ul. Słoneczna 5");
        },
        QStringLiteral("Błędna nazwa i adres nabywcy"));
    EXPECT_NEAR(monthSales() - sales, 0.0, 0.001);
    const QByteArray xml = checked(k, f, QStringLiteral("0.00"));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Podmiot2/f:DaneIdentyfikacyjne/f:Nazwa"),
              QStringLiteral("Hotel Zacisze Spółka z o.o."));
    // Podmiot2 holds the buyer as corrected and Podmiot2K the buyer as first stated, with the NIP
    // that did not change.
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:Podmiot2K/f:DaneIdentyfikacyjne/f:Nazwa"),
              QStringLiteral("Hotel Zacisze Sp. z o.o."));
    EXPECT_EQ(value(xml, "/f:Faktura/f:Fa/f:Podmiot2K/f:DaneIdentyfikacyjne/f:NIP"),
              QStringLiteral("6830757876"));
    // Without a changed line there is no FaWiersz at all.
    EXPECT_TRUE(values(xml, "/f:Faktura/f:Fa/f:FaWiersz").isEmpty());
}

// The second correction must start from what the first left, not from the invoice. From 10 to 8
// pieces at 12.50 is -25.00 net and -30.75 gross; from 8 x 12.50 = 100.00 to 7 x 10.00 = 70.00 is
// -30.00 net and -36.90 gross.
TEST_F(Correction, TwoCorrectionsChainEachFromThePreviousState) {
    const qint32 f = invoice({{15, "Rękawice ogrodowe", "10", "12.50", 23}});
    const QString gloves = stock(15);
    const double sales = monthSales();
    const qint64 first = correct(f, [](korekta::Request& r) { r.lines[0].after.quantity = 80000; });
    const qint64 second = correct(
        f,
        [](korekta::Request& r) {
            // 8 pieces, the result of the first correction, although the invoice itself still says
            // 10.
            EXPECT_EQ(r.lines[0].before->quantity, 80000);
            r.lines[0].after.quantity = 70000;
            r.lines[0].after.price = tav::Money::fromGrosze(1000);
        },
        QStringLiteral("Zwrot i rabat"));
    // Two pieces came back with the first correction and one with the second.
    EXPECT_EQ(stock(15).toDouble(), gloves.toDouble() + 3);
    // 10 x 12.50 = 125.00 became 7 x 10.00 = 70.00.
    EXPECT_NEAR(monthSales() - sales, -55.00, 0.001);
    checked(first, f, QStringLiteral("-30.75"));
    const QByteArray xml = checked(second, f, QStringLiteral("-36.90"));
    // Starts at 8, not at 10: the XML shows this step alone.
    EXPECT_EQ(values(xml, "/f:Faktura/f:Fa/f:FaWiersz/f:P_8B"),
              (QStringList{QStringLiteral("8"), QStringLiteral("7")}));
    // Both name the invoice, not each other; the numbers follow each other.
    const db::ResultSet n =
        db_->query("SELECT nr_dok FROM tav_sprzedaz WHERE id IN (:a, :b) ORDER BY id",
                   {{"a", first}, {"b", second}});
    EXPECT_EQ(n.integer(1, 0), n.integer(0, 0) + 1);
}

TEST_F(Correction, BadRequestsAreRefusedOrAskedAbout) {
    const qint32 f = invoice({{12, "Grabie metalowe", "2", "39.00", 23}});
    qint32 latest = 0;
    const ksef::Invoice base = ksef::correctionBase(*db_, f, latest);
    korekta::Request r = korekta::unchanged(base, f, QDate::currentDate());
    r.reason = QStringLiteral("Zwrot");
    // A reason alone is no correction; something in the lines or the buyer's data has to differ.
    EXPECT_TRUE(korekta::problem(r, base).contains(QStringLiteral("niczego nie zmienia")));
    // Minus one piece left of two sold means three returned. That is not an error for problem()
    // but a question for the user, which returnBeyondSoldQuestion() words.
    r.lines[0].after.quantity = -10000;
    EXPECT_EQ(korekta::problem(r, base), QString());
    const auto question = korekta::returnBeyondSoldQuestion(r);
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->contains(QStringLiteral("więcej, niż sprzedano")));
    // The same request without its reason is refused, although its lines do hold a change.
    r.reason.clear();
    EXPECT_TRUE(korekta::problem(r, base).contains(QStringLiteral("przyczynę")));

    // Another kind is refused in Polish, and so is a correction itself.
    const auto bill =
        qint32(db_->query("SELECT MIN(id) FROM tav_sprzedaz WHERE rodz_dok = 'r'").integer(0, 0));
    try {
        // "r" is a Rachunek; the base for a correction is refused before any request exists.
        ksef::correctionBase(*db_, bill, latest);
        ADD_FAILURE() << "a Rachunek was accepted";
    } catch (const ksef::KsefError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("tylko do dokumentu rodzaju „Faktura”")));
    }
    r.reason = QStringLiteral("Zwrot");
    // Back to an ordinary return, one of two pieces, so that a correction really exists for the
    // checks that follow.
    r.lines[0].after.quantity = 10000;
    const qint64 k = korekta::store(*db_, r, base, latest);
    EXPECT_THROW(ksef::correctionBase(*db_, qint32(k), latest), ksef::KsefError);
    // A second desk that started from the same state stores nothing.
    const auto count = db_->query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0);
    // Passing 0 says that this desk saw no correction yet, while k has been stored meanwhile. The
    // refusal must leave no document behind, which the count confirms.
    EXPECT_THROW(korekta::store(*db_, r, base, 0), db::DbError);
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0), count);
}

// The user's path: "Korekta" on the tab, a returned quantity and a reason
// typed into the dialog, "Zapisz"; the list then stands on the correction,
// and the corrected invoice's items are locked.
TEST_F(Correction, TheTabCorrectsAnInvoiceAndThenLocksItsItems) {
    const qint32 f = invoice(
        {{5, "Kora sosnowa 80 l", "4", "22.00", 8}, {21, "Cięcie żywopłotu", "10", "6.50", 8}});
    const QString bark = stock(5);
    // Takes the message boxes and keeps their texts, so no box waits for a click and the test can
    // read what was said.
    test::RecordedMessages shown;
    ui::EditFlags flags;
    QWidget window;
    // The window owns the tab and is declared after flags, so the tab is destroyed while the flags
    // it refers to still exist.
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    tab->openQueries();
    Ui::SalesTab& ui = *tab->form();
    ASSERT_TRUE(tab->ZQuery1.locate("id", f));
    EXPECT_TRUE(ui.ButtonKorekta->isEnabled());

    // Proves that the timer's code ran to the dialog: a failed ASSERT inside the lambda leaves the
    // lambda alone.
    bool seen = false;
    // Queued before the click because the click opens a modal dialog and does not return until it
    // closes. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        sales::TKorekta* dialog = sales::FormKorekta;
        ASSERT_TRUE(dialog);
        seen = true;
        Ui::TKorekta& d = *dialog->form();
        EXPECT_EQ(d.GridPozycje->rowCount(), 2);
        // "Zapisz" with nothing changed is refused and keeps the dialog open.
        d.EditPrzyczyna->setText(QStringLiteral("Zwrot części towaru"));
        QTest::mouseClick(d.ButtonZapisz, Qt::LeftButton);
        EXPECT_TRUE(shown->shown().back().text.contains(QStringLiteral("niczego nie zmienia")));
        // Column 5 is the quantity after the correction: 1 left of 4, so 3 go back. The totals
        // label must follow the typed value at once.
        d.GridPozycje->item(0, 5)->setText(QStringLiteral("1"));
        EXPECT_TRUE(d.LabelSumy->text().contains(QStringLiteral("do zwrotu")))
            << d.LabelSumy->text().toStdString();
        // With TAV_SHOTS set to a folder, a picture of the dialog and later the printout are saved
        // there for a person to look at; no check depends on them.
        if (qEnvironmentVariableIsSet("TAV_SHOTS"))
            dialog->grab().save(qEnvironmentVariable("TAV_SHOTS") + QStringLiteral("/dialog.png"));
        QTest::mouseClick(d.ButtonZapisz, Qt::LeftButton);
    });
    QTest::mouseClick(ui.ButtonKorekta, Qt::LeftButton);
    ASSERT_TRUE(seen);
    // The list has moved to the new document by itself, so the fields read here belong to the
    // correction and not to the invoice located above.
    EXPECT_EQ(tab->ZQuery1.fieldByName("R.Dok").AsString(), QStringLiteral("k"));
    EXPECT_EQ(stock(5).toDouble(), bark.toDouble() + 3);
    // A correction cannot be corrected, so the button is off while the list stands on one.
    EXPECT_FALSE(ui.ButtonKorekta->isEnabled());
    // The correction's value in the list is its net difference: 3 x 22.00 returned.
    EXPECT_NEAR(tab->ZQuery1.fieldByName("Wartosc").AsFloat(), -66.00, 0.001);
    const auto k = qint32(tab->ZQuery1.fieldByName("ID").AsInteger());
    // 3 x 22.00 = 66.00 net, and with 8% VAT 71.28. The list shows net, the document's total is
    // gross.
    checked(k, f, QStringLiteral("-71.28"));
    if (qEnvironmentVariableIsSet("TAV_SHOTS"))
        pdf::GeneratePDF(*db_, qEnvironmentVariable("TAV_SHOTS") + QStringLiteral("/korekta.pdf"),
                         k);

    // The correction itself is not edited; the issued invoice's items neither.
    const size_t before = shown->shown().size();
    tab->findChild<QAction*>(QStringLiteral("MenuItemFUsun"))->trigger();
    EXPECT_TRUE(
        shown->shown().back().text.contains(QStringLiteral("Faktury korygującej nie zmienia się")));
    ASSERT_TRUE(tab->ZQuery1.locate("id", f));
    tab->findChild<QAction*>(QStringLiteral("MenuItemFUsun"))->trigger();
    // Editing a line in place is refused as well as deleting one; edit() reports it by returning
    // false.
    EXPECT_FALSE(tab->ZQuery2.edit());
    ASSERT_EQ(shown->shown().size(), before + 3);
    EXPECT_TRUE(shown->shown().back().text.contains(QStringLiteral("przycisk „Korekta”")));
    // Both lines are still stored, so the deletion was really stopped and not just commented on.
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_sprzedaz_poz WHERE id = :id", {{"id", f}})
                  .integer(0, 0),
              2);
}

// A correction that raises the sales counts like a new document: past the
// limit it asks first, and "Nie" stores nothing.
TEST_F(Correction, ARaisePastTheLimitAsksFirst) {
    const qint32 f = invoice({{21, "Cięcie żywopłotu", "10", "6.50", 8}});
    // Counts all corrections in the shared database, including those of earlier tests, so the test
    // compares before and after.
    auto corrections = [] {
        return db_->query("SELECT COUNT(*) FROM tav_sprzedaz WHERE rodz_dok = 'k'").integer(0, 0);
    };
    const qint64 before = corrections();
    test::RecordedMessages shown; // answers "Nie"
    ui::EditFlags flags;
    QWidget window;
    auto* tab = new sales::SalesTab(*db_, flags, &window);
    ASSERT_TRUE(test::showActive(window, tab));
    tab->openQueries();
    ASSERT_TRUE(tab->ZQuery1.locate("id", f));

    // Stays empty when no message came, and then the comparison below fails with a clear result.
    QString asked;
    QTimer::singleShot(0, [&] {
        sales::TKorekta* dialog = sales::FormKorekta;
        ASSERT_TRUE(dialog);
        Ui::TKorekta& d = *dialog->form();
        d.EditPrzyczyna->setText(QStringLiteral("Cena ustalona po sprzedaży"));
        // Column 6 is the price after the correction. 10 x (5000.00 - 6.50) = 49 935.00 net, far
        // above the 9000 a month that the suite's set-up inserts.
        d.GridPozycje->item(0, 6)->setText(QStringLiteral("5000,00")); // +49 935,00 net
        QTest::mouseClick(d.ButtonZapisz, Qt::LeftButton);
        if (!shown->shown().empty())
            asked = shown->shown().back().caption;
        // After "Nie" the dialog has not been accepted; without this a dialog left open would keep
        // the click below from returning.
        dialog->reject();
    });
    QTest::mouseClick(tab->form()->ButtonKorekta, Qt::LeftButton);
    // The caption shows that it was the limit that asked, not a refusal of the request.
    EXPECT_EQ(asked, QStringLiteral("Limit sprzedaży"));
    EXPECT_EQ(corrections(), before);
}

} // namespace
