// The sales tab against its own database: what the document view shows for
// the documents that are hard to show, the remaining limit, and the list's
// refresh and key rules.
#include "dbgrid.h"
#include "docnumber.h"
#include "global.h"
#include "guiapp.h"
#include "limitlabels.h"
#include "limitstatus.h"
#include "polishformat.h"
#include "salesqueries.h"
#include "salestab.h"
#include "testdb.h"
#include "ui_salestab.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
        for (const char* table :
             {"tav_sprzedaz", "tav_sprzedaz_poz", "tav_kontrahenci", "tav_limit"})
            db_->execute(std::string("DELETE FROM ") + table);
        tav::settings().PFirma1 = "Ogrody Test";
        tav::settings().PFirma2 = "";
        tav::settings().PAddress1 = "ul. Polna 1";
        tav::settings().PAddress2 = "30-001, Kraków";
        tav::settings().PNIP = "";
        tav::settings().PVat = false;
    }

    std::unique_ptr<SalesTab> makeTab() {
        auto tab = std::make_unique<SalesTab>(*db_, flags_);
        tab->resize(1200, 600);
        tab->show();
        tab->openQueries();
        tab->ZQuery1.first();
        return tab;
    }

    // The remaining-limit figures are read off the GUI thread.
    static void waitForLimits(SalesTab& tab) {
        const auto* labels = tab.findChild<tav::limits::LimitLabels*>();
        ASSERT_NE(labels, nullptr);
        for (int i = 0; i < 1000 && labels->reading(); ++i)
            QTest::qWait(5);
        ASSERT_FALSE(labels->reading());
    }

    static qint64 contractor(const QString& name, const QString& nip) {
        db_->execute("INSERT INTO tav_kontrahenci (nazwa, adres, kod, miasto, NIP) "
                     "VALUES (:n, 'ul. Kwiatowa 2', '31-100', 'Kraków', :nip)",
                     {{"n", name}, {"nip", nip}});
        return qint64(db_->lastInsertId());
    }

    static qint64 document(int nr, const QString& kind, const QDate& issued, const QDate& sold,
                           QVariant buyer = {}, QVariant due = {}) {
        db_->execute(
            "INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
            "termin_pl, forma_pl, nr_kontrahenta) VALUES (:nr, :k, :d, :s, 0, :due, 1, :b)",
            {{"nr", nr}, {"k", kind}, {"d", issued}, {"s", sold}, {"due", due}, {"b", buyer}});
        return qint64(db_->lastInsertId());
    }

    static void item(qint64 doc, int stock, const QString& qty, const QString& price) {
        db_->execute(
            "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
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
    db_->execute(
        ("INSERT INTO tav_limit (rok, `" + month + "`) VALUES (:rok, 10000)").toStdString(),
        {{"rok", today.year()}});
    item(document(1, "f", today, today), 1, "2", "1000.20");
    item(document(2, "p", today, today), 2, "1", "500.00");
    item(document(3, "r", today, today.addMonths(-1)), 3, "1", "900.00");
    item(document(4, "r", today, today.addYears(-1)), 3, "1", "800.00");

    auto tab = makeTab();
    waitForLimits(*tab);
    // Polish notation, digits grouped as the quarter's amounts beside them.
    EXPECT_EQ(tab->form()->DBText2->text(), "7\u00a0499,60");
    EXPECT_EQ(tab->form()->DBText3->text(), "10\u00a0000,00");

    db_->execute("DELETE FROM tav_limit");
    tab->OdswiezZQuery1();
    tab->ZQuery1.next();
    waitForLimits(*tab);
    EXPECT_EQ(tab->form()->DBText2->text(), "");
    EXPECT_EQ(tab->form()->DBText3->text(), "");
}

// The quarter of today beside the month: its three months of this year only,
// red with a note once over, blank without a limit row, as the month is.
TEST_F(SalesTabTest, QuarterLimitBesideTheMonth) {
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
    const QDate last = first.addMonths(3).addDays(-1);
    db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, "
                 "`09`, `10`, `11`, `12`) VALUES (:rok, 10000, 10000, 10000, 10000, 10000, 10000, "
                 "10000, 10000, 10000, 10000, 10000, 10000)",
                 {{"rok", today.year()}});
    const struct {
        QDate sold;
        const char* price;
    } sales[] = {{today, "2500.40"},
                 {first, "100.00"},
                 {last, "10.00"},
                 {first.addDays(-1), "900.00"},
                 {last.addDays(1), "800.00"},
                 {today.addYears(-1), "700.00"}};
    double monthSales = 0;
    int nr = 0;
    for (const auto& s : sales) {
        item(document(++nr, "f", today, s.sold), 1, "1", s.price);
        if (s.sold.year() == today.year() && s.sold.month() == today.month())
            monthSales += QString(s.price).toDouble();
    }
    document(++nr, "p", today, today); // no items

    auto tab = makeTab();
    waitForLimits(*tab);
    auto* f = tab->form();
    auto* quarter = tab->findChild<QLabel*>("DBTextKwartal");
    auto* quarterLimit = tab->findChild<QLabel*>("DBTextKwartalLimit");
    auto* monthOver = tab->findChild<QLabel*>("LabelPrzekroczonoMc");
    auto* quarterOver = tab->findChild<QLabel*>("LabelPrzekroczonoKw");
    ASSERT_TRUE(quarter && quarterLimit && monthOver && quarterOver);
    EXPECT_EQ(quarter->text(), "27\u00a0389,60");
    EXPECT_EQ(quarterLimit->text(), "30\u00a0000,00");
    EXPECT_EQ(f->DBText2->text(), tav::fmt::groupedMoney(10000 - monthSales));
    EXPECT_FALSE(monthOver->isVisible());
    EXPECT_FALSE(quarterOver->isVisible());
    const QString tip = quarter->toolTip();
    EXPECT_TRUE(tip.contains(tav::limits::LimitStatus::quarterName(today))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(tav::limits::LimitStatus::quarterMonths(today))) << tip.toStdString();
    EXPECT_TRUE(
        tip.contains("od " + first.toString("dd.MM.yyyy") + " do " + last.toString("dd.MM.yyyy")))
        << tip.toStdString();
    EXPECT_TRUE(f->DBText2->toolTip().contains(today.toString("01.MM.yyyy")));

    // Over the limit: the amount turns red and says so.
    db_->execute(("UPDATE tav_limit SET `" + QString("%1").arg(first.month(), 2, 10, QChar('0')) +
                  "` = 0, `" + QString("%1").arg(today.month(), 2, 10, QChar('0')) + "` = 100")
                     .toStdString());
    tab->OdswiezZQuery1();
    waitForLimits(*tab);
    EXPECT_TRUE(f->DBText2->text().startsWith('-'));
    // From 2026 only the quarter's limit binds: a month past its share is
    // shown as it is, not as crossed; the quarter is crossed here either way.
    const bool monthBinds = today.year() < tav::limits::kQuarterOnlyFromYear;
    EXPECT_EQ(monthOver->isVisible(), monthBinds);
    EXPECT_EQ(monthOver->text(), "przekroczono");
    if (monthBinds) {
        EXPECT_NE(f->DBText2->styleSheet(), f->DBText3->styleSheet());
    }

    db_->execute("DELETE FROM tav_limit");
    tab->OdswiezZQuery1();
    waitForLimits(*tab);
    for (QLabel* label : {static_cast<QLabel*>(f->DBText2), static_cast<QLabel*>(f->DBText3),
                          quarter, quarterLimit})
        EXPECT_EQ(label->text(), "") << label->objectName().toStdString();
    EXPECT_FALSE(monthOver->isVisible());
    EXPECT_FALSE(quarterOver->isVisible());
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
    tav::settings().PNIP = "6762461659";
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
    EXPECT_EQ(f->Memo1->toPlainText(),
              "Ogrody Test\n\nul. Polna 1\n30-001, Kraków\nNIP:6762461659");
    EXPECT_EQ(f->Memo2->toPlainText(),
              "Hotel Zacisze Sp. z o.o.\nul. Kwiatowa 2\n31-100, Kraków\nNIP:5213017228");
    EXPECT_EQ(f->Edit1->text(), "131,00");
    EXPECT_EQ(f->Label10->text(), "Do zapłaty słownie: sto trzydzieści jeden złotych");
    EXPECT_EQ(f->DBGrid2->model()->rowCount(), 2);
    EXPECT_EQ(f->DBGrid2->model()->data(f->DBGrid2->model()->index(0, 1)).toString(), "2,5000");
    EXPECT_EQ(f->DBText4->text(), "Hotel Zacisze Sp. z o.o.");
}

TEST_F(SalesTabTest, PaidMarkIsStoredAndCashIsPaidAnyway) {
    const qint64 transfer = document(1, "f", {2026, 3, 2}, {2026, 3, 2}, {}, QDate(2026, 3, 16));
    db_->execute("UPDATE tav_sprzedaz SET forma_pl = 2 WHERE id = :id", {{"id", transfer}});
    document(2, "f", {2026, 3, 3}, {2026, 3, 3});
    auto tab = makeTab();
    auto* f = tab->form();
    auto stored = [&] {
        return db_->query("SELECT zaplacono FROM tav_sprzedaz WHERE id = :id", {{"id", transfer}})
            .integer(0, 0);
    };

    ASSERT_TRUE(f->CheckBoxZaplacono->isEnabled());
    EXPECT_FALSE(f->CheckBoxZaplacono->isChecked());
    QTest::mouseClick(f->CheckBoxZaplacono, Qt::LeftButton);
    EXPECT_EQ(stored(), 1);
    EXPECT_TRUE(f->CheckBoxZaplacono->isChecked());

    tab->ZQuery1.next(); // cash: paid on issue, nothing to mark
    EXPECT_TRUE(f->CheckBoxZaplacono->isChecked());
    EXPECT_FALSE(f->CheckBoxZaplacono->isEnabled());

    tab->ZQuery1.first(); // the mark comes back from the database, and goes
    EXPECT_TRUE(f->CheckBoxZaplacono->isChecked());
    QTest::mouseClick(f->CheckBoxZaplacono, Qt::LeftButton);
    EXPECT_EQ(stored(), 0);

    // Deleted on another workstation: said, and the list follows the database.
    QTest::mouseClick(f->CheckBoxZaplacono, Qt::LeftButton);
    EXPECT_EQ(stored(), 1);
    db_->execute("DELETE FROM tav_sprzedaz WHERE id = :id", {{"id", transfer}});
    QTest::mouseClick(f->CheckBoxZaplacono, Qt::LeftButton);
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_EQ(shown_->lastText(), "Tego dokumentu już nie ma: usunięto go na innym stanowisku.");
    EXPECT_EQ(tab->ZQuery1.rowCount(), 1);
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

TEST_F(SalesTabTest, MovesRepaintWhatAFullPaintShows) {
    // A move repaints only what changed: after moves over documents that
    // differ in title length, kind, buyer, payment form and items (and one
    // empty list), the screen holds what painting the whole tab gives.
    tav::settings().PNIP = "6762461659";
    const qint64 hotel = contractor("Hotel Zacisze Sp. z o.o.", "5213017228");
    const qint64 jan = contractor("Jan Kowalski", "0");
    const qint64 a = document(7, "f", {2025, 3, 14}, {2025, 3, 13}, hotel, QDate(2025, 3, 28));
    item(a, 1, "2.5000", "12.40");
    document(123456, "p", {2025, 3, 15}, {2025, 3, 15}, jan);
    const qint64 c = document(8, "r", {2025, 12, 31}, {2026, 1, 1}, hotel);
    item(c, 2, "1.0000", "100.00");
    item(c, 3, "3.0000", "0.10");
    db_->execute("UPDATE tav_sprzedaz SET forma_pl = 3 WHERE nr_dok = 8");
    document(9, "x", {2025, 6, 1}, {2025, 6, 1});

    auto tab = makeTab();
    QApplication::processEvents();
    auto onScreen = [&] {
        QApplication::processEvents();
        return tab->screen()->grabWindow(tab->winId()).toImage();
    };
    auto wholePaint = [&] { return tab->grab().toImage(); };
    const QImage first = onScreen();
    ASSERT_EQ(first, wholePaint()) << "the screen can be read back";
    for (int row : {1, 2, 3, 1, 0, 3, 2}) {
        tab->ZQuery1.moveTo(row);
        const QImage screen = onScreen(); // first: it lets the pending layout run
        EXPECT_EQ(screen, wholePaint()) << "after moving to row " << row;
    }
    db_->execute("DELETE FROM tav_sprzedaz");
    tab->TabSheet1Show();
    const QImage empty = onScreen();
    EXPECT_EQ(empty, wholePaint()) << "empty list";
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
    EXPECT_TRUE(
        tab->form()->DBGrid2->isColumnHidden(tab->form()->DBGrid2->columnOfField("cenabr")));
}

// The document list as first written: joins over DISTINCT derived tables and
// the totals grouped per document, in the order the server returns them. Each
// item's value is rounded to the grosz before it is summed, as on the printed
// document (the unrounded sum could differ from the paper by a grosz).
const char* const kFirstDocumentList =
    "SELECT COALESCE(s.id, 0) AS \"ID\", COALESCE(s.nr_dok, 0) AS \"Numer\", "
    "COALESCE(s.rodz_dok, '') AS \"R.Dok\", "
    "DATE_FORMAT(COALESCE(s.data, '0000-00-00'), '%d.%m.%Y') AS \"Data wyst.\", "
    "DATE_FORMAT(COALESCE(s.data_sprzedazy, '0000-00-00'), '%d.%m.%Y') AS \"Data sprzed.\", "
    "COALESCE(k.nazwa, '') AS \"Klient\", "
    "DATE_FORMAT(COALESCE(s.termin_pl, '0000-00-00'), '%d.%m.%Y') AS \"TerminPl\", "
    "COALESCE(s.termin_pl_liczba, 0) AS \"TerminPlL\", COALESCE(f.nazwa, '') AS \"FormaPl\", "
    "COALESCE(p.suma_wartosci, 0) AS \"Wartosc\", s.nr_kontrahenta "
    "FROM tav_sprzedaz s "
    "LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_kontrahenci) k ON k.id = s.nr_kontrahenta "
    "LEFT JOIN (SELECT id, SUM(ROUND(ilosc * cena, 2)) AS suma_wartosci "
    "FROM tav_sprzedaz_poz GROUP BY id) p "
    "ON p.id = s.id "
    "LEFT JOIN (SELECT DISTINCT symbol, nazwa FROM tav_pl_forma) f ON f.symbol = s.forma_pl";

// Every cell as text, NULL marked, row by row.
// The list's own columns come first; the header's stored columns after them
// are there for writing the header back, compared with the table elsewhere.
constexpr size_t kListColumns = 11;

std::vector<std::string> cells(const tav::db::ResultSet& rs) {
    std::vector<std::string> out;
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        std::string row;
        for (size_t c = 0; c < std::min(rs.columnCount(), kListColumns); ++c)
            row += (rs.isNull(r, c) ? std::string("<NULL>") : std::string(rs.raw(r, c))) + "|";
        out.push_back(row);
    }
    return out;
}

std::vector<std::string> columnNames(const tav::db::ResultSet& rs) {
    std::vector<std::string> out;
    for (const auto& c : rs.columns())
        if (out.size() < kListColumns)
            out.push_back(c.name);
    return out;
}

class DocumentListTest : public SalesTabTest {
protected:
    // Documents that are hard to list: no items, items without quantity or
    // price, a deleted or missing buyer, an unknown or missing payment form,
    // NULL number, kind and due date, dates on month and year boundaries,
    // zero dates, gaps in the ids, and an item of no document.
    void SetUp() override {
        SalesTabTest::SetUp();
        const qint64 buyer = contractor("Łąka Sp. z o.o.", "5213017228");
        const qint64 gone = contractor("Usunięty", "0");
        db_->execute("DELETE FROM tav_kontrahenci WHERE id = :id", {{"id", gone}});
        const QDate boundaries[] = {{2024, 12, 31}, {2025, 1, 1},  {2025, 1, 31},
                                    {2025, 2, 1},   {2025, 2, 28}, {2025, 3, 1}};
        for (int i = 0; i < 24; ++i) {
            const QDate d = boundaries[i % 6];
            const qint64 doc =
                document(i + 1, QString("frpx").mid(i % 4, 1), d, d.addDays(i % 3 - 1),
                         i % 5 == 0 ? QVariant() : QVariant(i % 5 == 1 ? gone : buyer),
                         i % 3 == 0 ? QVariant() : QVariant(d.addDays(14)));
            if (i % 4 != 0)
                item(doc, 1, QString::number(i % 7), "12.34");
            if (i % 4 == 2)
                item(doc, 2, "0.5000", "0.01");
        }
        db_->execute("UPDATE tav_sprzedaz SET forma_pl = 99 WHERE nr_dok % 6 = 1");
        db_->execute("UPDATE tav_sprzedaz SET forma_pl = NULL, termin_pl_liczba = NULL, "
                     "nr_dok = NULL, rodz_dok = NULL WHERE nr_dok % 6 = 2");
        db_->execute("DELETE FROM tav_sprzedaz WHERE nr_dok IN (5, 6, 13)");
        db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, ilosc, cena) "
                     "VALUES (NULL, 1, NULL, 3.00), (999999, 1, 1, 1)");
        db_->execute("UPDATE tav_sprzedaz_poz SET ilosc = NULL WHERE cena = 0.01");
        db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, ilosc, cena) "
                     "SELECT MAX(id), 3, 2, NULL FROM tav_sprzedaz");
        // Zero dates and dates with a zero month or day, which the server
        // keeps when it is asked to.
        db_->execute("UPDATE tav_sprzedaz SET data = '0000-00-00', termin_pl = '2025-00-15' "
                     "WHERE nr_dok = 3");
        db_->execute("UPDATE tav_sprzedaz SET data_sprzedazy = '2025-02-00', "
                     "termin_pl = '0000-00-00' WHERE nr_dok = 4");
    }
};

TEST_F(DocumentListTest, StatementsGiveTheRowsOfTheFirstStatement) {
    const auto first = db_->query(kFirstDocumentList);
    ASSERT_GE(first.rowCount(), 20u);
    const auto whole = db_->query(tav::sales::sql::kDocumentList.toStdString());
    EXPECT_EQ(columnNames(whole), columnNames(first));
    EXPECT_EQ(cells(whole), cells(first));

    // The tail and the rows before it, read and put together as the data set
    // does (their value summed apart), for tails shorter than, as long as and
    // longer than the list.
    const auto n = qint64(first.rowCount());
    for (qint64 rows : {qint64(1), qint64(7), n - 1, n, n + 5}) {
        const auto tail =
            db_->query(tav::sales::sql::kDocumentListTail.toStdString(), {{"rows", rows}});
        EXPECT_EQ(columnNames(tail), columnNames(first));
        auto all = tav::sales::readRowsBefore(*db_, tav::sales::sql::documentListBefore(), {},
                                              tail.integer(0, 0), tail);
        all.appendRows(tail);
        EXPECT_EQ(columnNames(all), columnNames(first));
        EXPECT_EQ(cells(all), cells(first)) << "tail of " << rows;
    }
}

TEST_F(DocumentListTest, RowsBeforeTheTailComeThroughTheListsSessionWhenNoOtherOpens) {
    // A user allowed one session: the background one is refused.
    db_->execute("CREATE USER IF NOT EXISTS 't_sales_one'@'localhost' IDENTIFIED BY 'jedna' "
                 "WITH MAX_USER_CONNECTIONS 1");
    db_->execute("GRANT SELECT ON t_sales_tab.* TO 't_sales_one'@'localhost'");
    auto settings = tav::test::privateServer("t_sales_tab");
    settings.user = "t_sales_one";
    settings.password = "jedna";
    tav::db::Connection only;
    only.open(settings);
    tav::db::DataSet list;
    list.setConnection(&only);
    list.setSql(tav::sales::sql::kDocumentList);
    tav::sales::TailFirstList tailFirst(list, tav::sales::sql::kDocumentListTail,
                                        tav::sales::sql::documentListBefore());
    tailFirst.open(3);
    ASSERT_TRUE(tailFirst.loading());
    for (int i = 0; i < 1000 && tailFirst.loading(); ++i)
        QTest::qWait(5);
    ASSERT_FALSE(tailFirst.loading());
    EXPECT_EQ(cells(list.result()), cells(db_->query(kFirstDocumentList)));
}

TEST_F(DocumentListTest, DocumentsFarApartInIdComeCompleteAndInOrder) {
    // Ids a million apart after the small ones: how densely the keys lie
    // must not decide which documents are read, nor in what order.
    db_->execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, forma_pl) "
                 "SELECT seq * 1000003, 200 + seq, 'f', '2025-04-30', '2025-05-01', 1 "
                 "FROM seq_1_to_300");
    db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, ilosc, cena) "
                 "SELECT seq * 1000003, 1, seq, 1.50 FROM seq_1_to_300 WHERE seq % 3 = 0");
    auto tab = makeTab();
    ASSERT_TRUE(tab->documentList().loading());
    tab->ZQuery1.last();
    const qint64 current = tab->ZQuery1.fieldByName("ID").AsInteger();
    for (int i = 0; i < 1000 && tab->documentList().loading(); ++i)
        QTest::qWait(5);
    ASSERT_FALSE(tab->documentList().loading());
    const auto expected = db_->query(kFirstDocumentList);
    ASSERT_GT(expected.rowCount(), 300u);
    EXPECT_EQ(cells(tab->ZQuery1.result()), cells(expected));
    EXPECT_EQ(tab->ZQuery1.fieldByName("ID").AsInteger(), current);
    EXPECT_EQ(tab->ZQuery1.row(), tab->ZQuery1.rowCount() - 1);
}

TEST_F(DocumentListTest, ShownTabHoldsTheRowsOfTheFirstStatement) {
    // More documents than the first screen reads, so the rest comes later.
    db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, forma_pl) "
                 "SELECT 100 + seq, 'p', '2025-04-30', '2025-05-01', 1 FROM seq_1_to_150");
    auto tab = makeTab();
    // Shown again, the list is read into the memory of the one shown before.
    for (int show = 0; show < 2; ++show) {
        tab->TabSheet1Show();
        EXPECT_TRUE(tab->documentList().loading());
        tab->documentList().finish();
        EXPECT_EQ(cells(tab->ZQuery1.result()), cells(db_->query(kFirstDocumentList)));
        EXPECT_EQ(tab->ZQuery1.row(), tab->ZQuery1.rowCount() - 1);
    }
}

// Showing the tab with many documents: the last ones are there at once, the
// rest arrives while the user works.
class LoadingTest : public SalesTabTest {
protected:
    void SetUp() override {
        SalesTabTest::SetUp();
        db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, "
                     "termin_pl_liczba, forma_pl) "
                     "SELECT seq, 'f', '2025-03-01', '2025-03-01', 7, 2 FROM seq_1_to_260");
        tab_ = makeTab();
        // The layout settles before the user sees the tab; here no event loop
        // has run yet, and the rows must not move for a late layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        tab_->TabSheet1Show();
        ASSERT_TRUE(tab_->documentList().loading());
        ASSERT_LT(tab_->ZQuery1.rowCount(), 260);
        grid()->setFocus();
    }
    tav::ui::DBGrid* grid() { return tab_->form()->DBGrid1; }
    QString title() { return tab_->form()->GroupBox5->title(); }
    void waitForTheRest() {
        for (int i = 0; i < 500 && tab_->documentList().loading(); ++i)
            QTest::qWait(5);
        ASSERT_FALSE(tab_->documentList().loading());
    }
    std::unique_ptr<SalesTab> tab_;
};

TEST_F(LoadingTest, MovesAndEditsWorkWhileTheRestArrives) {
    EXPECT_EQ(title(), "Faktura 260/2025/F");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(title(), "Faktura 257/2025/F");
    EXPECT_TRUE(tab_->documentList().loading());

    // A header edit begun before the rest arrives is still there after it.
    int fills = 0;
    QObject::connect(&tab_->ZQuery1, &tav::db::DataSet::dataChange, tab_.get(), [&] { ++fills; });
    tab_->editPattern().setEditMode(true);
    tab_->form()->Edit2->setText("30");
    flags_.FModified = true;
    waitForTheRest();
    EXPECT_EQ(fills, 0);
    EXPECT_TRUE(tab_->editPattern().editMode());
    EXPECT_EQ(tab_->form()->Edit2->text(), "30");
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 260);
    EXPECT_EQ(tab_->ZQuery1.row(), 256);
    EXPECT_EQ(grid()->currentIndex().row(), 256);
    EXPECT_EQ(title(), "Faktura 257/2025/F");

    tab_->Button3Click();
    EXPECT_EQ(db_->query("SELECT termin_pl_liczba FROM tav_sprzedaz WHERE nr_dok = 257").text(0, 0),
              "30");
    EXPECT_EQ(title(), "Faktura 257/2025/F");
}

TEST_F(LoadingTest, ASaveReadsTheLastDocumentsAtOnceAndTheRestInTheBackground) {
    // A recent document: the save's refresh does not wait for the whole list.
    tab_->editPattern().setEditMode(true);
    tab_->form()->Edit2->setText("30");
    tab_->Button3Click();
    EXPECT_TRUE(tab_->documentList().loading());
    EXPECT_LT(tab_->ZQuery1.rowCount(), 260);
    EXPECT_EQ(title(), "Faktura 260/2025/F");
    EXPECT_EQ(tab_->ZQuery1.fieldByName("TerminPlL").AsString(), "30");
    waitForTheRest();
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 260);
    EXPECT_EQ(title(), "Faktura 260/2025/F");

    // One from before the last ones: the cursor comes back to it.
    tab_->ZQuery1.moveTo(0);
    tab_->editPattern().setEditMode(true);
    tab_->form()->Edit2->setText("21");
    tab_->Button3Click();
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 260);
    EXPECT_EQ(tab_->ZQuery1.row(), 0);
    EXPECT_EQ(title(), "Faktura 1/2025/F");
    EXPECT_EQ(tab_->ZQuery1.fieldByName("TerminPlL").AsString(), "21");
}

TEST_F(LoadingTest, GoingAboveTheRowsReadWaitsForTheRest) {
    // Up from the first row read, Ctrl+Home, PageUp and the scroll bar at
    // its top: each lands where it would with the whole list.
    const int tail = tab_->ZQuery1.rowCount();
    tab_->ZQuery1.moveTo(0);
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_FALSE(tab_->documentList().loading());
    EXPECT_EQ(tab_->ZQuery1.row(), 260 - tail - 1);
    EXPECT_EQ(title(), QString("Faktura %1/2025/F").arg(260 - tail));

    tab_->TabSheet1Show();
    QTest::keyClick(grid(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(tab_->ZQuery1.row(), 0);
    EXPECT_EQ(title(), "Faktura 1/2025/F");

    tab_->TabSheet1Show();
    QTest::keyClick(grid(), Qt::Key_PageUp);
    EXPECT_FALSE(tab_->documentList().loading());
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 260);

    tab_->TabSheet1Show();
    ASSERT_TRUE(tab_->documentList().loading());
    grid()->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_FALSE(tab_->documentList().loading());
    EXPECT_EQ(tab_->ZQuery1.row(), 259);
}

TEST_F(LoadingTest, TheRowsOnScreenStayWhenTheRestArrives) {
    QTest::keyClick(grid(), Qt::Key_Up);
    const QString top = grid()->model()->data(grid()->indexAt({5, 5})).toString();
    const int y = grid()->visualRect(grid()->currentIndex()).top();
    waitForTheRest();
    QApplication::processEvents();
    EXPECT_EQ(grid()->model()->data(grid()->indexAt({5, 5})).toString(), top);
    EXPECT_EQ(grid()->visualRect(grid()->currentIndex()).top(), y) << "not even a pixel";
    EXPECT_EQ(title(), "Faktura 259/2025/F");
}

TEST_F(LoadingTest, ClosingWhileTheRestIsReadReturnsAtOnce) {
    // Another workstation holds the tables: the reading waits on the server.
    tav::db::Connection other;
    other.open(tav::test::privateServer("t_sales_tab"));
    other.execute("LOCK TABLES tav_sprzedaz WRITE, tav_sprzedaz_poz WRITE");
    QTest::qWait(100);
    ASSERT_TRUE(tab_->documentList().loading());
    QElapsedTimer closing;
    closing.start();
    tab_->ZQuery1.close();
    EXPECT_LT(closing.elapsed(), 50);
    EXPECT_FALSE(tab_->documentList().loading());
    other.execute("UNLOCK TABLES");
    // Nothing arrives late into the closed list, and the list shows again.
    QTest::qWait(100);
    EXPECT_FALSE(tab_->ZQuery1.active());
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 0);
    tab_->TabSheet1Show();
    waitForTheRest();
    EXPECT_EQ(tab_->ZQuery1.rowCount(), 260);

    // The tab itself goes as promptly while its list is being read.
    tab_->TabSheet1Show();
    other.execute("LOCK TABLES tav_sprzedaz WRITE, tav_sprzedaz_poz WRITE");
    QTest::qWait(100);
    ASSERT_TRUE(tab_->documentList().loading());
    closing.restart();
    tab_.reset();
    EXPECT_LT(closing.elapsed(), 50);
    other.execute("UNLOCK TABLES");
}

TEST(DocumentNumber, PrefixAndNumberFollowTheKindLetter) {
    struct Case {
        const char* kind;
        const char* prefix;
        const char* number;
    } cases[] = {{"f", "Faktura ", "7/2025/F"},
                 {"r", "Rachunek ", "7/2025/R"},
                 {"p", "Paragon ", "7/2025/P"},
                 {"F", "", "7/2025/"},
                 {"", "", "7/2025/"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tav::sales::titlePrefix(c.kind), c.prefix) << c.kind;
        EXPECT_EQ(tav::sales::displayedNumber(7, {2025, 12, 31}, c.kind), c.number) << c.kind;
    }
}

TEST(DocumentNumber, KindLetterAndImmediatePaymentFromTheListTexts) {
    // A kind the list does not know gives no letter: saving the header of a
    // document of unknown kind keeps it unknown instead of making it a
    // "Rachunek" nobody chose.
    struct Kind {
        const char* name;
        const char* letter;
    } kinds[] = {{"Faktura", "f"}, {"Rachunek", "r"}, {"Paragon", "p"}, {"", ""}, {"faktura", ""}};
    for (const auto& k : kinds)
        EXPECT_EQ(tav::sales::literaRodzaju(QString::fromUtf8(k.name)), k.letter) << k.name;

    struct Form {
        const char* name;
        bool immediate;
    } forms[] = {{"Gotówka", true},           {"Karta", true},    {"Przelew", false},
                 {"Płatności online", false}, {"gotówka", false}, {"", false}};
    for (const auto& f : forms)
        EXPECT_EQ(tav::sales::bezOdroczenia(QString::fromUtf8(f.name)), f.immediate) << f.name;
}

} // namespace
