// The sales tab against its own database: what the document view shows for
// the documents that are hard to show, the remaining limit, and the list's
// refresh and key rules.
#include "docnumber.h"
#include "global.h"
#include "guiapp.h"
#include "salestab.h"
#include "testdb.h"
#include "ui_salestab.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tav::sales::SalesTab;

class SalesTabTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<tav::db::Connection>();
        db_->open(tav::test::freshDatabase("t_sales_tab"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        for (const char* table : {"tav_sprzedaz", "tav_sprzedaz_poz", "tav_kontrahenci", "tav_limit"})
            db_->execute(std::string("DELETE FROM ") + table);
        tav::PFirma1 = "Ogrody Test";
        tav::PFirma2 = "";
        tav::PAddress1 = "ul. Polna 1";
        tav::PAddress2 = "30-001, Kraków";
        tav::PNIP = "";
        tav::PVat = false;
    }

    std::unique_ptr<SalesTab> makeTab() {
        auto tab = std::make_unique<SalesTab>(*db_, flags_);
        tab->resize(1200, 600);
        tab->show();
        tab->openQueries();
        tab->ZQuery1.first();
        return tab;
    }

    static qint64 contractor(const QString& name, const QString& nip) {
        db_->execute("INSERT INTO tav_kontrahenci (nazwa, adres, kod, miasto, NIP) "
                     "VALUES (:n, 'ul. Kwiatowa 2', '31-100', 'Kraków', :nip)",
                     {{"n", name}, {"nip", nip}});
        return qint64(db_->lastInsertId());
    }

    static qint64 document(int nr, const QString& kind, const QDate& issued, const QDate& sold,
                           QVariant buyer = {}, QVariant due = {}) {
        db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
                     "termin_pl, forma_pl, nr_kontrahenta) VALUES (:nr, :k, :d, :s, 0, :due, 1, :b)",
                     {{"nr", nr}, {"k", kind}, {"d", issued}, {"s", sold}, {"due", due}, {"b", buyer}});
        return qint64(db_->lastInsertId());
    }

    static void item(qint64 doc, int stock, const QString& qty, const QString& price) {
        db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
                     "VALUES (:id, :t, 'Towar', :q, 20, 23, :c)",
                     {{"id", doc}, {"t", stock}, {"q", qty}, {"c", price}});
    }

    static std::unique_ptr<tav::db::Connection> db_;
    tav::ui::EditFlags flags_;
    tav::test::RecordedMessages shown_;
};
std::unique_ptr<tav::db::Connection> SalesTabTest::db_;

TEST_F(SalesTabTest, RemainingLimitCountsOnlyThisMonthOfThisYear) {
    const QDate today = QDate::currentDate();
    const QString month = QString("%1").arg(today.month(), 2, 10, QChar('0'));
    db_->execute(("INSERT INTO tav_limit (rok, `" + month + "`) VALUES (:rok, 10000)").toStdString(),
                 {{"rok", today.year()}});
    item(document(1, "f", today, today), 1, "2", "1000.20");
    item(document(2, "p", today, today), 2, "1", "500.00");
    item(document(3, "r", today, today.addMonths(-1)), 3, "1", "900.00");
    item(document(4, "r", today, today.addYears(-1)), 3, "1", "800.00");

    auto tab = makeTab();
    EXPECT_EQ(tab->form()->DBText2->text(), "7,499.60");
    EXPECT_EQ(tab->form()->DBText3->text(), "10,000.00");

    db_->execute("DELETE FROM tav_limit");
    tab->OdswiezZQuery1();
    tab->ZQuery1.next();
    EXPECT_EQ(tab->form()->DBText2->text(), "");
    EXPECT_EQ(tab->form()->DBText3->text(), "");
}

TEST_F(SalesTabTest, EmptyListShowsAZeroReceipt) {
    auto tab = makeTab();
    const auto* f = tab->form();
    EXPECT_EQ(f->GroupBox5->title(), "Paragon 0/2025/P");
    EXPECT_EQ(f->Edit1->text(), "0,00");
    EXPECT_EQ(f->Label10->text(), "Do zapłaty słownie: zero złotych");
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    EXPECT_EQ(f->DateEdit1->text(), today);
    EXPECT_EQ(f->DateEdit3->text(), today);
    EXPECT_TRUE(f->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(f->DBGrid2->model()->rowCount(), 0);
}

TEST_F(SalesTabTest, DocumentViewShowsTitleBlocksAndAmount) {
    tav::PNIP = "6762461659";
    const qint64 buyer = contractor("Hotel Zacisze Sp. z o.o.", "5213017228");
    const qint64 doc = document(7, "f", {2025, 3, 14}, {2025, 3, 13}, buyer, QDate(2025, 3, 28));
    item(doc, 1, "2.5000", "12.40");
    item(doc, 2, "1.0000", "100.00");

    auto tab = makeTab();
    const auto* f = tab->form();
    EXPECT_EQ(f->GroupBox5->title(), "Faktura 7/2025/F");
    EXPECT_EQ(f->ComboBox1->currentText(), "Faktura");
    EXPECT_EQ(f->DateEdit2->text(), "13.03.2025");
    EXPECT_EQ(f->DateEdit3->text(), "28.03.2025");
    EXPECT_EQ(f->ComboBox2->currentText(), "Gotówka");
    EXPECT_EQ(f->Memo1->toPlainText(), "Ogrody Test\n\nul. Polna 1\n30-001, Kraków\nNIP:6762461659");
    EXPECT_EQ(f->Memo2->toPlainText(),
              "Hotel Zacisze Sp. z o.o.\nul. Kwiatowa 2\n31-100, Kraków\nNIP:5213017228");
    EXPECT_EQ(f->Edit1->text(), "131,00");
    EXPECT_EQ(f->Label10->text(), "Do zapłaty słownie: sto trzydzieści jeden złotych");
    EXPECT_EQ(f->DBGrid2->model()->rowCount(), 2);
    EXPECT_EQ(f->DBGrid2->model()->data(f->DBGrid2->model()->index(0, 1)).toString(), "2,5000");
    EXPECT_EQ(f->DBText4->text(), "Hotel Zacisze Sp. z o.o.");
}

TEST_F(SalesTabTest, OddDocumentsShowWhatTheyHave) {
    // Unknown kind, buyer NIP "0", no items, no due date: each leaves its part empty.
    const qint64 buyer = contractor("Jan Kowalski", "0");
    document(9, "x", {2025, 6, 1}, {2025, 6, 1}, buyer);
    auto tab = makeTab();
    const auto* f = tab->form();
    EXPECT_EQ(f->GroupBox5->title(), "9/2025/");
    EXPECT_EQ(f->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(f->Memo2->toPlainText(), "Jan Kowalski\nul. Kwiatowa 2\n31-100, Kraków");
    EXPECT_EQ(f->DateEdit3->text(), "");
    EXPECT_EQ(f->Edit1->text(), "0,00");
    EXPECT_EQ(f->DBGrid2->model()->rowCount(), 0);
    EXPECT_EQ(f->DBGrid1->model()->data(f->DBGrid1->model()->index(0, 5)).toString(), "0,00");
}

TEST_F(SalesTabTest, RefreshReturnsToTheDocumentOrToTheFirst) {
    const QDate d(2025, 2, 1);
    document(1, "p", d, d);
    const qint64 second = document(2, "p", d, d);
    document(3, "p", d, d);
    auto tab = makeTab();
    tab->ZQuery1.locate("id", second);
    flags_.FModified = flags_.FOczekujeZapisu = true;
    tab->OdswiezZQuery1();
    EXPECT_EQ(tab->ZQuery1.fieldByName("id").AsInteger(), second);
    EXPECT_FALSE(flags_.FModified || flags_.FOczekujeZapisu);

    db_->execute("DELETE FROM tav_sprzedaz WHERE id = :id", {{"id", second}});
    tab->OdswiezZQuery1();
    EXPECT_EQ(tab->ZQuery1.row(), 0);
    EXPECT_EQ(tab->form()->GroupBox5->title(), "Paragon 1/2025/P");
}

TEST_F(SalesTabTest, RefreshFillsTheViewOnceForTheKeptDocument) {
    // Each fill reloads items, limit and buyer: a refresh that first showed
    // the first document and then the kept one would do that work twice.
    const QDate d(2025, 2, 1);
    document(1, "p", d, d);
    document(2, "f", d, d);
    const qint64 third = document(3, "r", d, d);
    auto tab = makeTab();
    tab->ZQuery1.locate("id", third);
    QStringList titles;
    QObject::connect(&tab->ZQuery1, &tav::db::DataSet::dataChange, tab.get(),
                     [&] { titles << tab->form()->GroupBox5->title(); });
    tab->OdswiezZQuery1();
    EXPECT_EQ(titles.size(), 1);
    EXPECT_EQ(tab->form()->GroupBox5->title(), "Rachunek 3/2025/R");

    tab->ZQuery1.first();
    titles.clear();
    tab->OdswiezZQuery1();
    EXPECT_EQ(titles.size(), 1) << "the kept first row is filled once as well";
}

TEST_F(SalesTabTest, DownOnTheLastRowStaysAndAddsNothing) {
    const QDate d(2025, 2, 1);
    item(document(1, "p", d, d), 1, "1", "1");
    document(2, "p", d, d);
    auto tab = makeTab();
    auto* grid = tab->form()->DBGrid1;
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(tab->ZQuery1.row(), 1);
    EXPECT_EQ(tab->ZQuery1.rowCount(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 2);
}

TEST_F(SalesTabTest, HiddenGrossColumnsKeepTheItemGridWidth) {
    const QDate d(2025, 2, 1);
    for (int i = 1; i <= 3; ++i)
        item(document(i, "p", d, d), 1, "1", "1");
    auto tab = makeTab();
    const int width = tab->form()->DBGrid2->width();
    for (int i = 0; i < 6; ++i) {
        tab->ZQuery1.moveTo(i % 3);
        tab->OdswiezZQuery1();
    }
    EXPECT_EQ(tab->form()->DBGrid2->width(), width);
    EXPECT_TRUE(tab->form()->DBGrid2->isColumnHidden(tab->form()->DBGrid2->columnOfField("cenabr")));
}

TEST(DocumentNumber, PrefixAndNumberFollowTheKindLetter) {
    struct Case {
        const char* kind;
        const char* prefix;
        const char* number;
    } cases[] = {{"f", "Faktura ", "7/2025/F"}, {"r", "Rachunek ", "7/2025/R"},
                 {"p", "Paragon ", "7/2025/P"}, {"F", "", "7/2025/"}, {"", "", "7/2025/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tav::sales::titlePrefix(c.kind), c.prefix) << c.kind;
        EXPECT_EQ(tav::sales::displayedNumber(7, {2025, 12, 31}, c.kind), c.number) << c.kind;
    }
}

} // namespace
