// The list of purchase invoices from KSeF on the real widgets: what may be
// ticked, the question before a supplier is made from an invoice, the costs
// it writes, and the readable view of an invoice.
#include "tksefzakupy.h"
#include "ui_tksefzakupy.h"

#include "global.h"
#include "guiapp.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <memory>

using namespace tav;

namespace {

// Reads a sample invoice from the directory the build passes in as a string literal. EXPECT is
// used because ASSERT cannot return from a function with a value; a missing file fails the test
// and gives empty bytes.
QByteArray invoice(const char* name) {
    QFile f(QStringLiteral(TAV_PURCHASES_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Each test starts from four fetched invoices, one known supplier and one existing cost. Together
// they cover the states a row can show here: ready, ready with an unknown seller, refused, and
// already booked.
class KsefZakupyWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        test::guiApp();
        db_ = std::make_unique<db::Connection>();
        db_->open(test::freshDatabase("t_costs_ksefzakupy"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        for (const char* t : {"tav_koszty", "tav_kontrahenci", "tav_ksef_zakupy"})
            db_->execute(std::string("DELETE FROM ") + t);
        // The same number as nip_firmy in the rows below, which marks them as this firm's
        // purchases. The settings are global, so they are set before each test.
        settings().PNIP = QStringLiteral("6793941745");
        settings().PVat = true;
        // This NIP matches the first and last invoice. The seller 7740001454 stays unknown and
        // leads to the question about a new supplier.
        db_->execute(
            "INSERT INTO tav_kontrahenci (nazwa, NIP) VALUES ('Kartka S.A.', '5260250274')");
        // As a fetch leaves them: two to accept, one refused, one already a cost.
        struct Row {
            const char* ksef;
            const char* file;
            const char* seller;
            const char* name;
            const char* number;
            const char* gross;
            // Null for an invoice that was read without trouble; it is stored as SQL NULL.
            const char* error;
        } rows[] = {
            {"5260250274-20261118-00000000000A-01", "01-jedna-stawka.xml", "5260250274",
             "Hurtownia Papiernicza „Kartka” S.A.", "FV/2026/11/0457", "1518.51", nullptr},
            {"7740001454-20261119-00000000000B-02", "02-kilka-stawek.xml", "7740001454",
             "Sklep Spożywczy Bąk Jan Bąk", "12/11/2026", "391.66", nullptr},
            {"9512345674-20261120-00000000000C-03", "03-wadliwa.xml", "9512345674",
             "Usługi IT Nowak", "A/77/2026", "0.00", "W fakturze brakuje: P_15."},
            {"5260250274-20261101-00000000000D-04", "01-jedna-stawka.xml", "5260250274",
             "Hurtownia Papiernicza „Kartka” S.A.", "FV/2026/11/0001", "10.00", nullptr},
        };
        // Moves each row's storage time on by one second, 00:00:00 to 00:00:03, so the times
        // differ and the tests can address table rows by number.
        int n = 0;
        for (const Row& r : rows)
            db_->execute("INSERT INTO tav_ksef_zakupy (nr_ksef, nip_firmy, xml, nip_sprzedawcy, "
                         "nazwa_sprzedawcy, nr_faktury, data_wystawienia, rodzaj, netto, brutto, "
                         "waluta, blad, data_zapisu_ksef, pobrano) VALUES (:k, '6793941745', :x, "
                         ":s, :n, :nr, '2026-11-18', 'VAT', :g, :g, 'PLN', :e, "
                         "DATE_ADD('2026-11-20', INTERVAL :o SECOND), NOW())",
                         {{"k", r.ksef},
                          {"x", invoice(r.file)},
                          {"s", r.seller},
                          {"n", r.name},
                          {"nr", r.number},
                          {"g", r.gross},
                          {"e", r.error ? QVariant(QString::fromUtf8(r.error)) : QVariant()},
                          {"o", n++}});
        // Carries the KSeF number of the fourth invoice, which is what marks that one as already a
        // cost.
        db_->execute("INSERT INTO tav_koszty (nr_dok, cena, nr_ksef) "
                     "VALUES ('FV/2026/11/0001', 10, '5260250274-20261101-00000000000D-04')");
    }

    // Counts rows in the database, starting from 1 because of the seeded cost.
    static int costs() { return int(db_->query("SELECT id FROM tav_koszty").rowCount()); }

    inline static std::unique_ptr<db::Connection> db_;
};

TEST_F(KsefZakupyWindow, OnlyReadyInvoicesTickAndANewSupplierIsAskedFirst) {
    test::RecordedMessages shown;
    costs::TKsefZakupy w(nullptr, *db_);
    w.show();
    auto* t = w.form()->TableZakupy;
    ASSERT_EQ(t->rowCount(), 4);
    // The third invoice has an error and the fourth is booked, so neither may offer a checkbox.
    const bool tickable[] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bool(t->item(i, 0)->flags() & Qt::ItemIsUserCheckable), tickable[i]) << i;
    EXPECT_TRUE(t->item(1, 1)->text().contains(QLatin1String("nowy kontrahent")));
    EXPECT_TRUE(t->item(2, 6)->text().contains(QLatin1String("P_15")));
    EXPECT_EQ(t->item(3, 6)->text(), QStringLiteral("już w kosztach"));
    EXPECT_TRUE(w.form()->LabelInfo->text().contains(QLatin1String("netto")));
    // Pictures are written just when the variable names a directory; the checks do not depend on
    // them.
    if (const QByteArray dir = qgetenv("TAV_SHOT_DIR"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/i30-lista.png"));

    // Nothing ticked: a hint, no cost.
    w.form()->ButtonDodaj->click();
    EXPECT_EQ(costs(), 1);

    t->item(0, 0)->setCheckState(Qt::Checked);
    t->item(1, 0)->setCheckState(Qt::Checked);
    // The question concerns the one unknown seller, but No stops the whole batch, the known
    // supplier's invoice included.
    shown->setNextAnswer(Answer::No);
    w.form()->ButtonDodaj->click();
    EXPECT_TRUE(
        shown->lastText().contains(QStringLiteral("Sklep Spożywczy Bąk Jan Bąk, NIP 7740001454")));
    EXPECT_EQ(costs(), 1); // declined: neither is written

    // The ticks survived the refusal, so the second click works on the same two invoices.
    shown->setNextAnswer(Answer::Yes);
    w.form()->ButtonDodaj->click();
    EXPECT_EQ(shown->lastText(), QStringLiteral("Dodano do kosztów: 2."));
    // The seeded cost plus the two new ones.
    EXPECT_EQ(costs(), 3);
    // The pattern 2026111% takes the invoice of 18 November and leaves out the seeded cost of 1
    // November. The seeded netto and brutto columns both hold the gross 1518.51, so the net
    // 1234.56 cannot have come from them.
    EXPECT_EQ(
        db_->query("SELECT SUM(cena) FROM tav_koszty WHERE nr_ksef LIKE '5260250274-2026111%' "
                   "OR nr_ksef LIKE '7740001454%'")
            .text(0, 0),
        QStringLiteral("1584.71")); // 1234.56 + 350.15 net
    // The list follows: both are costs now and cannot be ticked again.
    EXPECT_FALSE(t->item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    // No invoice is left that could be ticked, so the button has nothing to act on.
    EXPECT_FALSE(w.form()->ButtonDodaj->isEnabled());
}

TEST_F(KsefZakupyWindow, TheViewShowsPartiesLinesAndTotals) {
    const auto view = costs::purchaseInvoiceWindow(nullptr, invoice("02-kilka-stawek.xml"),
                                                   QStringLiteral("7740001454-20261119-X"));
    view->resize(820, 900);
    view->show();
    // The text is compared without markup, so the checks do not depend on the layout.
    const QString text = view->findChild<QTextBrowser*>(QStringLiteral("Podglad"))->toPlainText();
    // The amounts belong together: 350,15 net + 41,51 VAT = 391,66 gross.
    for (const char* part :
         {"Sklep Spożywczy Bąk Jan Bąk", "Firma Testowa Sp. z o.o.", "Catering na spotkanie",
          "350,15", "41,51", "391,66", "7740001454-20261119-X"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    if (const QByteArray dir = qgetenv("TAV_SHOT_DIR"); !dir.isEmpty())
        view->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/i30-podglad.png"));

    // A file that is no invoice still shows, with the reason above it.
    const auto bad = costs::purchaseInvoiceWindow(nullptr, "<x/>", QStringLiteral("N"));
    EXPECT_TRUE(bad->findChild<QTextBrowser*>(QStringLiteral("Podglad"))
                    ->toPlainText()
                    .contains(QLatin1String("FA(2) ani FA(3)")));
}

} // namespace
