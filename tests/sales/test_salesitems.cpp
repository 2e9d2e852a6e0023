// Items of a sales document on the sales tab and the stock they move: the
// item picker, editing in the item grid, deleting, all against the private
// database and driven through the shown windows.
#include "salestabfixture.h"
#include "tform7.h"
#include "ui_tform7.h"

#include <QMenu>
#include <QTimer>

#include <functional>

namespace salestest {
namespace {

using tav::Answer;
using tav::Form7;
using tav::TForm7;
using Kind = RecordingMessageService::Shown::Kind;

// Stock rows; ORDER BY nazwa puts them in this order in the picker.
constexpr qint64 kKosiarka = 1; // good, nothing in stock
// These ids must match the rows SetUp inserts, where wyroznik is 'u' for this service and 't' for
// the goods.
constexpr qint64 kKoszenie = 2; // service
constexpr qint64 kLopata = 3;   // good
constexpr qint64 kNawoz = 4;    // good, no unit

class SalesItemsTest : public SalesTabFixture {
protected:
    // Derived fixtures inherit this and open the same database name for their own suites.
    static void SetUpTestSuite() { openDatabase("t_sales_items"); }

    void SetUp() override {
        SalesTabFixture::SetUp();
        // The rows cover the cases the tests need: a good with no stock, a service, a good with
        // enough stock and a good whose unit is NULL. The lower-case "kosiarka" checks that
        // sorting ignores letter case.
        db_->execute(
            "INSERT INTO tav_magazyn (id, nazwa, ean, wyroznik, jm, ilosc, cena, vat) VALUES "
            "(1, 'kosiarka spalinowa', '5900000000011', 't', 20, 0, 1299.00, 23), "
            "(2, 'Koszenie trawnika', '', 'u', 22, 0, 80.00, 8), "
            "(3, 'Łopata', NULL, 't', 20, 10, 49.99, 23), "
            "(4, 'Nawóz', NULL, 't', NULL, 5, 12.50, 8)");
        const QDate d(2025, 3, 10);
        // Row 0 of the document list, current when the tab is shown.
        empty_ = document(1, "f", d);
        filled_ = document(2, "p", d);
        // The three items appear in the grid as rows 0, 1 and 2 in this order, and the tests
        // address them by those numbers. Their total is 99,98 + 160,00 + 37,50 = 297,48.
        item(filled_, kLopata, "Łopata", "2", "49.99");
        item(filled_, kKoszenie, "Koszenie trawnika", "2", "80.00");
        item(filled_, kNawoz, "Nawóz", "3", "12.50");
    }

    // Writes the item row directly, so the stock stays as inserted: Łopata still has 10 although 2
    // are sold. Quantity and price are passed as text to keep their exact decimals.
    static void item(qint64 doc, qint64 stock, const QString& name, const QString& qty,
                     const QString& price) {
        db_->execute(
            "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
            "VALUES (:id, :t, :n, :q, 20, 23, :c)",
            {{"id", doc}, {"t", stock}, {"n", name}, {"q", qty}, {"c", price}});
    }
    // The text has the column's four decimals, so 10 reads as "10.0000" with a point, unlike the
    // comma shown in the grids.
    static QString stock(qint64 id) {
        return stored("tav_magazyn", "ilosc", "id = " + std::to_string(id));
    }
    static qint64 itemCount(qint64 doc) {
        return db_->query("SELECT COUNT(*) FROM tav_sprzedaz_poz WHERE id = :id", {{"id", doc}})
            .integer(0, 0);
    }
    // Looks an item up by document and stock item together, since the id column holds the
    // document's id and is shared by its items.
    static QString itemValue(qint64 doc, qint64 stockId, const char* column) {
        return stored("tav_sprzedaz_poz", column,
                      "id = " + std::to_string(doc) +
                          " AND id_towaru = " + std::to_string(stockId));
    }

    // Runs the pop-up menu's "Dodaj" with the picker driven by steps; the
    // picker is closed in any case so a failed step cannot hang the test.
    void pick(const std::function<void(TForm7&)>& steps) {
        bool ran = false;
        // The picker blocks the menu action, so the steps are queued first and run in the picker's
        // event loop.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(Form7, nullptr);
            // The steps are expected to close the picker themselves, with Button1 to accept or
            // Button2 to leave.
            steps(*Form7);
            ran = true;
        });
        tav::test::ModalGuard guard;
        tab->popupMenu1()->actions().at(0)->trigger();
        // An ASSERT inside the lambda does not stop the test, so this catches a picker that never
        // opened.
        ASSERT_TRUE(ran);
        EXPECT_EQ(Form7, nullptr);
    }
    // Skips the heading rows and gives -1 when the name is not listed, which tick() turns into a
    // failure.
    static int pickerRow(TForm7& f, const QString& name) {
        auto* grid = f.form()->KGrid1;
        for (int row = grid->fixedRows(); row < grid->rowCount(); ++row)
            if (grid->cell(row, TForm7::Name) == name)
                return row;
        return -1;
    }
    static void tick(TForm7& f, const QString& name) {
        auto* grid = f.form()->KGrid1;
        const int row = pickerRow(f, name);
        ASSERT_GE(row, 0) << name.toStdString();
        // A click on a row scrolled out of view would miss it, so the row is brought into the
        // viewport first.
        grid->ensureRowVisible(row);
        // Each click toggles the tick, so a second call for the same name removes it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->cellRect(row, TForm7::Tick).center());
    }

    // Types text into the cell of the current item row, as the user does.
    void typeIntoItem(int row, const char* field, const QString& text) {
        auto* grid = ui().DBGrid2;
        grid->setFocus();
        clickRow(grid, row, grid->columnOfField(field));
        // The first key opens the cell editor, which takes the others.
        QTest::keyClicks(grid, text.left(1));
        // Without an open editor the remaining keys would go to the grid and act as navigation or
        // search.
        ASSERT_TRUE(grid->isEditing());
        // The editor now has the focus, not the grid, so the rest of the text is sent there.
        QTest::keyClicks(QApplication::focusWidget(), text.mid(1));
    }
    void pressEnter() {
        // During editing the focus is in the cell editor; sending Return to the grid would not
        // finish the edit.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Return);
    }

    // Issued on the same day as filled_ but created first, which gives it row 0 and filled_ row 1.
    qint64 empty_ = 0;
    qint64 filled_ = 0;
};

// ---------------------------------------------------------------- adding

TEST_F(SalesItemsTest, TickedRowsBecomeItemsAndOnlyGoodsLeaveTheStock) {
    showTab();
    ASSERT_EQ(currentDocument(), empty_);
    pick([this](TForm7& f) {
        EXPECT_EQ(f.windowTitle(), "Dodawanie pozycji do faktury");
        auto* grid = f.form()->KGrid1;
        // One heading row and the four stock rows.
        ASSERT_EQ(grid->rowCount(), 5);
        EXPECT_EQ(grid->cell(0, TForm7::Quantity), "Ilość w magazynie");
        EXPECT_EQ(grid->cell(1, TForm7::Name), "kosiarka spalinowa");
        // The picker shows quantities with four decimals and prices with two, both with a decimal
        // comma.
        EXPECT_EQ(grid->cell(1, TForm7::Quantity), "0,0000");
        EXPECT_EQ(grid->cell(1, TForm7::Price), "1299,00");
        tick(f, "kosiarka spalinowa");
        tick(f, "Koszenie trawnika");
        tick(f, "Nawóz");
        tick(f, "Łopata");
        tick(f, "Łopata"); // ticked twice is not ticked
        EXPECT_EQ(grid->cell(pickerRow(f, "Łopata"), TForm7::Tick), "0");
        // Queued before Button1, because the stock question comes up while the ticked rows are
        // being saved.
        shown->setNextAnswer(Answer::Yes);
        f.form()->Button1->click();
    });
    // Only the good with nothing in stock asks; the service never does.
    ASSERT_EQ(count(Kind::Question), 1u);
    EXPECT_EQ(shown->shown()[0].text, "Na stanie jest 0 szt. Sprzedać 1 mimo to?");

    // Three of the four names were left ticked, and each becomes one item with quantity 1.
    EXPECT_EQ(itemCount(empty_), 3);
    EXPECT_EQ(itemValue(empty_, kKosiarka, "ilosc"), "1.0000");
    EXPECT_EQ(itemValue(empty_, kKosiarka, "cena"), "1299.00");
    EXPECT_EQ(itemValue(empty_, kKosiarka, "vat"), "23");
    EXPECT_EQ(itemValue(empty_, kKosiarka, "jm"), "20");
    EXPECT_EQ(itemValue(empty_, kKosiarka, "nazwa_tow"), "kosiarka spalinowa");
    // A missing unit has to stay NULL and not become 0.
    EXPECT_TRUE(db_->query("SELECT jm FROM tav_sprzedaz_poz WHERE id_towaru = 4 AND id = :d",
                           {{"d", empty_}})
                    .isNull(0, 0));
    // Stock may go below zero; services are not counted.
    EXPECT_EQ(stock(kKosiarka), "-1.0000");
    EXPECT_EQ(stock(kNawoz), "4.0000");
    EXPECT_EQ(stock(kKoszenie), "0.0000");
    EXPECT_EQ(stock(kLopata), "10.0000");
    // The tab tells the outside that stock changed, so a stock view elsewhere can read it again.
    EXPECT_GE(stockReloads, 1);

    // Both lists show the new state, still on the same document.
    EXPECT_EQ(currentDocument(), empty_);
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 3);
    // 1299,00 + 80,00 + 12,50.
    EXPECT_EQ(ui().Edit1->text(), "1391,50");
}

TEST_F(SalesItemsTest, TickingAnItemTheDocumentHasRaisesItsQuantity) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    ASSERT_EQ(currentDocument(), filled_);
    pick([](TForm7& f) {
        tick(f, "Nawóz");
        f.form()->Button1->click();
    });
    // No second row is made for the same stock item: Nawóz goes from 3 to 4 in its own row and one
    // piece leaves the stock, 5 to 4.
    EXPECT_EQ(itemCount(filled_), 3);
    EXPECT_EQ(itemValue(filled_, kNawoz, "ilosc"), "4.0000");
    EXPECT_EQ(stock(kNawoz), "4.0000");
}

TEST_F(SalesItemsTest, ExitAddsNothing) {
    showTab();
    pick([](TForm7& f) {
        // The menu entry depends on the newStockItem callback, which this test leaves unset.
        EXPECT_FALSE(f.popupMenu1()->actions().at(0)->isEnabled())
            << "no new stock item dialog given";
        tick(f, "Łopata");
        // Leaving with a row ticked must drop the tick without writing an item or moving stock.
        f.form()->Button2->click();
    });
    EXPECT_EQ(itemCount(empty_), 0);
    EXPECT_EQ(stock(kLopata), "10.0000");
}

TEST_F(SalesItemsTest, PickerSearchMovesToTheFirstNameInAnyLetterCase) {
    showTab();
    pick([](TForm7& f) {
        auto* grid = f.form()->KGrid1;
        // The cases build on each other: "xyz" matches nothing, so the selection stays on the
        // "Łopata" found just before. "koSZ" has to pass over the earlier "kosiarka", and the
        // blanks round "naw" are ignored.
        struct Case {
            const char* typed;
            const char* expected;
        } cases[] = {{"KOS", "kosiarka spalinowa"},
                     {"koSZ", "Koszenie trawnika"},
                     {"łop", "Łopata"},
                     {"xyz", "Łopata"},
                     {"  naw ", "Nawóz"}};
        for (const auto& c : cases) {
            f.form()->Edit1->setText(QString::fromUtf8(c.typed));
            EXPECT_EQ(grid->cell(grid->currentRow(), TForm7::Name), QString::fromUtf8(c.expected))
                << c.typed;
        }
        EXPECT_EQ(grid->rowCount(), 5) << "the search does not filter";
        f.form()->Button2->click();
    });
}

TEST_F(SalesItemsTest, NewStockItemFromThePickerRebuildsTheListWithoutTicks) {
    showTab();
    // The callback stands for the dialog that creates a stock item; it must get the picker as its
    // owner and adds a row that the picker has not read yet.
    tab->newStockItem = [](QWidget* owner) {
        EXPECT_EQ(owner, Form7);
        db_->execute("INSERT INTO tav_magazyn (id, nazwa, wyroznik, ilosc, cena, vat) "
                     "VALUES (5, 'Grabie', 't', 3, 25.00, 23)");
    };
    pick([](TForm7& f) {
        tick(f, "Łopata");
        f.form()->Edit1->setText("Ł");
        // The entry is enabled now that the callback is set, and the list is read again when it
        // returns.
        f.popupMenu1()->actions().at(0)->trigger();
        auto* grid = f.form()->KGrid1;
        // The heading, the four former rows and "Grabie", which sorts before "kosiarka" and so
        // takes row 1.
        EXPECT_EQ(grid->rowCount(), 6);
        EXPECT_EQ(grid->cell(1, TForm7::Name), "Grabie");
        // Rows shift when the list is rebuilt, so no tick may carry over to whatever now stands in
        // its place.
        for (int row = 1; row < grid->rowCount(); ++row)
            EXPECT_EQ(grid->cell(row, TForm7::Tick), "0");
        EXPECT_TRUE(f.form()->Edit1->text().isEmpty());
        // Accepting with nothing ticked adds nothing, which also shows that the earlier tick on
        // Łopata is really gone.
        f.form()->Button1->click();
    });
    EXPECT_EQ(itemCount(empty_), 0);
}

// ---------------------------------------------------------------- editing

struct EditCase {
    const char* name;
    qint64 stockId;
    const char* field;
    // Typed as the user would, with a decimal comma; the expected stored values use a point.
    const char* typed;
    const char* storedQuantity;
    const char* storedPrice;
    // Expected stock after the edit, counted from the 10 pieces that the test gives each stock
    // row.
    const char* stockAfter;
};

void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the fixture of the item tests once for each EditCase.
class ItemEditTest : public SalesItemsTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ItemEditTest, EnterWritesTheItemAndMovesGoodsByTheDifference) {
    const EditCase c = GetParam();
    // A common starting stock makes each expectation 10 minus the change in quantity, and for a
    // service simply 10.
    db_->execute("UPDATE tav_magazyn SET ilosc = 10");
    showTab();
    clickRow(ui().DBGrid1, 1);
    ASSERT_EQ(currentDocument(), filled_);
    int row = -1;
    // The row is looked up by stock item, so the cases do not depend on the order of the items.
    for (int r = 0; r < tab->ZQuery2.rowCount(); ++r)
        if (tab->ZQuery2.result().integer(size_t(r), "id_towaru") == c.stockId)
            row = r;
    ASSERT_GE(row, 0);

    typeIntoItem(row, c.field, QString::fromUtf8(c.typed));
    pressEnter();

    // Checked first, so that a refused edit shows its message.
    EXPECT_EQ(count(Kind::Error), 0u) << shown->lastText().toStdString();
    EXPECT_EQ(itemValue(filled_, c.stockId, "ilosc"), c.storedQuantity);
    EXPECT_EQ(itemValue(filled_, c.stockId, "cena"), c.storedPrice);
    EXPECT_EQ(stock(c.stockId), c.stockAfter);
    EXPECT_EQ(itemCount(filled_), 3);
    // Both lists stay where they were.
    EXPECT_EQ(currentDocument(), filled_);
    // Writing an item reloads the lists, and the reload has to return to the edited row instead of
    // the first.
    EXPECT_EQ(tab->ZQuery2.row(), row);
    EXPECT_FALSE(ui().DBGrid2->isEditing());
}

// Going from 3 to 1,5 gives half of it back: 10 - (1,5 - 3) = 11,5. Going from 2 to 5 takes three:
// 10 - 3 = 7. A changed price or name moves no stock.
INSTANTIATE_TEST_SUITE_P(
    Quantities, ItemEditTest,
    ::testing::Values(
        EditCase{"goods_two_to_five", kLopata, "ilosc", "5", "5.0000", "49.99", "7.0000"},
        EditCase{"goods_to_fractional", kNawoz, "ilosc", "1,5", "1.5000", "12.50", "11.5000"},
        EditCase{"price_only", kLopata, "cena", "45,5", "2.0000", "45.50", "10.0000"},
        EditCase{"name_only", kNawoz, "nazwa", "Nawoz jesienny", "3.0000", "12.50", "10.0000"},
        // Nothing to change is not a row gone elsewhere.
        EditCase{"same_quantity", kLopata, "ilosc", "2", "2.0000", "49.99", "10.0000"},
        EditCase{"service_never_counted", kKoszenie, "ilosc", "5", "5.0000", "80.00", "10.0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SalesItemsTest, EnterRecomputesTheTotalAndKeepsBothRows) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    ASSERT_EQ(ui().Edit1->text(), "297,48"); // 2 * 49.99 + 2 * 80 + 3 * 12.50
    typeIntoItem(0, "ilosc", "5");
    pressEnter();
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "5.0000");
    // 5 * 49,99 + 160,00 + 37,50.
    EXPECT_EQ(ui().Edit1->text(), "447,45");
    // The edit recomputes a total that the document list also depends on, so its row must survive
    // the reload as well.
    EXPECT_EQ(tab->ZQuery1.row(), 1);
    EXPECT_EQ(tab->ZQuery2.row(), 0);
    EXPECT_EQ(ui().DBGrid1->currentIndex().row(), 1);

    // Back down: the stock returns by the same amount.
    typeIntoItem(0, "ilosc", "2");
    pressEnter();
    // Raising 2 to 5 took three pieces and lowering it to 2 returned three, so the stock is back
    // at 10.
    EXPECT_EQ(stock(kLopata), "10.0000");
    EXPECT_EQ(ui().Edit1->text(), "297,48");
}

TEST_F(SalesItemsTest, AnEditLeftWithoutEnterIsWrittenWhenTheDocumentChanges) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    // The editor is left open without Return, so it is the move to another document that has to
    // write the value.
    typeIntoItem(0, "ilosc", "4");
    clickRow(ui().DBGrid1, 0);
    EXPECT_EQ(currentDocument(), empty_);
    // The edit must land on the document being left, not on the one just selected: 4 is stored and
    // two pieces leave the stock, 10 to 8.
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "4.0000");
    EXPECT_EQ(stock(kLopata), "8.0000");
}

TEST_F(SalesItemsTest, AnItemChangedOrDeletedElsewhereIsReportedShownAsStoredAndMovesNoStock) {
    db_->execute("UPDATE tav_magazyn SET ilosc = 10");
    showTab();
    clickRow(ui().DBGrid1, 1);
    // Another workstation changes one quantity and deletes another item
    // after this one read them.
    auto other = otherWorkstation();
    // This tab still holds quantity 2 for the row, so its own edit starts from a value that is no
    // longer stored.
    other->execute("UPDATE tav_sprzedaz_poz SET ilosc = 7 WHERE id = :id AND id_towaru = :t",
                   {{"id", filled_}, {"t", kLopata}});
    other->execute("DELETE FROM tav_sprzedaz_poz WHERE id = :id AND id_towaru = :t",
                   {{"id", filled_}, {"t", kNawoz}});

    typeIntoItem(0, "ilosc", "5");
    pressEnter();
    EXPECT_EQ(count(Kind::Error), 1u);
    EXPECT_TRUE(toldRowGone()) << shown->lastText().toStdString();
    // Lets queued events run, so that a refresh put off until after the edit is finished before
    // the lists are checked.
    QApplication::processEvents();
    // The other desk's 7 is kept; writing 5 over it would also have moved stock by a difference
    // counted from the outdated 2.
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "7.0000");
    EXPECT_EQ(stock(kLopata), "10.0000");
    // The lists show what is stored: the other quantity, the deleted item gone.
    EXPECT_EQ(currentDocument(), filled_);
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 2);
    // Column 1 of the item grid is the quantity, shown with a comma.
    EXPECT_EQ(ui().DBGrid2->model()->data(ui().DBGrid2->model()->index(0, 1)).toString(), "7,0000");
    EXPECT_EQ(ui().Edit1->text(), "509,93"); // 7 * 49.99 + 2 * 80
    EXPECT_FALSE(ui().DBGrid2->isEditing());

    // Deleting an item that is gone gives nothing back to stock.
    other->execute("DELETE FROM tav_sprzedaz_poz WHERE id = :id AND id_towaru = :t",
                   {{"id", filled_}, {"t", kLopata}});
    // The grid still shows Łopata, although the other connection has just deleted it.
    clickRow(ui().DBGrid2, 0);
    shown->setNextAnswer(Answer::Yes);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(count(Kind::Error), 2u);
    EXPECT_TRUE(toldRowGone()) << shown->lastText().toStdString();
    // Giving the shown quantity back would raise the stock for goods that the other deletion has
    // dealt with.
    EXPECT_EQ(stock(kLopata), "10.0000");
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 1);
    // Just the service is left: 2 * 80,00.
    EXPECT_EQ(ui().Edit1->text(), "160,00");
}

TEST_F(SalesItemsTest, AnEditTheServerRefusesIsReportedAndDropped) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    // No Return here either; the write starts with the click on another document while the stock
    // row is locked.
    typeIntoItem(0, "ilosc", "3");
    auto other = otherWorkstation();
    // Another desk holds the stock row past the wait this session allows.
    other->execute("START TRANSACTION");
    // FOR UPDATE holds the row until this connection ends its transaction, so the tab's stock
    // update has to wait.
    other->query("SELECT * FROM tav_magazyn WHERE id = :id FOR UPDATE", {{"id", kLopata}});
    // InnoDB waits much longer by default; one second makes the server refuse the update without
    // slowing the test.
    db_->execute("SET SESSION innodb_lock_wait_timeout = 1");
    clickRow(ui().DBGrid1, 0);
    // The connection is shared with the tests that follow, so the normal wait is restored.
    db_->execute("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    other->execute("ROLLBACK");
    EXPECT_EQ(count(Kind::Error), 1u);
    // Item and stock change together or not at all: the refused stock update must leave the
    // quantity at 2 as well.
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "2.0000");
    EXPECT_EQ(stock(kLopata), "10.0000");
    // The view followed the move anyway, and the lists keep following.
    EXPECT_EQ(currentDocument(), empty_);
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 0);
    // Coming back shows the stored 2 and no second error, so the refused text was dropped and not
    // tried again.
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 3);
    EXPECT_EQ(ui().DBGrid2->model()->data(ui().DBGrid2->model()->index(0, 1)).toString(), "2,0000");
    EXPECT_EQ(count(Kind::Error), 1u);
}

TEST_F(SalesItemsTest, AQuantityBeyondTheStockOfAGoodIsSoldOnlyAfterTak) {
    db_->execute("UPDATE tav_magazyn SET ilosc = 22 WHERE id = :id", {{"id", kLopata}});
    showTab();
    clickRow(ui().DBGrid1, 1);
    // From 2 to 1000 takes 998 more pieces, which is above the 22 in stock, so the question has to
    // come.
    typeIntoItem(0, "ilosc", "1000");
    shown->setNextAnswer(Answer::No);
    pressEnter();
    ASSERT_EQ(count(Kind::Question), 1u);
    // 2 already sold: 998 more than the 22 left.
    EXPECT_EQ(shown->lastText(), "Na stanie jest 22 szt. Sprzedać 1000 mimo to?");
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "2.0000");
    EXPECT_EQ(stock(kLopata), "22.0000");
    // After "Nie" the grid goes back to the stored quantity instead of keeping the refused 1000.
    EXPECT_EQ(ui().DBGrid2->model()->data(ui().DBGrid2->model()->index(0, 1)).toString(), "2,0000");

    typeIntoItem(0, "ilosc", "1000");
    shown->setNextAnswer(Answer::Yes);
    pressEnter();
    EXPECT_EQ(count(Kind::Question), 2u);
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "1000.0000");
    // 22 - 998 = -976: after "Tak" the stock may go below zero.
    EXPECT_EQ(stock(kLopata), "-976.0000");

    // Exactly what is left asks nothing; a service never asks.
    typeIntoItem(2, "ilosc", "8"); // Nawóz: 3 sold, 5 left
    pressEnter();
    typeIntoItem(1, "ilosc", "50"); // Koszenie, nothing "in stock"
    pressEnter();
    EXPECT_EQ(count(Kind::Question), 2u);
    EXPECT_EQ(itemValue(filled_, kNawoz, "ilosc"), "8.0000");
    // The edit from 3 to 8 needs exactly the 5 pieces left, and reaching zero is still within the
    // stock.
    EXPECT_EQ(stock(kNawoz), "0.0000");
    EXPECT_EQ(itemValue(filled_, kKoszenie, "ilosc"), "50.0000");
}

TEST_F(SalesItemsTest, NoRowIsEverAddedInTheItemGrid) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    auto* grid = ui().DBGrid2;
    clickRow(grid, 2);
    // Row 2 is the last one; going further down must not open a new blank row as a data grid may
    // do.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(tab->ZQuery2.row(), 2);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // The dataset refuses too, so no other path can add a row to the item list.
    EXPECT_FALSE(tab->ZQuery2.append());
    EXPECT_EQ(tab->ZQuery2.rowCount(), 3);
    EXPECT_EQ(itemCount(filled_), 3);
}

// ---------------------------------------------------------------- deleting

TEST_F(SalesItemsTest, DeletingGivesTheQuantityBackToGoods) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    clickRow(ui().DBGrid2, 2); // Nawóz, 3
    shown->setNextAnswer(Answer::Yes);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(shown->shown().back().text, "Czy na pewno chcesz usunąć rekord?");
    EXPECT_EQ(itemCount(filled_), 2);
    // 5 in stock plus the 3 of the deleted item.
    EXPECT_EQ(stock(kNawoz), "8.0000");
    EXPECT_EQ(ui().DBGrid2->model()->rowCount(), 2);
    // 99,98 + 160,00 are left once the 37,50 of Nawóz is gone.
    EXPECT_EQ(ui().Edit1->text(), "259,98");
    EXPECT_EQ(currentDocument(), filled_);
    EXPECT_GE(stockReloads, 1);

    // A service goes without touching any stock.
    clickRow(ui().DBGrid2, 1);
    shown->setNextAnswer(Answer::Yes);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(itemCount(filled_), 1);
    // The deleted service had quantity 2, but its stock column stays at 0.
    EXPECT_EQ(stock(kKoszenie), "0.0000");
}

TEST_F(SalesItemsTest, NoDeletesNothingAndAnEmptyListHasNothingToDelete) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    // No item is clicked first: the list starts on its first row, so the question is asked and
    // "Nie" has something to keep.
    shown->setNextAnswer(Answer::No);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(itemCount(filled_), 3);
    EXPECT_EQ(stock(kLopata), "10.0000");

    clickRow(ui().DBGrid1, 0);
    // The earlier question is still in the record, so the test compares with this number to see
    // that the empty list asks nothing.
    const size_t questions = count(Kind::Question);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(shown->lastText(), "Brak zaznaczonego rekordu.");
    EXPECT_EQ(count(Kind::Question), questions);
}

TEST_F(SalesItemsTest, OfTwoRowsOfOneStockItemOnlyTheChosenOneGoes) {
    // Older documents may hold one stock item twice.
    item(filled_, kLopata, "Łopata", "1", "49.99");
    showTab();
    clickRow(ui().DBGrid1, 1);
    ASSERT_EQ(tab->ZQuery2.rowCount(), 4);
    // Both rows share document and stock item, so the deletion must tell them apart by more than
    // those two ids.
    clickRow(ui().DBGrid2, 0); // Łopata, 2
    shown->setNextAnswer(Answer::Yes);
    tab->popupMenu1()->actions().at(1)->trigger();
    EXPECT_EQ(itemCount(filled_), 3);
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "1.0000");
    // Only the chosen row's 2 pieces come back, 10 to 12; the remaining row keeps its 1.
    EXPECT_EQ(stock(kLopata), "12.0000");
}

// ---------------------------------------------------------------- keyboard

TEST_F(SalesItemsTest, InsertPicksWithTheKeyboardAlone) {
    showTab();
    clickRow(ui().DBGrid1, 0);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(Form7, nullptr);
        TForm7& f = *Form7;
        auto* grid = f.form()->KGrid1;
        // Keyboard focus needs an active window; without this focusWidget() would not report the
        // grid.
        QApplication::setActiveWindow(&f);
        f.form()->Edit1->setFocus();
        QTest::keyClicks(f.form()->Edit1, "na");
        // Down in the search field hands the focus to the grid and keeps the row that was found,
        // so Space ticks Nawóz itself.
        QTest::keyClick(f.form()->Edit1, Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), grid);
        ASSERT_EQ(grid->cell(grid->currentRow(), TForm7::Name), QString::fromUtf8("Nawóz"));
        QTest::keyClick(grid, Qt::Key_Space);
        EXPECT_EQ(grid->cell(grid->currentRow(), TForm7::Tick), "1");
        // One row up is Łopata; its two presses of Space cancel out, so just Nawóz is added.
        QTest::keyClick(grid, Qt::Key_Up);
        QTest::keyClick(grid, Qt::Key_Space);
        QTest::keyClick(grid, Qt::Key_Space); // ticked and unticked again
        EXPECT_EQ(grid->cell(grid->currentRow(), TForm7::Tick), "0");
        // Stock and price stay in view without scrolling sideways.
        EXPECT_LE(grid->cellRect(1, TForm7::Price).right(), grid->viewport()->width());
        // Return in the grid accepts the picker in place of Button1.
        QTest::keyClick(grid, Qt::Key_Return);
        ran = true;
    });
    tav::test::ModalGuard guard;
    auto* items = ui().DBGrid2;
    items->setFocus();
    // Insert in the item grid opens the picker and does not return until the queued steps have
    // closed it.
    QTest::keyClick(items, Qt::Key_Insert);
    ASSERT_TRUE(ran);
    EXPECT_EQ(Form7, nullptr);
    EXPECT_EQ(itemCount(empty_), 1);
    EXPECT_EQ(itemValue(empty_, kNawoz, "ilosc"), "1.0000");
    EXPECT_EQ(stock(kNawoz), "4.0000");
}

TEST_F(SalesItemsTest, DeleteKeyAsksAndRemovesButNotInsideACellEditor) {
    showTab();
    clickRow(ui().DBGrid1, 1);
    clickRow(ui().DBGrid2, 2); // Nawóz
    auto* grid = ui().DBGrid2;

    typeIntoItem(2, "ilosc", "4");
    // Inside the editor Delete belongs to the text, so it must not reach the item deletion.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_EQ(count(Kind::Question), 0u);
    EXPECT_EQ(itemCount(filled_), 3);
    // Drops the typed 4 and closes the editor, so the item keeps its stored 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_FALSE(grid->isEditing());

    // The focus has to be on the grid itself for Delete to mean the item.
    grid->setFocus();
    shown->setNextAnswer(Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(shown->shown().back().text, "Czy na pewno chcesz usunąć rekord?");
    EXPECT_EQ(itemCount(filled_), 2);
    // The stored 3 pieces go back, 5 to 8; the abandoned 4 plays no part.
    EXPECT_EQ(stock(kNawoz), "8.0000");
}

// ---------------------------------------------------------------- limits

// The first quarter of 2025 has a limit of 10 813,50 (3 604,50 a month) and
// 10 800,00 sold when the test starts; 13,50 are left.
class SalesLimitTest : public SalesItemsTest {
protected:
    // Must match the id of the row inserted in SetUp.
    static constexpr qint64 kGrabie = 5; // good, 20,00

    void SetUp() override {
        SalesItemsTest::SetUp();
        db_->execute("INSERT INTO tav_magazyn (id, nazwa, wyroznik, jm, ilosc, cena, vat) "
                     "VALUES (5, 'Grabie', 't', 20, 5, 20.00, 23)");
        db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`) VALUES "
                     "(2025, 3604.50, 3604.50, 3604.50, 3604.50, 3604.50, 3604.50)");
        // February's 10 502,52 and the 297,48 of filled_ in March make up the 10 800,00, so
        // changing the base items also changes the amount left.
        item(document(3, "f", QDate(2025, 2, 3)), kLopata, "Kosiarka", "1", "10502.52");
        // A sale in the second quarter, which does not count towards the first until its sale date
        // is moved.
        april_ = document(4, "f", QDate(2025, 4, 10));
        item(april_, kGrabie, "Grabie", "1", "20.00");
        // Comes after the inserts, so the tab reads the limits and all four documents.
        showTab();
        clickRow(ui().DBGrid1, 1);
        ASSERT_EQ(currentDocument(), filled_);
    }
    // The warning asked, or "" when none was.
    QString warning() {
        // Matches the caption as well as the kind, because the stock question is recorded in the
        // same list. It returns the first match, so a test must clear the record before looking
        // for a new warning.
        for (const auto& s : shown->shown())
            if (s.kind == Kind::Question && s.caption == "Limit sprzedaży")
                return s.text;
        return {};
    }
    void pickAndSave(const QString& name, Answer answer) {
        pick([&](TForm7& f) {
            tick(f, name);
            // The answer is queued even when no question follows; a test that expects none has to
            // clear it, or it would answer a later question.
            shown->setNextAnswer(answer);
            click(f.form()->Button1);
            if (f.isVisible()) // "Nie" keeps the picker open: leave it
                click(f.form()->Button2);
        });
    }

    qint64 april_ = 0;
};

TEST_F(SalesLimitTest, AddingAnItemOverTheQuarterAsksFirst) {
    pickAndSave("Grabie", Answer::No);
    const QString text = warning();
    EXPECT_TRUE(text.contains("I kwartał 2025 (styczeń, luty, marzec)")) << text.toStdString();
    // 20,00 against the 13,50 left is 6,50 too much. The thousands are separated by a non-breaking
    // space, so an ordinary blank would not match.
    EXPECT_TRUE(
        text.contains("limit 10\u00a0813,50 zł, pozostało 13,50 zł, przekroczenie o 6,50 zł"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("7 dni")) << text.toStdString();
    // March is over its own limit already; only the quarter is crossed now.
    EXPECT_FALSE(text.contains("marzec 2025:")) << text.toStdString();
    EXPECT_EQ(itemCount(filled_), 3);
    EXPECT_EQ(stock(kGrabie), "5.0000");

    // Forgets the first warning, so the next check proves that the second attempt asks again.
    shown->clear();
    pickAndSave("Grabie", Answer::Yes);
    EXPECT_FALSE(warning().isEmpty());
    EXPECT_EQ(itemValue(filled_, kGrabie, "ilosc"), "1.0000");
    // After "Tak" the item is added and moves stock like any other, 5 to 4.
    EXPECT_EQ(stock(kGrabie), "4.0000");
}

TEST_F(SalesLimitTest, AnItemThatStaysUnderAsksNothing) {
    pickAndSave("Nawóz", Answer::No); // 12,50 of the 13,50 left
    EXPECT_EQ(warning(), "");
    // Added without a question, although "Nie" was queued: 3 plus 1.
    EXPECT_EQ(itemValue(filled_, kNawoz, "ilosc"), "4.0000");
    // 1,00 is left; a month already over is not crossed again, and neither
    // is a quarter once over.
    shown->clear(); // the answer nobody asked for
    pickAndSave("Grabie", Answer::Yes);
    // The 12,50 of Nawóz left 1,00, so 20,00 goes over by 19,00.
    EXPECT_TRUE(warning().contains("pozostało 1,00 zł, przekroczenie o 19,00 zł"));
    EXPECT_EQ(stock(kGrabie), "4.0000");
    shown->clear();
    // The quarter is already over by 19,00, so a further 12,50 does not cross it and is added
    // despite the queued "Nie".
    pickAndSave("Nawóz", Answer::No);
    EXPECT_EQ(warning(), "");
    EXPECT_EQ(itemValue(filled_, kNawoz, "ilosc"), "5.0000");
}

TEST_F(SalesLimitTest, EditingAnItemOverTheQuarterAsksFirstAndNieKeepsIt) {
    typeIntoItem(0, "ilosc", "3"); // Łopata 2 → 3: 49,99 more
    pressEnter();
    // Only the increase counts, not the whole row: 49,99 - 13,50 = 36,49.
    EXPECT_TRUE(warning().contains("przekroczenie o 36,49 zł")) << warning().toStdString();
    EXPECT_EQ(itemValue(filled_, kLopata, "ilosc"), "2.0000");
    EXPECT_EQ(stock(kLopata), "10.0000");
    // The dataset must go back to the stored quantity too, or the total and the next edit would
    // start from the refused 3.
    EXPECT_EQ(tab->ZQuery2.fieldByName("ilosc").AsString(), "2.0000");
    EXPECT_EQ(ui().Edit1->text(), "297,48");
}

TEST_F(SalesLimitTest, MovingTheSaleDateIntoAFullQuarterAsksFirst) {
    // Row 3 is the April document, the last of the four created.
    clickRow(ui().DBGrid1, 3);
    ASSERT_EQ(currentDocument(), april_);
    click(ui().ECSwitch1);
    QLineEdit* sold = ui().DateEdit2->lineEdit();
    click(sold);
    sold->selectAll();
    QTest::keyClicks(sold, "20.03.2025");
    click(ui().Edit1);
    // The limit is checked when the header is saved, since it is the sale date that decides the
    // quarter.
    click(ui().Button3);
    EXPECT_TRUE(warning().contains("I kwartał 2025")) << warning().toStdString();
    // The move brings the document's 20,00 into the first quarter, where 13,50 is left.
    EXPECT_TRUE(warning().contains("przekroczenie o 6,50 zł")) << warning().toStdString();
    EXPECT_EQ(stored("tav_sprzedaz", "data_sprzedazy", "id = " + std::to_string(april_)),
              "2025-04-10");
    EXPECT_TRUE(ui().ECSwitch1->isChecked()); // back in the header, as typed

    // Within its own quarter the date moves without a question.
    shown->clear();
    // The refused save left the header open, so the date can be typed again without using the
    // switch.
    sold->selectAll();
    // April and June share a quarter, so the move adds nothing to its sum.
    QTest::keyClicks(sold, "30.06.2025");
    click(ui().Edit1);
    click(ui().Button3);
    EXPECT_EQ(warning(), "");
    EXPECT_EQ(stored("tav_sprzedaz", "data_sprzedazy", "id = " + std::to_string(april_)),
              "2025-06-30");
}

} // namespace
} // namespace salestest
