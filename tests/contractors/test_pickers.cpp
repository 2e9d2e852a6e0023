// The two "Zmiana kontrahenta" dialogs driven through their real widgets:
// mouse presses on the tick boxes, typed search text, "Zapisz" and "Anuluj",
// and what the grid paints.
#include "contractorpicker.h"
#include "tform10.h"
#include "tform8.h"
#include "ui_contractorpicker.h"

#include "guiapp.h"
#include "kgrid.h"
#include "testdb.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

using tav::ContractorPicker;
using tav::RecordingMessageService;
using tav::TForm10;
using tav::TForm8;
using tav::db::Connection;
using tav::ui::KGrid;

namespace {

// The ids of the four contractors, the document and the cost repeat the literals in the INSERT
// statements of SetUp, so both places must change together.
constexpr qint64 kHotel = 1;
constexpr qint64 kLodzkie = 2;   // name in capitals with Polish letters, no NIP
constexpr qint64 kKwiaty = 3;    // name in capitals, plain letters
constexpr qint64 kBar = 4;       // no address or postal code
constexpr qint64 kDocument = 10; // bought by the hotel
constexpr qint64 kCost = 20;     // supplied by the bar

// The connection is shared by the whole suite, while the table rows, the message recorder and the
// dialog are new for each test. A test first calls open(), then acts through the helpers, and
// finally reads the tables to see what was saved. The helpers that reach the grid dereference
// dialog, so none of them may run before open().
class PickerTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is made, so guiApp() is called ahead
    // of the rest.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_contractor_pickers"));
    }
    // Closes the connection here rather than during the destruction of statics after main().
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        // Rows that refer to contractors are deleted before the contractors, an order that would
        // also hold under foreign keys.
        for (const char* t : {"tav_sprzedaz", "tav_koszty", "tav_kontrahenci"})
            db_->execute(std::string("DELETE FROM ") + t);
        // Each value stands in one column only, so a search hit shows which column was looked at.
        // "Wieliczka" is only a town, "32-020" only a postal code, and the short name "Bary" is
        // not part of "Bar Mleczny".
        db_->execute(
            "INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP, skrot) VALUES "
            "(1, 'Hotel Zacisze Sp. z o.o.', 'ul. Słoneczna 3', '32-020', 'Wieliczka', "
            "'6830757876', 'Zacisze'), "
            "(2, 'ŁÓDZKIE OGRODY S.A.', 'ul. Polna 1', '90-001', 'Łódź', NULL, 'Ogrody'), "
            "(3, 'KWIACIARNIA KOWALSKA', 'Rynek 5', '31-500', 'Kraków', '5512345678', 'Kwiaty'), "
            "(4, 'Bar Mleczny', NULL, NULL, 'Tarnów', '1234567890', 'Bary')");
        // Document 11 has the same buyer as document 10. An update that chose its rows by buyer
        // instead of by document id would change both and be noticed.
        db_->execute(
            "INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, nr_kontrahenta) "
            "VALUES (10, 1, 'f', '2025-03-01', '2025-03-01', 1), "
            "(11, 2, 'f', '2025-03-02', '2025-03-02', 1)");
        // Cost 21 shares its supplier with cost 20 for the same reason.
        db_->execute(
            "INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta) "
            "VALUES (20, '2025-03-01', 'FV 7', 'Mleko', 12.50, 4), "
            "(21, '2025-03-02', 'FV 8', 'Ser', 20.00, 4)");
    }

    // The default connection is evaluated at each call, so it is the one made in SetUpTestSuite. A
    // failed ASSERT leaves only this function, and the calling test runs on.
    template <class Dialog> void open(qint64 key, Connection& connection = *db_) {
        dialog = std::make_unique<Dialog>(nullptr, connection, key);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    KGrid& grid() { return *dialog->form()->KGrid1; }
    // Finds the row by the text of the id column instead of assuming an order of the rows. Row 0
    // is the header and is skipped; an unknown id records a failure and gives -1.
    int rowOf(qint64 id) {
        for (int r = 1; r < grid().rowCount(); ++r)
            if (grid().cell(r, ContractorPicker::ColId) == QString::number(id))
                return r;
        ADD_FAILURE() << "no row for contractor " << id;
        return -1;
    }
    // The click goes to the viewport because the cell rectangle is used in its coordinates. The
    // check on an empty rectangle keeps a cell that cannot be seen from being clicked at a
    // meaningless point.
    void press(int row, int col, Qt::MouseButton button = Qt::LeftButton) {
        const QRect r = grid().cellRect(row, col);
        ASSERT_FALSE(r.isEmpty()) << "cell " << row << "," << col << " is not visible";
        QTest::mouseClick(grid().viewport(), button, {}, r.center());
    }
    // A second call for the same contractor takes the tick away again, which some tests use on
    // purpose.
    void tick(qint64 id) { press(rowOf(id), ContractorPicker::ColTick); }
    // Reads the cell text, "1" for ticked, without regard to row height, so a ticked row that the
    // search has hidden is still reported. It returns a set so that a second tick left behind
    // would show up.
    std::set<qint64> ticked() {
        std::set<qint64> ids;
        for (int r = 1; r < grid().rowCount(); ++r)
            if (grid().cell(r, ContractorPicker::ColTick) == "1")
                ids.insert(grid().cell(r, ContractorPicker::ColId).toLongLong());
        return ids;
    }
    // The search hides a row by giving it height 0, so the height alone tells what is shown. A row
    // that is merely scrolled out of view still counts.
    std::set<qint64> shown() {
        std::set<qint64> ids;
        for (int r = 1; r < grid().rowCount(); ++r)
            if (grid().rowHeight(r) > 0)
                ids.insert(grid().cell(r, ContractorPicker::ColId).toLongLong());
        return ids;
    }
    // Callers read the rows right after this returns, so the filter has to run within setText(),
    // without Enter, a button or a delay.
    void search(const QString& text) {
        // Typed text may hold Polish letters, which QTest cannot type.
        dialog->form()->Edit1->setText(text);
    }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Reads through the suite's own connection and not the dialog's, so it still works when a test
    // has closed the one given to the dialog.
    qint64 buyerOf(qint64 document) {
        return db_
            ->query("SELECT nr_kontrahenta FROM tav_sprzedaz WHERE id = :id", {{"id", document}})
            .integer(0, 0);
    }
    qint64 supplierOf(qint64 cost) {
        return db_->query("SELECT id_kontrahenta FROM tav_koszty WHERE id = :id", {{"id", cost}})
            .integer(0, 0);
    }

    static std::unique_ptr<Connection> db_;
    tav::test::RecordedMessages messages;
    // Declared last and therefore destroyed first, while the message recorder still exists.
    std::unique_ptr<ContractorPicker> dialog;
};
std::unique_ptr<Connection> PickerTest::db_;

TEST_F(PickerTest, ListsEveryContractorUntickedInTheDesignedColumns) {
    open<TForm8>(kDocument);
    EXPECT_EQ(dialog->objectName(), "TForm8");
    EXPECT_EQ(dialog->windowTitle(), "Zmiana kontrahenta");
    EXPECT_EQ(dialog->size(), QSize(1177, 427));

    ASSERT_EQ(grid().columnCount(), 12);
    // The header and four contractors make five rows.
    ASSERT_EQ(grid().rowCount(), 5);
    EXPECT_EQ(grid().fixedRows(), 1);
    const QString titles[] = {"", "Nazwa", "NIP", "Adres", "Kod", "Miasto", "Skrót"};
    // Columns 7 to 11 have width 0: they carry data such as the id in column 7 without being seen.
    const int widths[] = {33, 535, 90, 200, 60, 80, 120, 0, 0, 0, 0, 0};
    for (int c = 0; c < 12; ++c) {
        EXPECT_EQ(grid().columnWidth(c), widths[c]) << "column " << c;
        // There are titles only for the seven visible columns, so the index must not go further.
        if (c < 7) {
            EXPECT_EQ(grid().cell(0, c), titles[c]) << "column " << c;
        }
    }

    const int lodz = rowOf(kLodzkie);
    EXPECT_EQ(grid().cell(lodz, 1), "ŁÓDZKIE OGRODY S.A.");
    EXPECT_EQ(grid().cell(lodz, 2), ""); // NULL NIP
    EXPECT_EQ(grid().cell(lodz, 3), "ul. Polna 1");
    EXPECT_EQ(grid().cell(lodz, 4), "90-001");
    EXPECT_EQ(grid().cell(lodz, 5), "Łódź");
    EXPECT_EQ(grid().cell(lodz, 6), "Ogrody");
    EXPECT_EQ(grid().cell(lodz, 7), "2");
    EXPECT_TRUE(ticked().empty());
    for (int r = 1; r < grid().rowCount(); ++r)
        EXPECT_EQ(grid().cell(r, 0), "0");
    // Nothing was searched yet: the grid's own row height.
    EXPECT_EQ(grid().rowHeight(lodz), grid().defaultRowHeight());
}

// The first tick goes to the hotel, the next moves it to the florist, and a repeated press on the
// same box leaves nothing ticked.
TEST_F(PickerTest, TicksWorkLikeRadioButtonsAndOnlyInTheTickColumn) {
    open<TForm8>(kDocument);
    tick(kHotel);
    EXPECT_EQ(ticked(), std::set<qint64>{kHotel});
    tick(kKwiaty);
    EXPECT_EQ(ticked(), std::set<qint64>{kKwiaty});
    tick(kKwiaty);
    EXPECT_TRUE(ticked().empty());

    tick(kBar);
    press(0, 0);             // header
    // Besides not ticking anything, this press makes the hotel's row current. The Space key below
    // acts on that row, which is why the tick then moves from the bar to the hotel.
    press(rowOf(kHotel), 1); // name column
    press(rowOf(kHotel), 0, Qt::RightButton);
    EXPECT_EQ(ticked(), std::set<qint64>{kBar});

    // Space ticks the current row the same way.
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_EQ(ticked(), std::set<qint64>{kHotel});
}

TEST_F(PickerTest, SaveGivesTheDocumentTheTickedBuyerAndCloses) {
    open<TForm8>(kDocument);
    tick(kKwiaty);
    click(dialog->form()->Button1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(buyerOf(kDocument), kKwiaty);
    // The neighbouring document and the cost must keep their contractors.
    EXPECT_EQ(buyerOf(11), kHotel);
    EXPECT_EQ(supplierOf(kCost), kBar);
    EXPECT_TRUE(messages->shown().empty());
}

// Two presses leave no tick, though the florist's row was the last one pressed. The unchanged
// buyer shows that the current row does not stand in for a missing tick.
TEST_F(PickerTest, SaveWithoutATickClosesAndChangesNothing) {
    open<TForm8>(kDocument);
    tick(kKwiaty);
    tick(kKwiaty);
    click(dialog->form()->Button1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(buyerOf(kDocument), kHotel);
    EXPECT_TRUE(messages->shown().empty());
}

TEST_F(PickerTest, CancelClosesWithoutChange) {
    open<TForm8>(kDocument);
    // Without a tick there would be nothing for "Anuluj" to discard, and the test would pass for
    // the wrong reason.
    tick(kKwiaty);
    click(dialog->form()->Button2);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(buyerOf(kDocument), kHotel);
}

// Three contractors compete here: the hotel is the present buyer, the ticked row is contractor 2,
// and the florist is both current and the only row shown. Only the ticked one may end up in the
// document.
TEST_F(PickerTest, TheTickedRowDecidesEvenWhenHiddenOrAnotherRowIsCurrent) {
    open<TForm8>(kDocument);
    tick(kLodzkie);
    press(rowOf(kKwiaty), 1);
    EXPECT_EQ(grid().currentRow(), rowOf(kKwiaty));
    search("kwiaciarnia");
    EXPECT_EQ(shown(), std::set<qint64>{kKwiaty});
    click(dialog->form()->Button1);
    EXPECT_EQ(buyerOf(kDocument), kLodzkie);
}

TEST_F(PickerTest, SearchLooksAtNameNipAndAddressIgnoringCase) {
    open<TForm8>(kDocument);
    const std::set<qint64> all{kHotel, kLodzkie, kKwiaty, kBar};
    struct Case {
        QString text;
        std::set<qint64> found;
    } cases[] = {
        {"kwiaciarnia", {kKwiaty}}, // capitals found by lower case
        {"łódzkie", {kLodzkie}},    // also where the letters are Polish
        {"Ogrody s.a.", {kLodzkie}},
        {"683075", {kHotel}},      // NIP
        {"słoneczna", {kHotel}},   // address
        {"  rynek 5 ", {kKwiaty}}, // blanks around the text do not count
        {"32-020", {}},            // postal code is not searched
        {"wieliczka", {}},         // nor the town
        {"bary", {}},              // nor the short name
        {"", all},
    };
    // The cases run on one dialog, so each search must also bring back rows hidden by the one
    // before. After "kwiaciarnia" only row 3 is left, and "łódzkie" has to show row 2 again.
    for (const Case& c : cases) {
        search(c.text);
        EXPECT_EQ(shown(), c.found) << c.text.toStdString();
        // Once a search has run, shown rows are 24 pixels high, even after the text is emptied;
        // before the first search they have the grid's default height.
        for (int r = 1; r < grid().rowCount(); ++r)
            EXPECT_TRUE(grid().rowHeight(r) == 0 || grid().rowHeight(r) == 24);
    }
}

TEST_F(PickerTest, TicksSurviveTheSearch) {
    open<TForm8>(kDocument);
    tick(kHotel);
    // This text matches no contractor, so the ticked row is hidden too before it comes back.
    search("zzz");
    EXPECT_TRUE(shown().empty());
    search("");
    EXPECT_EQ(ticked(), std::set<qint64>{kHotel});
}

TEST_F(PickerTest, CostPickerSetsTheSupplierOfThatCostOnly) {
    open<TForm10>(kCost);
    EXPECT_EQ(dialog->objectName(), "TForm10");
    EXPECT_EQ(dialog->windowTitle(), "Zmiana kontrahenta");
    tick(kLodzkie);
    click(dialog->form()->Button1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(supplierOf(kCost), kLodzkie);
    // Cost 21 had the same supplier, and the sales document belongs to a different table; both
    // must stay as they were.
    EXPECT_EQ(supplierOf(21), kBar);
    EXPECT_EQ(buyerOf(kDocument), kHotel);
}

TEST_F(PickerTest, EmptyContractorTableGivesTheHeaderOnly) {
    // Done before open(), since the dialog is to find the table empty. SetUp fills it again for
    // the next test.
    db_->execute("DELETE FROM tav_kontrahenci");
    open<TForm10>(kCost);
    EXPECT_EQ(grid().rowCount(), 1);
    // With no contractor there is no current row either, and a press on the header must not create
    // a tick.
    EXPECT_EQ(grid().currentRow(), -1);
    press(0, 0);
    click(dialog->form()->Button1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(supplierOf(kCost), kBar);
}

TEST_F(PickerTest, FailedUpdateIsShownAndTheDialogStaysOpen) {
    Connection other;
    other.open(tav::test::privateServer("t_contractor_pickers"));
    open<TForm8>(kDocument, other);
    tick(kKwiaty);
    // Closed only after the rows are loaded and one is ticked, so that it is the saving that fails
    // and not the filling of the grid.
    other.close();
    click(dialog->form()->Button1);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->shown().front().kind, RecordingMessageService::Shown::Error);
    EXPECT_EQ(buyerOf(kDocument), kHotel);
}

// ---------------------------------------------------------------- painting

class PickerPaintTest : public PickerTest {
protected:
    // The picture is taken once, after the presses. Anything a test presses later would not appear
    // in it.
    void SetUp() override {
        PickerTest::SetUp();
        open<TForm8>(kDocument);
        tick(kHotel);
        // The current row is painted in the selection colours; keep it away
        // from the rows looked at.
        press(rowOf(kBar), 1);
        // Grabbing the viewport makes cell rectangles usable as picture coordinates, as long as
        // one logical pixel is one device pixel.
        image = grid().viewport()->grab().toImage();
    }

    QColor at(QPoint p) const { return image.pixelColor(p); }
    // Leftmost and rightmost column with dark (text) pixels inside r.
    std::pair<int, int> inkSpan(const QRect& r) const {
        // These start values are returned unchanged when no dark pixel is found, so a first value
        // of INT_MAX means a blank area.
        int left = INT_MAX, right = INT_MIN;
        // QRect's right() and bottom() are the last pixels inside, so the strict comparisons leave
        // out the last column and row. The grey lines (0x80) give exactly 128 and therefore do not
        // count as ink, while the black outline of a box does.
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return {left, right};
    }

    QImage image;
};

TEST_F(PickerPaintTest, HeaderIsNavyAndEveryCellHasGreyLinesRightAndBelow) {
    const QRect h = grid().cellRect(0, 3);
    EXPECT_EQ(at({h.right() - 3, h.bottom() - 2}), QColor(0x00, 0x00, 0x80));
    const QRect c = grid().cellRect(rowOf(kKwiaty), 1);
    EXPECT_EQ(at({c.right(), c.center().y()}), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(at({c.center().x(), c.bottom()}), QColor(0x80, 0x80, 0x80));
    // The spacing strip left of the line takes the window colour.
    EXPECT_EQ(at({c.right() - 2, c.center().y()}), grid().palette().color(QPalette::Window));
}

TEST_F(PickerPaintTest, TickedBoxHoldsATickAndAnUntickedOneIsBlank) {
    const QRect on = grid().tickBoxRect(rowOf(kHotel));
    const QRect off = grid().tickBoxRect(rowOf(kKwiaty));
    ASSERT_EQ(on.size(), off.size());
    EXPECT_EQ(on.width(), on.height());
    // Outline black, inside white; ink inside only when ticked.
    EXPECT_EQ(at({off.left(), off.center().y()}), QColor(Qt::black));
    // One pixel is cut from each side to leave out the black outline, which would otherwise count
    // as ink.
    const QRect inside = off.adjusted(1, 1, -1, -1);
    EXPECT_EQ(inkSpan(inside).first, INT_MAX);
    // Moving the same inner area to the other box is right only because both boxes were found to
    // be equal in size.
    EXPECT_NE(inkSpan(inside.translated(on.topLeft() - off.topLeft())).first, INT_MAX);
}

TEST_F(PickerPaintTest, AddressAndPostalCodeAreRightAlignedOtherColumnsLeft) {
    // This row has text in all the columns examined and is neither ticked nor current, so
    // selection colours do not disturb the search for ink.
    const int row = rowOf(kKwiaty);
    for (int col : {3, 4}) {
        const QRect r = grid().cellRect(row, col);
        const auto [left, right] = inkSpan(r.adjusted(0, 0, -7, -1));
        // For a cell 200 pixels wide this gives left + 190, so the last ink must lie between left
        // + 187 and left + 190. The area searched reaches left + 191, so text running one pixel
        // too far is still seen.
        const int textEnd = r.left() + r.width() - 6 - 4; // first pixel past the text
        EXPECT_LE(right, textEnd) << "column " << col;
        EXPECT_GE(right, textEnd - 3) << "column " << col;
        EXPECT_GT(left, r.left() + 8) << "column " << col;
    }
    for (int col : {1, 2, 5, 6}) {
        const QRect r = grid().cellRect(row, col);
        const auto [left, right] = inkSpan(r.adjusted(0, 0, -7, -1));
        // The small range leaves room for the blank that a letter may have on its left side.
        EXPECT_GE(left, r.left() + 4) << "column " << col;
        EXPECT_LE(left, r.left() + 6) << "column " << col;
    }
}

} // namespace
