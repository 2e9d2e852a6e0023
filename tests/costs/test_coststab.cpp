// The costs tab driven as the user drives it: clicks on the list, the edit
// switch, typing into the fields and the description, the answers to the
// questions, and the dialogs the tab opens.
#include "coststab.h"
#include "ui_coststab.h"
#include "ui_tform11.h"

#include "ecswitch.h"
#include "guiapp.h"
#include "polishformat.h"
#include "testdb.h"
#include "tform10.h"
#include "tform11.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Runs the tab against a real MySQL database, with two tables reseeded before each test and real
// mouse and key events sent to the widgets. A test puts its answer into the recording message
// service first, because the question is answered inside the click that raises it. Results are
// then compared in up to three places: the widgets, the tab's own query and edit flags, and the
// stored row read back by SQL. Tests of concurrent work open a second connection to the same
// database and change or lock rows through it.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::Answer;
using tav::RecordingMessageService;
using tav::costs::CostsTab;
using tav::db::Connection;

namespace {

constexpr qint64 kPapier = 1; // this year, 100,50, with a description
constexpr qint64 kToner = 2;  // last year, 999,00
constexpr qint64 kPaliwo = 3; // this year, 20,25, its supplier deleted
constexpr qint64 kUsluga = 4; // this year, no amount

// The connection and the year are shared by the whole suite, while the window, tab, flags and
// recorded messages are built anew for each test. Tests may therefore change rows freely, but
// whatever they set on the shared session they must put back.
class CostsTabTest : public ::testing::Test {
protected:
    // Runs once per suite. SaveDateTest is a suite of its own, so this runs again for it and
    // refills the same static connection after TearDownTestSuite has emptied it.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_costs_tab"));
        // The total follows the server's year, not the workstation's.
        year_ = int(db_->query("SELECT YEAR(CURDATE())").integer(0, 0));
    }
    // Closes the connection while the application still stands, instead of leaving it to the
    // destruction of statics at exit.
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        // Rows left by the previous test would spoil the fixed ids and the counts of four.
        for (const char* t : {"tav_koszty", "tav_kontrahenci"})
            db_->execute(std::string("DELETE FROM ") + t);
        db_->execute(
            "INSERT INTO tav_kontrahenci (id, nazwa, skrot) VALUES "
            "(1, 'Hurtownia Papieru Kartka', 'Kartka'), (2, 'Serwis Drukarek Toner-Mix', 'Toner'), "
            "(3, 'Warsztat Śrubka', 'Śrubka')");
        // Cost 3 names supplier 9, which is not among the three inserted, and cost 4 has a NULL
        // amount. The dates hang on year_, so two amounts fall into the server's year and 999.00
        // stays outside it whenever the test is run.
        db_->execute("INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena, "
                     "id_kontrahenta, opis) VALUES "
                     "(1, :d1, 'FV 1/1', 'Papier', 100.50, 1, 'Do biura'), "
                     "(2, :d2, 'FV 99', 'Toner', 999.00, 2, NULL), "
                     "(3, :d3, 'R 7', 'Paliwo', 20.25, 9, NULL), "
                     "(4, :d4, 'FV 2', 'Usługa', NULL, 3, NULL)",
                     {{"d1", QDate(year_, 1, 15)},
                      {"d2", QDate(year_ - 1, 12, 30)},
                      {"d3", QDate(year_, 3, 2)},
                      {"d4", QDate(year_, 2, 10)}});

        // The tab gets the fixture's flags object itself, which is why tests can watch the edit
        // state through flags.
        tab = new CostsTab(*db_, flags, &window);
        // Keyboard focus needs an active window, and nearly every test here depends on focus
        // moving. A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(tav::test::showActive(window, tab));
        tab->openQueries();
        tab->tabShow();
    }

    Ui::CostsTab& ui() { return *tab->form(); }
    // Reads the current row of the tab's query, not the grid's selection, so a refused click shows
    // here as an unchanged id.
    qint64 currentId() { return tab->ZQuery5.fieldByName("id").AsInteger(); }
    // Reads the database past the tab, in the server's notation: 1234.50 and 2025-01-15 where the
    // widgets show 1234,50 and 15.01.2025. The column name is pasted into the SQL, so pass
    // literals; the row must exist.
    QString stored(qint64 id, const char* column) {
        return db_
            ->query(std::string("SELECT ") + column + " FROM tav_koszty WHERE id = :id",
                    {{"id", id}})
            .text(0, 0);
    }
    // Ids in the order the tab last read them. A row deleted through another connection stays in
    // here until the tab reads its list again.
    std::vector<qint64> listedIds() {
        std::vector<qint64> ids;
        for (size_t r = 0; r < tab->ZQuery5.result().rowCount(); ++r)
            ids.push_back(tab->ZQuery5.result().integer(r, "id"));
        return ids;
    }
    // Position in the list, or -1 when the tab does not list the cost. Query rows and grid rows
    // are taken to have the same numbers.
    int rowOf(qint64 id) {
        const auto ids = listedIds();
        const auto it = std::find(ids.begin(), ids.end(), id);
        return it == ids.end() ? -1 : int(it - ids.begin());
    }
    // Gives the text as displayed. An id that is not listed leads to row -1 and an invalid index,
    // whose data is empty.
    QString cell(qint64 id, int column) {
        return ui().DBGrid5->model()->index(rowOf(id), column).data().toString();
    }
    // A failed ASSERT leaves just this helper, not the calling test, so callers that depend on the
    // move check currentId() afterwards.
    void clickRowOf(qint64 id) {
        const int row = rowOf(id);
        ASSERT_GE(row, 0);
        // visualRect() is in viewport coordinates, so the click has to go to the viewport and not
        // to the grid itself.
        auto* grid = ui().DBGrid5;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 3)).center());
    }
    // A real click also moves the focus, which makes the field left behind run its leave handling.
    // Calling the button's click() would skip that.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Replaces the text by keystrokes as a user would. The cursor stays in the field, so whatever
    // happens on leaving it waits for the next click elsewhere.
    void retype(QLineEdit* edit, const QString& text) {
        click(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Edit mode on cost id with the focus in Edit19.
    void startEditing(qint64 id) {
        // The row is chosen before the switch is turned on, because moving to another row ends
        // editing. Nothing counts as modified yet; that comes when Edit19 is left, even with its
        // text unchanged.
        clickRowOf(id);
        ASSERT_EQ(currentId(), id);
        click(ui().ECSwitch4);
        ASSERT_TRUE(ui().ECSwitch4->isChecked());
        click(ui().Edit19);
        ASSERT_TRUE(ui().Edit19->hasFocus());
    }
    // Counts questions apart from errors and plain messages, which shown->shown().size() includes.
    size_t questions() {
        return size_t(
            std::count_if(shown->shown().begin(), shown->shown().end(), [](const auto& s) {
                return s.kind == RecordingMessageService::Shown::Question;
            }));
    }

    static inline std::unique_ptr<Connection> db_;
    static inline int year_ = 0;
    tav::test::RecordedMessages shown;
    // FModified marks unsaved field edits. FOczekujeZapisu is set after the user answers Yes and
    // holds the row until a save goes through.
    tav::ui::EditFlags flags;
    // Declared after flags and shown, so it is destroyed before them.
    QWidget window;
    CostsTab* tab = nullptr;
};

// ---------------------------------------------------------------- list and total

TEST_F(CostsTabTest, ListShowsDatesAmountsAndSupplierNames) {
    const QStringList titles{"ID",    "Data zak.", "Nr. dokumentu",
                             "Nazwa", "Koszt",     "Nazwa kontrahenta"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(ui().DBGrid5->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    // Four rows means that the cost with the missing supplier is listed too; a join that demanded
    // a matching supplier would give three.
    EXPECT_EQ(listedIds().size(), 4u);
    EXPECT_EQ(cell(kPapier, 1), QStringLiteral("15.01.%1").arg(year_));
    EXPECT_EQ(cell(kPapier, 4), "100,50");
    EXPECT_EQ(cell(kPapier, 5), "Hurtownia Papieru Kartka");
    EXPECT_EQ(cell(kToner, 4), "999,00");
    EXPECT_EQ(cell(kPaliwo, 5), ""); // the supplier is gone, the cost stays
    EXPECT_EQ(cell(kUsluga, 4), "");
}

TEST_F(CostsTabTest, TotalCountsOnlyTheServersCurrentYearAndFollowsEveryRowChange) {
    EXPECT_EQ(ui().DBText13->text(), "120,75"); // 100,50 + 20,25; no amount and last year left out
    // The 999,00 of this row belongs to last year, so standing on it must not change the total.
    clickRowOf(kToner);
    EXPECT_EQ(ui().DBText13->text(), "120,75");

    // Another workstation's cost shows with the next row change.
    db_->execute("INSERT INTO tav_koszty (data_zakupu, nr_dok, nazwa, cena) VALUES (CURDATE(), "
                 "'X', 'X', 0.01)");
    // 120,75 + 0,01 = 120,76. The row change alone brings the new sum; the list has not been
    // refreshed.
    clickRowOf(kPapier);
    EXPECT_EQ(ui().DBText13->text(), "120,76");

    // Leaves last year's toner as the one remaining cost, so the list is not empty while the
    // yearly total is.
    db_->execute("DELETE FROM tav_koszty WHERE YEAR(data_zakupu) = YEAR(CURDATE())");
    tab->OdswiezZQuery5();
    EXPECT_EQ(ui().DBText13->text(), ""); // nothing this year: nothing shown
}

TEST_F(CostsTabTest, RowChangeFillsTheFields) {
    clickRowOf(kPapier);
    EXPECT_EQ(ui().DateEdit4->text(), QStringLiteral("15.01.%1").arg(year_));
    EXPECT_EQ(ui().Edit18->text(), "FV 1/1");
    EXPECT_EQ(ui().Edit19->text(), "Papier");
    EXPECT_EQ(ui().FloatSpinEditEx3->text(), "100,50");
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "Do biura");

    // Moving from a filled cost to a sparse one shows that old values are replaced, the
    // description "Do biura" included.
    clickRowOf(kUsluga);
    EXPECT_EQ(ui().Edit19->text(), "Usługa");
    // A missing amount reads 0,00 in the field, although the same cost has an empty cell in the
    // list.
    EXPECT_EQ(ui().FloatSpinEditEx3->text(), "0,00");
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "");
}

// ---------------------------------------------------------------- edit pattern

TEST_F(CostsTabTest, SwitchUnlocksTheFourFieldsAndSaveOnly) {
    // Button13 saves the four fields, so it is locked and unlocked together with them.
    const QList<QWidget*> locked{ui().DateEdit4, ui().Edit18, ui().Edit19, ui().FloatSpinEditEx3,
                                 ui().Button13};
    for (QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Supplier change, description save, adding, deleting and the description itself work without
    // edit mode, so the switch must not gate them.
    for (QWidget* w :
         QList<QWidget*>{ui().Button11, ui().Button12, ui().Button14, ui().Button15, ui().DBMemo2})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    click(ui().ECSwitch4);
    for (QWidget* w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The second click has to lock the same five widgets again, not just change the switch.
    click(ui().ECSwitch4);
    for (QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// Follows one edit through the whole hold: the question, Yes, a silently refused move, the save,
// and a free move afterwards.
TEST_F(CostsTabTest, YesHoldsTheRowUntilSaveWhichWritesTheAmountTypedWithAComma) {
    startEditing(kPapier);
    retype(ui().Edit19, "Papier A4");
    retype(ui().FloatSpinEditEx3, "1234,5");

    // The answer must be set before the click, since the question is asked and answered while the
    // click is being handled.
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kPaliwo);
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(shown->shown().back().text, "Masz niezapisane zmiany. Kliknij \"Tak\", aby zapisać "
                                          "dane, lub \"Nie\", aby je porzucić.");
    // Yes does not save by itself: the row is kept so that the user can press the save button.
    EXPECT_EQ(currentId(), kPapier);
    clickRowOf(kToner); // refused without a word
    EXPECT_EQ(currentId(), kPapier);
    EXPECT_EQ(shown->shown().size(), 1u);
    // The typed 1234,5 was brought to two decimals on leaving the field, and both refused moves
    // left it in place.
    EXPECT_EQ(ui().FloatSpinEditEx3->text(), "1234,50");

    click(ui().Button13);
    EXPECT_EQ(shown->shown().size(), 1u);
    // The decimal comma must reach the column as a number: 1234,5 is stored as 1234.50.
    EXPECT_EQ(stored(kPapier, "cena"), "1234.50");
    EXPECT_EQ(stored(kPapier, "nazwa"), "Papier A4");
    // Fields that were not touched keep their stored values through the save.
    EXPECT_EQ(stored(kPapier, "nr_dok"), "FV 1/1");
    EXPECT_EQ(stored(kPapier, "data_zakupu"), QStringLiteral("%1-01-15").arg(year_));
    EXPECT_EQ(currentId(), kPapier);
    // The save reads the list again, so the grid's selection and the query's row have to be
    // brought back to the same cost.
    EXPECT_EQ(ui().DBGrid5->currentIndex().row(), tab->ZQuery5.row());
    EXPECT_EQ(cell(kPapier, 4), "1234,50");
    // 1234,50 + 20,25 = 1254,75: the new amount replaces the old 100,50 in the sum.
    EXPECT_EQ(ui().DBText13->text(), "1254,75");
    // Both flags must fall after a successful save, or the next move would be questioned or
    // refused.
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch4->isChecked());

    clickRowOf(kToner);
    EXPECT_EQ(currentId(), kToner);
    // Still the one question from before the save.
    EXPECT_EQ(questions(), 1u);
}

TEST_F(CostsTabTest, NoMovesAndDropsTheEdits) {
    startEditing(kPapier);
    retype(ui().Edit19, "Zmiana");
    // No is the answer that lets the move go on: the fields refill from the new row and the typed
    // name is lost.
    shown->setNextAnswer(Answer::No);
    clickRowOf(kToner);
    EXPECT_EQ(currentId(), kToner);
    EXPECT_EQ(ui().Edit19->text(), "Toner");
    EXPECT_FALSE(ui().ECSwitch4->isChecked());
    EXPECT_EQ(stored(kPapier, "nazwa"), "Papier");
}

// A purchase date that is no date stops the save; a real one is written.
struct DateCase {
    const char* typed;
    // Chooses the branch of the test: written without a message, or refused with the field
    // focused.
    bool saved;
};

// WithParamInterface adds the parameter to a fixture that is already a Test, so the seeded rows
// and helpers are reused.
class SaveDateTest : public CostsTabTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(SaveDateTest, OnlyARealDateIsWritten) {
    const DateCase c = GetParam();
    startEditing(kPaliwo);
    // The date field is a composite, so the keys go to the line edit inside it.
    retype(ui().DateEdit4->lineEdit(), QString::fromUtf8(c.typed));
    click(ui().Button13);
    if (c.saved) {
        EXPECT_TRUE(shown->shown().empty());
        // Compares dates, not texts: 1.3.2025 is typed and 2025-03-01 is stored.
        EXPECT_EQ(tav::fmt::parseDate(QString::fromUtf8(c.typed)),
                  QDate::fromString(stored(kPaliwo, "data_zakupu"), Qt::ISODate));
        EXPECT_FALSE(ui().ECSwitch4->isChecked());
    } else {
        ASSERT_EQ(shown->shown().size(), 1u);
        EXPECT_EQ(shown->shown()[0].text, "Wpisz poprawną datę!");
        // The focus sits in a widget inside DateEdit4, so hasFocus() on the outer one would not
        // show it.
        EXPECT_TRUE(ui().DateEdit4->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(stored(kPaliwo, "data_zakupu"), QStringLiteral("%1-03-02").arg(year_));
        EXPECT_TRUE(ui().ECSwitch4->isChecked());
        // The refused text stays as typed, so the user can correct it.
        EXPECT_EQ(ui().DateEdit4->text(), QString::fromUtf8(c.typed));
    }
}

// 29.02.2024 is real because 2024 is a leap year, and 1.3.2025 passes without leading zeros. The
// year-first form is refused even though it names a real day.
INSTANTIATE_TEST_SUITE_P(Dates, SaveDateTest,
                         ::testing::Values(DateCase{"", false}, DateCase{"31.02.2025", false},
                                           DateCase{"00.00.0000", false},
                                           DateCase{"2025-03-01", false},
                                           DateCase{"29.02.2024", true},
                                           DateCase{"1.3.2025", true}));

// The row is first held by a Yes, so the test can show that a failed save leaves the hold in force
// as well as the input.
TEST_F(CostsTabTest, FailedSaveKeepsTheInputTheSwitchAndTheFlags) {
    startEditing(kPapier);
    retype(ui().FloatSpinEditEx3, "120,00");
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kToner);
    ASSERT_TRUE(flags.FOczekujeZapisu);
    // Another desk holds the row past the wait this session allows.
    Connection other;
    other.open(tav::test::privateServer("t_costs_tab"));
    other.execute("START TRANSACTION");
    // FOR UPDATE keeps row 1 locked until the ROLLBACK, so the tab's own write has to wait for it.
    other.query("SELECT * FROM tav_koszty WHERE id = 1 FOR UPDATE");
    // Set on the tab's session, the one that waits. One second makes the save fail quickly instead
    // of after the server's long default.
    db_->execute("SET SESSION innodb_lock_wait_timeout = 1");
    click(ui().Button13);
    // Put back before the first ASSERT that follows, because a fatal failure there would leave the
    // shared connection with the short wait for later tests.
    db_->execute("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    other.execute("ROLLBACK");
    // The question from the row change, then the error from the save.
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    EXPECT_EQ(stored(kPapier, "cena"), "100.50");
    EXPECT_EQ(ui().FloatSpinEditEx3->text(), "120,00");
    EXPECT_TRUE(ui().ECSwitch4->isChecked());
    EXPECT_TRUE(flags.FOczekujeZapisu);
    EXPECT_EQ(currentId(), kPapier);
}

TEST_F(CostsTabTest, AmountWithMoreDecimalsOrDigitsThanKeptIsRefusedAtEntry) {
    startEditing(kPapier);
    for (const char* typed : {"1,239", "99999999999999"}) {
        // Emptied in each round, so that exactly one message belongs to the amount just typed.
        shown->clear();
        retype(ui().FloatSpinEditEx3, QString::fromUtf8(typed));
        // Leaving the field triggers the check, and the focus is sent back. No save is pressed, so
        // the refusal comes before anything could be written.
        click(ui().Edit19);
        ASSERT_EQ(shown->shown().size(), 1u) << typed;
        EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Message);
        EXPECT_TRUE(ui().FloatSpinEditEx3->hasFocus()) << typed;
    }
    EXPECT_EQ(stored(kPapier, "cena"), "100.50");
}

// Desk A corrects the amount while desk B corrects the document number.
TEST_F(CostsTabTest, SaveAfterAChangeElsewhereAsksAndReapplyingKeepsBoth) {
    Connection deskB;
    deskB.open(tav::test::privateServer("t_costs_tab"));
    // The tab holds the old values from here on; desk B's update comes afterwards, so the stored
    // row no longer matches what was read.
    startEditing(kPapier);
    retype(ui().FloatSpinEditEx3, "120,00");
    deskB.execute("UPDATE tav_koszty SET nr_dok = 'FV 1/1/K' WHERE id = 1");
    // Yes reapplies the user's own change on top of the other desk's.
    shown->setNextAnswer(Answer::Yes);
    click(ui().Button13);
    ASSERT_EQ(questions(), 1u);
    // The text names both sides: what changed meanwhile, with old and new value, and what this
    // user was about to write.
    EXPECT_TRUE(shown->lastText().contains("Nr dokumentu: było „FV 1/1”, jest „FV 1/1/K”"))
        << shown->lastText().toStdString();
    EXPECT_TRUE(shown->lastText().contains("Kwota: „120,00”")) << shown->lastText().toStdString();
    EXPECT_EQ(stored(kPapier, "cena"), "120.00");
    // The number was not edited here, so desk B's value must survive and not be overwritten by the
    // stale FV 1/1 in the field.
    EXPECT_EQ(stored(kPapier, "nr_dok"), "FV 1/1/K");
    EXPECT_EQ(ui().Edit18->text(), "FV 1/1/K");

    // A description met by another desk's: the same question, per row.
    ui().DBMemo2->setFocus();
    // Typing has to continue after "Do biura", wherever the cursor was left.
    ui().DBMemo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui().DBMemo2, " i kopiarki");
    deskB.execute("UPDATE tav_koszty SET opis = 'Do biura (faktura)' WHERE id = 1");
    // No gives up the text typed here and keeps the other desk's description.
    shown->setNextAnswer(Answer::No);
    click(ui().Button12);
    EXPECT_EQ(questions(), 2u);
    EXPECT_EQ(stored(kPapier, "opis"), "Do biura (faktura)");
    // Lets pending events run before the memo is compared with the stored text.
    QApplication::processEvents();
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "Do biura (faktura)");
}

TEST_F(CostsTabTest, SavingACostDeletedElsewhereSaysSoAndShowsWhatIsStored) {
    // Shared by both halves of the test: the same wording is expected for the fields and for the
    // description.
    const auto toldRowGone = [this] {
        return shown->lastText().contains("zmieniony lub usunięty na innym stanowisku");
    };
    Connection other;
    other.open(tav::test::privateServer("t_costs_tab"));
    startEditing(kPapier);
    retype(ui().Edit19, "Papier A4");
    other.execute("DELETE FROM tav_koszty WHERE id = :id", {{"id", kPapier}});
    click(ui().Button13);
    // One message and no question, since there is no stored row left to reapply the edit to.
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_TRUE(toldRowGone()) << shown->lastText().toStdString();
    EXPECT_EQ(rowOf(kPapier), -1);
    EXPECT_FALSE(ui().ECSwitch4->isChecked());
    // With the cost gone there is nothing to save, so a flag left set would question or block the
    // next click.
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);

    // A description typed for a cost deleted elsewhere: said, and the list follows.
    clickRowOf(kToner);
    ui().DBMemo2->setFocus();
    QTest::keyClicks(ui().DBMemo2, "Oryginalny");
    other.execute("DELETE FROM tav_koszty WHERE id = :id", {{"id", kToner}});
    click(ui().Button12);
    EXPECT_EQ(shown->shown().size(), 2u);
    EXPECT_TRUE(toldRowGone()) << shown->lastText().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(rowOf(kToner), -1);
    // Four costs less the two deleted by the other connection.
    EXPECT_EQ(listedIds().size(), 2u);
}

TEST_F(CostsTabTest, ShowingTheTabDropsEditsWithoutAQuestion) {
    startEditing(kPapier);
    retype(ui().Edit19, "Zmiana");
    // Leaving Edit19 marks the edit as modified, so tabShow() has a real unsaved change to drop.
    click(ui().Edit18);
    tab->tabShow();
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(ui().ECSwitch4->isChecked());
    EXPECT_EQ(tab->ZQuery5.row(), 0);
    clickRowOf(kToner);
    // A flag surviving tabShow() would raise a question at this click.
    EXPECT_EQ(questions(), 0u);
    EXPECT_EQ(stored(kPapier, "nazwa"), "Papier");
}

// ---------------------------------------------------------------- delete

TEST_F(CostsTabTest, DeleteAsksNoKeepsYesDeletesAndGoesToTheFirstRow) {
    clickRowOf(kPaliwo);
    shown->setNextAnswer(Answer::No);
    click(ui().Button15);
    // Refusing adds no second message, and list and position stay as they were.
    ASSERT_EQ(shown->shown().size(), 1u); // the question only
    EXPECT_EQ(shown->shown()[0].text, "Usuwasz rekord?");
    EXPECT_EQ(listedIds().size(), 4u);
    EXPECT_EQ(currentId(), kPaliwo);

    shown->setNextAnswer(Answer::Yes);
    click(ui().Button15);
    EXPECT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_koszty WHERE id = 3").integer(0, 0), 0);
    EXPECT_EQ(rowOf(kPaliwo), -1);
    EXPECT_EQ(listedIds().size(), 3u);
    EXPECT_EQ(tab->ZQuery5.row(), 0);
    // 120,75 less the deleted 20,25.
    EXPECT_EQ(ui().DBText13->text(), "100,50");
}

TEST_F(CostsTabTest, DeleteAfterAnUnsavedEditStillAsksOnTheNextMove) {
    startEditing(kToner);
    click(ui().Edit18); // Edit19 left: modified
    // This Yes answers the delete question, not one about unsaved changes.
    shown->setNextAnswer(Answer::Yes);
    click(ui().Button15);
    EXPECT_EQ(rowOf(kToner), -1);
    // Deleting leaves the modified mark standing, so the next move asks about unsaved changes and
    // brings the count to two.
    EXPECT_TRUE(flags.FModified);

    shown->setNextAnswer(Answer::No);
    clickRowOf(kUsluga);
    EXPECT_EQ(questions(), 2u);
    EXPECT_EQ(currentId(), kUsluga);
}

// ---------------------------------------------------------------- description

TEST_F(CostsTabTest, DescriptionIsSavedByItsButtonAndByMovingToAnotherCostWithoutAQuestion) {
    // The switch stays off for the whole test: a description can be written without edit mode.
    clickRowOf(kToner);
    ui().DBMemo2->setFocus();
    QTest::keyClicks(ui().DBMemo2, "Oryginalny, 2 szt.");
    click(ui().Button12);
    EXPECT_EQ(stored(kToner, "opis"), "Oryginalny, 2 szt.");
    EXPECT_EQ(currentId(), kToner);

    ui().DBMemo2->setFocus();
    ui().DBMemo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui().DBMemo2, " Gwarancja 12 mies.");
    // Here the move itself saves the typed text, in contrast to the four fields, where a move asks
    // first.
    clickRowOf(kPaliwo);
    EXPECT_EQ(currentId(), kPaliwo);
    EXPECT_EQ(stored(kToner, "opis"), "Oryginalny, 2 szt. Gwarancja 12 mies.");
    EXPECT_TRUE(shown->shown().empty());
    // The next cost has no description, so the previous text must not remain in the memo.
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "");

    clickRowOf(kToner);
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "Oryginalny, 2 szt. Gwarancja 12 mies.");
}

TEST_F(CostsTabTest, DescriptionWrittenWhileFieldsAreEditedKeepsThemAndSaveWritesBoth) {
    startEditing(kPapier);
    retype(ui().Edit19, "Papier A3");
    ui().DBMemo2->setFocus();
    ui().DBMemo2->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui().DBMemo2, " i kopiarki");
    click(ui().Edit18); // the memo writes its field on leaving it
    // Writing the description must not refill the other fields from the stored row, which would
    // lose the typed name.
    EXPECT_EQ(ui().Edit19->text(), "Papier A3");
    EXPECT_TRUE(ui().ECSwitch4->isChecked());

    // One save writes the name from edit mode and the description typed meanwhile.
    click(ui().Button13);
    EXPECT_EQ(stored(kPapier, "nazwa"), "Papier A3");
    EXPECT_EQ(stored(kPapier, "opis"), "Do biura i kopiarki");
    EXPECT_EQ(ui().DBMemo2->toPlainText(), "Do biura i kopiarki");
    EXPECT_TRUE(shown->shown().empty());
}

TEST_F(CostsTabTest, DescriptionLeftUnsavedSurvivesShowingTheTabAgain) {
    clickRowOf(kUsluga);
    ui().DBMemo2->setFocus();
    QTest::keyClicks(ui().DBMemo2, "Serwis klimatyzacji");
    ui().DBGrid5->setFocus(); // the tab bar takes the focus the same way
    // Showing the tab drops edits in the four fields but writes a pending description.
    tab->tabShow();
    EXPECT_EQ(stored(kUsluga, "opis"), "Serwis klimatyzacji");
}

// ---------------------------------------------------------------- dialogs

TEST_F(CostsTabTest, AddShowsTheNewCostDialogAndThenTheNewCost) {
    clickRowOf(kToner);
    // Shows that the timer's code ran. If no dialog opened, the checks inside would otherwise be
    // skipped unnoticed.
    bool ran = false;
    // The click on Button14 does not return until the modal dialog closes, so the dialog is driven
    // from a timer set beforehand, which fires in the dialog's event loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_NE(tav::Form11, nullptr);
        EXPECT_TRUE(tav::Form11->isModal());
        auto& f = *tav::Form11->form();
        f.Edit2->setText("FV 5/2025");
        f.Edit3->setText("Tusz");
        f.FloatSpinEditEx1->setValue(45.9);
        // A date in the current year is what makes the new cost count in the total below.
        f.DateEdit1->setDate(QDate::currentDate());
        // The dialog does not save without a supplier, so the first one is clicked.
        auto* grid = f.DBGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 1)).center());
        QTest::mouseClick(f.Button1, Qt::LeftButton);
    });
    click(ui().Button14);
    EXPECT_TRUE(ran);
    EXPECT_EQ(tav::Form11, nullptr);
    EXPECT_EQ(listedIds().size(), 5u);
    EXPECT_EQ(ui().Edit19->text(), "Tusz");
    EXPECT_EQ(cell(currentId(), 4), "45,90");
    // 120,75 + 45,90 = 166,65.
    EXPECT_EQ(ui().DBText13->text(), "166,65");
}

TEST_F(CostsTabTest, AddCancelledStaysOnTheCost) {
    clickRowOf(kPaliwo);
    // Closes the dialog from within its own loop; without this the click below would not return.
    QTimer::singleShot(0, [] {
        if (tav::Form11)
            tav::Form11->reject();
    });
    click(ui().Button14);
    EXPECT_EQ(currentId(), kPaliwo);
    EXPECT_EQ(listedIds().size(), 4u);
}

TEST_F(CostsTabTest, SupplierChangeOpensThePickerForTheCostAndShowsTheNewName) {
    clickRowOf(kPaliwo);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_NE(tav::Form10, nullptr);
        EXPECT_TRUE(tav::Form10->isModal());
        // Stands in for the picker's own update, which has its own tests.
        db_->execute("UPDATE tav_koszty SET id_kontrahenta = 3 WHERE id = 3");
        // The picker is closed by reject(), yet the new name must appear, so the tab has to read
        // the list again whatever the dialog's result.
        tav::Form10->reject();
    });
    click(ui().Button11);
    EXPECT_TRUE(ran);
    EXPECT_EQ(tav::Form10, nullptr);
    // Reading the list again must not move the user off the cost whose supplier was changed.
    EXPECT_EQ(currentId(), kPaliwo);
    EXPECT_EQ(cell(kPaliwo, 5), "Warsztat Śrubka");
}

} // namespace
