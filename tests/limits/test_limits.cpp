// The dialog that adds a limit year, typed into as the user types (keys,
// Tab between fields, clicks), and the yearly total the limit grid keeps.
#include "limitgrid.h"
#include "tlimitadd.h"
#include "ui_tlimitadd.h"

#include "dataset.h"
#include "dbgrid.h"
#include "guiapp.h"
#include "testdb.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// googletest finds this by the namespace of the argument's type. QString is in the global
// namespace, so the function must stay outside the unnamed one below; moved there, it would not be
// found and failures would print the string as raw data.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::RecordingMessageService;
using tav::TLimitAdd;
using tav::db::Connection;
using tav::db::DataSet;

namespace {

// Shares one connection across the suite but puts the table back to the same two years before each
// test. A test calls open() itself, so it can prepare other rows first. messages is declared
// before dialog and is therefore still there while the dialog is being destroyed.
class LimitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_limits"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        // The twelve months of 2025 add up to 850 and those of 2024 to 1200, so the stored totals
        // start out right. Tests that change a month count on from these sums.
        db_->execute("DELETE FROM tav_limit");
        db_->execute(
            "INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, "
            "`10`, `11`, `12`, limit_rok) VALUES "
            "(2024, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1200), "
            "(2025, 10, 20, 100, 40, 50, 60, 70, 80, 90, 100, 110, 120, 850)");
    }

    // Focus and Tab work only in an active window, hence the wait. A failed ASSERT leaves this
    // helper but not the test that called it. Calling open() again replaces the former dialog.
    void open() {
        dialog = std::make_unique<TLimitAdd>(nullptr, *db_);
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    Ui::TLimitAdd& ui() { return *dialog->form(); }
    // Takes 1 to 12. The list counts from 0, so month(1) is entry 0; a 0 would wrap round to a
    // huge index.
    QLineEdit* month(int m) { return dialog->monthEdits()[size_t(m - 1)]; }
    // Replaces the field's text by typing, as the user does after selecting it all.
    void typeInto(QLineEdit* edit, const QString& text) {
        // An empty text sends no keys, so the old content would just stay selected. A test that
        // needs an empty field has to clear it as well.
        edit->setFocus(Qt::MouseFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Sends the key to whichever widget has the focus, so the field to be left must hold it.
    // Leaving the field is what triggers the checks and sums.
    void leaveWithTab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }
    int years() { return int(db_->query("SELECT COUNT(*) FROM tav_limit").integer(0, 0)); }

    static std::unique_ptr<Connection> db_;
    tav::test::RecordedMessages messages;
    std::unique_ptr<TLimitAdd> dialog;
};
std::unique_ptr<Connection> LimitsTest::db_;

TEST_F(LimitsTest, ProposesTheYearAfterTheLastWithZeroAmounts) {
    open();
    EXPECT_EQ(dialog->windowTitle(), "Dodaj stawki limitu na nowy rok");
    // Wider than the months alone: the quarters stand beside them.
    EXPECT_EQ(dialog->size(), QSize(470, 602));
    // The table holds 2025: the current year is missing from it.
    EXPECT_EQ(ui().Edit13->text(), QString::number(std::max(2026, QDate::currentDate().year())));
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(month(m)->text(), "0,00") << m;
    EXPECT_EQ(ui().Edit14->text(), "0,00");
    EXPECT_TRUE(ui().Edit14->isReadOnly());
}

TEST_F(LimitsTest, ProposesTheCurrentYearUntilItHasLimitsThenTheYearAfterTheLast) {
    const int now = QDate::currentDate().year();
    struct Case {
        std::vector<int> stored;
        int proposed;
    };
    // The rule behind the rows: the current year if it has no limits, otherwise the highest stored
    // year plus one. Gaps are not filled: in 2026, with 2026 and 2028 stored, the proposal is 2029
    // and not 2027.
    const std::vector<Case> cases = {
        {{}, now},                 // a new installation: not the year 1
        {{now - 3, now - 2}, now}, // years missed since
        {{now - 1, now}, now + 1}, // this year done: the next one
        {{now, now + 2}, now + 3},
    };
    for (const Case& c : cases) {
        db_->execute("DELETE FROM tav_limit");
        for (int year : c.stored)
            db_->execute("INSERT INTO tav_limit (rok, limit_rok) VALUES (:rok, 0)",
                         {{"rok", year}});
        // Opened after the rows are in place, because the proposal is made from what the table
        // holds when the dialog is created.
        open();
        EXPECT_EQ(ui().Edit13->text(), QString::number(c.proposed)) << c.stored.size();
    }
}

// A row gives the text, the place of the caret and one key. The caret matters: the same digit is
// refused behind the comma once two decimals are there, but accepted in front of it.
TEST_F(LimitsTest, MonthFieldsTakeDigitsAndOneCommaWithTwoDecimals) {
    open();
    struct Case {
        QString before;
        int caret;
        Qt::Key key;
        QString after;
    } cases[] = {
        {"", 0, Qt::Key_5, "5"},
        {"12", 2, Qt::Key_A, "12"},
        {"12", 2, Qt::Key_Minus, "12"},
        {"12", 2, Qt::Key_Period, "12"},
        {"12", 2, Qt::Key_Space, "12"},
        {"12", 2, Qt::Key_Comma, "12,"},
        {"12,5", 4, Qt::Key_Comma, "12,5"},
        {"12,5", 4, Qt::Key_1, "12,51"},
        {"12,51", 5, Qt::Key_7, "12,51"},  // third decimal at the end
        {"12,51", 3, Qt::Key_7, "12,51"},  // nor right behind the comma
        {"12,51", 0, Qt::Key_9, "912,51"}, // whole part still grows
        {"12,51", 5, Qt::Key_Backspace, "12,5"},
    };
    QLineEdit* edit = month(4);
    edit->setFocus();
    for (const Case& c : cases) {
        // setText() does not pass through the key filter, so it can set up any starting text. The
        // caret has to be placed after it, since setText() moves it to the end.
        edit->setText(c.before);
        edit->setCursorPosition(c.caret);
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(edit->text(), c.after) << c.before.toStdString() << " + key " << c.key;
    }
    // A selection is replaced by what is typed, so "0,00" selected takes a digit.
    edit->setText("0,00");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_7);
    EXPECT_EQ(edit->text(), "7");

    QChar polish(u'ł');
    // Calls the key handler directly. It takes the character by reference and refuses it by
    // setting it to null, so the test passes a variable and looks at it afterwards.
    dialog->OnlyDoubleKeyPress(edit, polish);
    EXPECT_TRUE(polish.isNull());
    QChar arabicDigit(u'٣'); // a digit, but not one a number is written with here
    dialog->OnlyDoubleKeyPress(edit, arabicDigit);
    EXPECT_TRUE(arabicDigit.isNull());
}

// Leaving January copies its text as typed to the other months, "1500" and not "1500,00". The sum
// is formatted: 12 times 1500 gives "18000,00".
TEST_F(LimitsTest, LeavingJanuaryFillsTheYearAndSumsIt) {
    open();
    typeInto(month(1), "1500");
    leaveWithTab();
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(month(m)->text(), "1500") << m;
    EXPECT_EQ(ui().Edit14->text(), "18000,00");
    EXPECT_TRUE(month(2)->hasFocus());
    EXPECT_TRUE(messages->shown().empty());
}

// Eleven months of 100 and one of 250,50 make 1350,50. April keeping 100 shows that March is not
// copied on as January is.
TEST_F(LimitsTest, LeavingAnotherMonthOnlyRecomputesTheSum) {
    open();
    typeInto(month(1), "100");
    leaveWithTab();
    typeInto(month(3), "250,5");
    leaveWithTab();
    EXPECT_EQ(month(1)->text(), "100");
    EXPECT_EQ(month(3)->text(), "250,5");
    EXPECT_EQ(month(4)->text(), "100");
    EXPECT_EQ(ui().Edit14->text(), "1350,50");
}

TEST_F(LimitsTest, NotANumberIsRefusedWithTheFocusBack) {
    open();
    // January and another month are both tried, since leaving January would also fill the year.
    // The check on a second month shows that a refused value is not copied.
    for (int m : {1, 7}) {
        messages->clear();
        month(m)->setFocus();
        month(m)->setText("1,2x"); // pasted: typing cannot produce it
        leaveWithTab();
        ASSERT_EQ(messages->shown().size(), 1u) << m;
        EXPECT_EQ(messages->lastText(), "Wprowadź poprawną liczbę (np. 1,23)");
        EXPECT_TRUE(month(m)->hasFocus()) << m;
        EXPECT_EQ(ui().Edit14->text(), "0,00");
        EXPECT_EQ(month(m == 1 ? 2 : 1)->text(), "0,00");
        // Puts back a valid amount, so the next round does not start with a refused text still in
        // the field.
        month(m)->setText("0,00");
    }
    // Pasted amounts are read as every number field reads them; what could
    // mean two numbers, or has more decimals than are kept, is refused.
    struct Pasted {
        // "1.234" is refused because it may mean 1234 or 1,234. "1.234,56" has just one reading,
        // because the comma settles which sign marks the decimals.
        QString text;
        bool valid;
    } pasted[] = {{"1.5", true},    {"1 234,56", true}, {"1.234,56", true},
                  {"1.234", false}, {"1,2,3", false},   {"1,555", false}};
    for (const Pasted& p : pasted) {
        messages->clear();
        month(5)->setFocus();
        month(5)->setText(p.text);
        leaveWithTab();
        EXPECT_EQ(messages->shown().size(), p.valid ? 0u : 1u) << p.text.toStdString();
        if (!p.valid)
            month(5)->setText("0,00");
    }
}

// The first quarter is divided by three and spread over the whole year: 10813,50 gives 3604,50 a
// month and 43254,00 in total. The later steps build on these amounts, so their order matters.
TEST_F(LimitsTest, AQuarterFillsItsMonthsAndTheFirstQuarterFillsTheYear) {
    open();
    auto quarter = [&](int q) { return dialog->quarterEdits()[size_t(q - 1)]; };
    typeInto(quarter(1), "10813,5");
    leaveWithTab();
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(month(m)->text(), "3604,50") << m;
    for (int q = 1; q <= 4; ++q)
        EXPECT_EQ(quarter(q)->text(), "10813,50") << q;
    EXPECT_EQ(ui().Edit14->text(), "43254,00");

    // What does not divide by three goes to the quarter's last month.
    const struct {
        const char* typed;
        const char* first;
        const char* last;
        const char* year;
    } uneven[] = {
        {"100", "33,33", "33,34", "32540,50"},
        {"10,01", "3,33", "3,35", "32450,51"},
        {"0,02", "0,00", "0,02", "32440,52"},
    };
    // Just the second quarter changes here; the other nine months keep 3604,50 and make 32440,50.
    // So 100 gives a year of 32540,50, and 10,01 splits into 3,33, 3,33 and 3,35, with nothing
    // lost to rounding.
    for (const auto& c : uneven) {
        typeInto(quarter(2), c.typed);
        leaveWithTab();
        EXPECT_EQ(month(4)->text(), c.first) << c.typed;
        EXPECT_EQ(month(5)->text(), c.first) << c.typed;
        EXPECT_EQ(month(6)->text(), c.last) << c.typed;
        EXPECT_EQ(month(3)->text(), "3604,50") << c.typed;
        EXPECT_EQ(month(7)->text(), "3604,50") << c.typed;
        EXPECT_EQ(ui().Edit14->text(), c.year) << c.typed;
    }

    // A month typed by hand shows in its quarter; the year stays the sum of
    // the twelve months.
    typeInto(month(12), "4000");
    leaveWithTab();
    EXPECT_EQ(quarter(4)->text(), "11209,00");
    EXPECT_EQ(ui().Edit14->text(), "32836,02");
    // The year is typed because the proposed one depends on today's date, while the query below
    // looks for 2026.
    typeInto(ui().Edit13, "2026");
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    const auto row = db_->query("SELECT * FROM tav_limit WHERE rok = 2026");
    ASSERT_EQ(row.rowCount(), 1u);
    EXPECT_EQ(row.text(0, "01"), "3604.50");
    EXPECT_EQ(row.text(0, "04"), "0.00");
    EXPECT_EQ(row.text(0, "06"), "0.02");
    EXPECT_EQ(row.text(0, "12"), "4000.00");
    EXPECT_EQ(row.text(0, "limit_rok"), "32836.02");
    EXPECT_TRUE(messages->shown().empty());
}

TEST_F(LimitsTest, SaveStoresTheYearWithItsMonthsAndTotal) {
    open();
    typeInto(ui().Edit13, "2027");
    typeInto(month(1), "1000");
    leaveWithTab();
    // December is not left with Tab before saving, yet it must be in the total: 11 times 1000 plus
    // 2500,75 is 13500,75.
    typeInto(month(12), "2500,75");
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const auto row = db_->query("SELECT * FROM tav_limit WHERE rok = 2027");
    ASSERT_EQ(row.rowCount(), 1u);
    EXPECT_EQ(row.text(0, "01"), "1000.00");
    EXPECT_EQ(row.text(0, "11"), "1000.00");
    EXPECT_EQ(row.text(0, "12"), "2500.75");
    EXPECT_EQ(row.text(0, "limit_rok"), "13500.75");
    EXPECT_TRUE(messages->shown().empty());
}

// A refused save must leave both sides as they were: the table still has two years and the old
// total of 850, and the dialog stays open with the amounts typed in.
TEST_F(LimitsTest, ExistingYearIsRefusedAndTheDialogKeepsItsValues) {
    open();
    typeInto(ui().Edit13, "2025");
    typeInto(month(1), "5");
    leaveWithTab();
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(messages->lastText(), "Rok 2025 jest już w bazie!");
    EXPECT_EQ(month(6)->text(), "5");
    EXPECT_EQ(years(), 2);
    EXPECT_EQ(db_->query("SELECT limit_rok FROM tav_limit WHERE rok = 2025").text(0, 0), "850.00");
}

TEST_F(LimitsTest, EmptyYearStopsSaveWithAConversionError) {
    open();
    // typeInto() with an empty text gives the field the focus and selects its content; clear() is
    // what empties it.
    typeInto(ui().Edit13, "");
    ui().Edit13->clear();
    QTest::mouseClick(ui().Button1, Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->shown().front().kind, RecordingMessageService::Shown::Error);
    EXPECT_EQ(years(), 2);
}

TEST_F(LimitsTest, CancelStoresNothing) {
    open();
    typeInto(month(1), "5");
    QTest::mouseClick(ui().Button2, Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(years(), 2);
}

// ---------------------------------------------------------------- limit grid

TEST(LimitFields, MonthNamesAreTheTwelveTwoDigitNumbers) {
    // The names are checked against isMonthField(), so the function that makes a column name and
    // the one that recognises it cannot drift apart.
    for (int m = 1; m <= 12; ++m) {
        EXPECT_TRUE(tav::limits::isMonthField(tav::limits::monthField(m).toStdString())) << m;
    }
    // Both the length and the range count: "1" lacks the zero, "001" has one too many, and "19"
    // starts like a month but lies above 12.
    for (const char* other : {"00", "13", "19", "1", "001", "rok", "limit_rok", ""})
        EXPECT_FALSE(tav::limits::isMonthField(other)) << other;
    EXPECT_EQ(tav::limits::monthField(3), "03");
}

// Adds a dataset and a grid on top of the two stored years. The base SetUp() must run first, so
// that the dataset opens on the fresh rows. The grid is declared after the dataset it shows and is
// therefore destroyed before it.
class LimitGridTest : public LimitsTest {
protected:
    void SetUp() override {
        LimitsTest::SetUp();
        ds.setConnection(db_.get());
        tav::limits::setupLimitGrid(grid, ds);
        ds.open();
    }
    // Reads through a query of its own, so it sees what is in the table and not what the dataset
    // holds unsaved. The column is joined into the text because a name cannot be a bound
    // parameter; the quotes are needed for names made of digits.
    QString stored(int year, const char* column) {
        return db_
            ->query(std::string("SELECT `") + column + "` FROM tav_limit WHERE rok = :rok",
                    {{"rok", year}})
            .text(0, 0);
    }

    DataSet ds{"ZQuery1"};
    tav::ui::DBGrid grid;
};

// The 14 columns are the year, twelve months and the total, so column m is month m. The total is
// worked out from the months, and typing over it would break that.
TEST_F(LimitGridTest, OnlyTheMonthsCanBeEdited) {
    ASSERT_EQ(grid.model()->columnCount(), 14);
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "Rok");
    EXPECT_EQ(grid.model()->headerData(3, Qt::Horizontal).toString(), "03");
    EXPECT_EQ(grid.model()->headerData(13, Qt::Horizontal).toString(), "Limit/rok");
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 13)).toString(), "850,00");
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, 5)) & Qt::ItemIsEditable);
    EXPECT_FALSE(grid.model()->flags(grid.model()->index(0, 13)) & Qt::ItemIsEditable);
}

TEST_F(LimitGridTest, ChangedMonthAndNewTotalAreStoredTogether) {
    // Row 1 is 2025 and column 3 is March. Its 100 becomes 250, so the total goes from 850 to
    // 1000. The change waits in the Edit state until SumujLimitRekordu() posts it with the new
    // sum.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 3), "250", Qt::EditRole));
    EXPECT_EQ(ds.state(), DataSet::State::Edit);
    EXPECT_TRUE(tav::limits::SumujLimitRekordu(ds));
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    EXPECT_EQ(stored(2025, "03"), "250.00");
    EXPECT_EQ(stored(2025, "limit_rok"), "1000.00");
    EXPECT_EQ(stored(2024, "limit_rok"), "1200.00");
    EXPECT_FALSE(tav::limits::SumujLimitRekordu(ds)); // already equal: nothing posted
}

TEST_F(LimitGridTest, MoreDecimalsOrDigitsThanAMonthKeepsAreRefused) {
    for (const char* typed : {"7 350,005", "10 000 000 000 000"})
        EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, 1), typed, Qt::EditRole))
            << typed;
    // A refused value must not open the record for editing, or a later post would save a change
    // nobody made.
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    EXPECT_EQ(stored(2025, "01"), "10.00");
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 1), "7 350,00", Qt::EditRole));
    EXPECT_EQ(ds.fieldByName("01").AsString(), "7350.00");
}

// Desk A changes January while desk B changes February of the same year.
TEST_F(LimitGridTest, MonthSavedAfterAChangeElsewhereAsksAndReapplyingKeepsBoth) {
    Connection deskB;
    deskB.open(tav::test::privateServer("t_limits"));
    // Desk A's edit begins before desk B writes, so A still holds 20 for February. That old value
    // is what lets the save notice B's change.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 1), "15", Qt::EditRole));
    deskB.execute("UPDATE tav_limit SET `02` = 25, limit_rok = 855 WHERE rok = 2025");

    // The answer has to be waiting before the call, because the question is asked inside it.
    messages->setNextAnswer(tav::Answer::Yes);
    EXPECT_TRUE(tav::limits::SumujLimitRekordu(ds));
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_TRUE(messages->lastText().contains("Miesiąc 02: było „20,00”, jest „25,00”"))
        << messages->lastText().toStdString();
    EXPECT_EQ(stored(2025, "01"), "15.00");
    EXPECT_EQ(stored(2025, "02"), "25.00");
    // The total is the server's sum of what is stored, not A's sum of what A saw.
    EXPECT_EQ(stored(2025, "limit_rok"), "860.00");
    // Lets pending events run before the dataset is read. The year is then looked up again, so the
    // check does not depend on which row is current.
    QApplication::processEvents();
    ASSERT_TRUE(ds.locate("rok", 2025));
    EXPECT_EQ(ds.fieldByName("02").AsString(), "25.00");

    // "Nie" drops A's change and shows what is stored.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(ds.row(), 3), "1", Qt::EditRole));
    deskB.execute("UPDATE tav_limit SET `04` = 41 WHERE rok = 2025");
    messages->setNextAnswer(tav::Answer::No);
    tav::limits::SumujLimitRekordu(ds);
    EXPECT_EQ(stored(2025, "03"), "100.00");
    EXPECT_EQ(stored(2025, "04"), "41.00");
    QApplication::processEvents();
    ASSERT_TRUE(ds.locate("rok", 2025));
    EXPECT_EQ(ds.fieldByName("03").AsString(), "100.00");
}

TEST_F(LimitGridTest, EmptyMonthsCountAsZero) {
    db_->execute(
        "UPDATE tav_limit SET `05` = NULL, `06` = NULL, limit_rok = NULL WHERE rok = 2024");
    // The dataset was opened in SetUp(), before the update, and would still show the old amounts.
    ds.reopen();
    // Ten months of 100 remain, 1000,00, which is 100000 grosze. The stored total is NULL, not
    // equal to that sum, so the call below has something to post.
    EXPECT_EQ(tav::limits::sumOfMonths(ds), tav::Money::fromGrosze(100000));
    EXPECT_TRUE(tav::limits::SumujLimitRekordu(ds));
    EXPECT_EQ(stored(2024, "limit_rok"), "1000.00");
}

} // namespace
