// The contractors tab driven as the user drives it: clicks on grid rows, the
// edit switch, focus moving in and out of fields, typed search text, and the
// answers given to the unsaved-changes question. The shared edit pattern is
// checked here once, on this tab.
#include "contractorstab.h"
#include "contractorstore.h"
#include "rowwrite.h"
#include "ui_contractorstab.h"
#include "ui_tsprzedaz.h"

#include "ecswitch.h"
#include "editpattern.h"
#include "guiapp.h"
#include "polishformat.h"
#include "tdodajklienta.h"
#include "testdb.h"
#include "tsprzedaz.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Readable failures: QString shown as text, not as UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::Answer;
using tav::RecordingMessageService;
using tav::contractors::ContractorsTab;
using tav::db::Connection;

namespace {

// Ids as the list shows them, in primary-key order.
constexpr qint64 kHotel = 1;   // three documents: two with items, one without
constexpr qint64 kOgrody = 2;  // no documents, only a cost
constexpr qint64 kBarPct = 3;  // "'" and "%" in its names
constexpr qint64 kBar1000 = 4; // "Pod 1000": what "100%" matches when % stays a wildcard
// Has no NIP and no documents, so tests can give it a NIP, or have it deleted elsewhere, without
// touching sales data.
constexpr qint64 kKwiaty = 5;

// Fixture for the whole tab: one connection serves the suite, the rows are rebuilt before each
// test, and each test gets its own window, flags and message recorder. Tests act through the
// widgets and then compare three views of the result: the tab's dataset (currentId, listedIds),
// the fields on the form, and the rows on the server (stored). flags is declared before window, so
// it is destroyed after it; the tab is handed both.
class ContractorsTabTest : public ::testing::Test {
protected:
    // Runs before the first fixture object is built, which matters because Qt refuses to create a
    // QWidget, such as the window member, without an application object. The suites derived from
    // this class inherit it, so each of them starts again with a fresh database.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_contractors_tab"));
    }
    // Closes the connection while the application still runs instead of leaving it to static
    // destruction. The next suite that inherits this fixture opens its own.
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        // Items, documents and costs go before the contractors they refer to, so no statement
        // leaves a row pointing at a contractor that is gone.
        for (const char* t : {"tav_sprzedaz_poz", "tav_sprzedaz", "tav_koszty", "tav_kontrahenci"})
            db_->execute(std::string("DELETE FROM ") + t);
        // The ids are written out because the constants above and several literal SQL statements
        // in the tests rely on them. The NULL columns are deliberate variety: only the hotel has
        // every field filled.
        db_->execute("INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto, NIP, kontakt, "
                     "`e-mail`, osoba, www, skrot, uwagi) "
                     "VALUES (1, 'Hotel Zacisze Sp. z o.o.', 'ul. Słoneczna 3', '32-020', "
                     "'Wieliczka', '6830757876', "
                     "'12 278 44 10', 'recepcja@zacisze.pl', 'Paweł Górecki', 'www.zacisze.pl', "
                     "'Zacisze', 'Stały klient'), "
                     "(2, 'Ogrody Nowak', 'ul. Polna 1', '30-001', 'Kraków', '6793941745', NULL, "
                     "NULL, NULL, NULL, 'Nowak', NULL), "
                     "(3, 'Bar ''Pod 100%'' s.c.', 'Rynek 5', '34-100', 'Wadowice', '5512345678', "
                     "'33 111 22 33', NULL, "
                     "'Anna Bar', NULL, 'Pod 100%', NULL), "
                     "(4, 'Bar Pod 1000 Róż', 'ul. Różana 7', '34-100', 'Wadowice', '5519876543', "
                     "NULL, NULL, NULL, NULL, "
                     "'Pod 1000', NULL), "
                     "(5, 'Kwiaciarnia Kowalska', 'ul. Kwiatowa 2', '31-500', 'Kraków', NULL, "
                     "NULL, NULL, NULL, NULL, "
                     "'Kwiaty', NULL)");
        // Kinds f, p, r over two years; document 3 has no items.
        db_->execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
                     "nr_kontrahenta) VALUES "
                     "(1, 7, 'f', '2024-11-05', '2024-11-04', 1), "
                     "(2, 12, 'p', '2025-02-14', '2025-02-14', 1), "
                     "(3, 13, 'r', '2025-03-01', '2025-03-01', 1), "
                     "(4, 14, 'f', '2025-03-02', '2025-03-02', 3)");
        // The id column here is the document's id, not the line's own. Document 1 is worth 2 ×
        // 10.50 + 1.5 × 3.00 = 25.50, document 2 is 3 × 0.99 = 2.97 and document 4 is 5.00; the
        // turnover and summary tests expect these sums.
        db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, cena) VALUES "
                     "(1, 1, 'Koszenie', 2, 10.50), (1, 2, 'Nawóz', 1.5, 3.00), (2, 3, 'Sadzonka', "
                     "3, 0.99), "
                     "(4, 1, 'Koszenie', 1, 5.00)");
        // A cost naming a contractor does not keep it from being deleted.
        db_->execute("INSERT INTO tav_koszty (data_zakupu, nr_dok, nazwa, cena, id_kontrahenta) "
                     "VALUES ('2025-01-10', 'FV 1/2025', 'Paliwo', 100.00, 2)");

        // Built only after the rows are in place, because the queries opened below must find them.
        tab = new ContractorsTab(*db_, flags, &window);
        // Focus changes drive the edit pattern, and Qt delivers keyboard focus only in an active
        // window. A fatal failure here makes gtest skip the test body, so no test runs against a
        // window that cannot take focus.
        ASSERT_TRUE(tav::test::showActive(window, tab));
        tab->openQueries();
        // Leaves the list on its first row, the hotel, with the fields filled; tests that do not
        // click a row first start from there.
        tab->tabShow();
    }

    Ui::ContractorsTab& ui() { return *tab->form(); }
    // Reads the dataset's current row, not the grid's highlight. The two can drift apart when a
    // move is refused, so some tests compare them separately.
    qint64 currentId() { return tab->ZQuery3.fieldByName("id").AsInteger(); }
    // Asks the server directly, so it shows what was really saved and not what the form holds. The
    // column name is pasted into the statement and has to be a literal from the test; the
    // backticks allow a name such as e-mail. The id is bound as a parameter.
    QString stored(qint64 id, const char* column) {
        return db_
            ->query(std::string("SELECT `") + column + "` FROM tav_kontrahenci WHERE id = :id",
                    {{"id", id}})
            .text(0, 0);
    }
    // Returns the ids in the order the dataset holds them, which lets clickRowOf use a position in
    // this vector as the grid row.
    std::vector<qint64> listedIds() {
        std::vector<qint64> ids;
        for (size_t r = 0; r < tab->ZQuery3.result().rowCount(); ++r)
            ids.push_back(tab->ZQuery3.result().integer(r, "id"));
        return ids;
    }

    // visualRect gives viewport coordinates, so the click is sent to the viewport and not to the
    // grid itself. The row has to be visible: nothing here scrolls to it.
    void clickRow(int row) {
        auto* grid = ui().DBGrid3;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    }
    // Finds the contractor's row in the list as it stands now, so it works after a search or a
    // delete has shifted the rows. A failed assertion returns only from this helper, not from the
    // calling test, and the move itself may still be refused by the tab; callers check currentId
    // for that.
    void clickRowOf(qint64 id) {
        const auto ids = listedIds();
        const auto it = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(it, ids.end());
        clickRow(int(it - ids.begin()));
    }
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Puts the user into edit mode on contractor id with the focus in Edit3.
    void startEditing(qint64 id) {
        // The order matters: the row is chosen while nothing is being edited, so no question can
        // arise, then the switch enables the fields, and only then can Edit3 take the focus.
        // Leaving Edit3 afterwards is what marks the data as modified, even when nothing was
        // typed.
        clickRowOf(id);
        ASSERT_EQ(currentId(), id);
        click(ui().ECSwitch2);
        ASSERT_TRUE(ui().ECSwitch2->isChecked());
        click(ui().Edit3);
        ASSERT_TRUE(ui().Edit3->hasFocus());
    }
    // Counts only boxes of kind Question, the unsaved-changes and changed-elsewhere ones. The NIP
    // checksum box is recorded as Pytanie and is not included, so tests that care about every box
    // look at shown->shown().size().
    size_t questions() {
        size_t n = 0;
        for (const auto& s : shown->shown())
            n += s.kind == RecordingMessageService::Shown::Question;
        return n;
    }

    static std::unique_ptr<Connection> db_;
    tav::test::RecordedMessages shown;
    // Passed to the tab by reference to be shared between tabs. Tests read it to see the edit
    // state, and one clears it to play the part of another tab.
    tav::ui::EditFlags flags;
    QWidget window;
    ContractorsTab* tab = nullptr;
};
std::unique_ptr<Connection> ContractorsTabTest::db_;

// ---------------------------------------------------------------- edit pattern

TEST_F(ContractorsTabTest, SwitchUnlocksTheFieldsAndSaveButtonOnly) {
    // The ten contractor fields and the save button. Memo3 and Button4, the note and its own save
    // button, are left out because they work without edit mode.
    const QList<QWidget*> locked{ui().Edit3,  ui().Edit4,  ui().Edit5,  ui().Edit6,
                                 ui().Edit7,  ui().Edit8,  ui().Edit9,  ui().Edit10,
                                 ui().Edit11, ui().Edit12, ui().Button8};
    for (QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(ui().Memo3->isEnabled());
    EXPECT_TRUE(ui().Button4->isEnabled());

    click(ui().ECSwitch2);
    for (QWidget* w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    // Switching off by hand keeps the modified mark.
    click(ui().Edit7);
    click(ui().ECSwitch2);
    // Edit7 was entered and left without typing. That alone sets the modified mark, and turning
    // the switch off locks the field but does not take the mark back.
    EXPECT_FALSE(ui().Edit7->isEnabled());
    EXPECT_TRUE(flags.FModified);
}

TEST_F(ContractorsTabTest, SwitchOnAndOffWithoutEnteringAFieldAsksNothing) {
    // Only entering and leaving a field marks the data as modified, so toggling the switch alone
    // must leave the list free to move.
    click(ui().ECSwitch2);
    click(ui().ECSwitch2);
    clickRowOf(kBarPct);
    EXPECT_EQ(currentId(), kBarPct);
    EXPECT_EQ(questions(), 0u);
    EXPECT_FALSE(flags.FModified);
}

// The first move after a field was entered and left without typing, for each
// answer to the question.
struct FirstMoveCase {
    // Becomes part of the generated test name, where gtest accepts only ASCII letters, digits and
    // underscores; hence "Zamkniete" without the Polish letter.
    const char* name;
    Answer answer;
    // The contractor expected to be current after the click: the edited one if the move was
    // refused, the clicked one otherwise.
    qint64 rowAfter;
    bool modifiedAfter;
    // Expected FOczekujeZapisu: set when the user chose to save, after which the list stays put
    // until that save happens.
    bool awaitingAfter;
    bool switchOnAfter;
};

// Without this gtest would print the struct as raw bytes on failure. It is found through
// argument-dependent lookup, so it has to stay in the same namespace as FirstMoveCase.
void PrintTo(const FirstMoveCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstMoveTest : public ContractorsTabTest,
                      public ::testing::WithParamInterface<FirstMoveCase> {};

TEST_P(FirstMoveTest, LeavingAFieldWithoutTypingAsksOnTheNextMove) {
    const FirstMoveCase c = GetParam();
    startEditing(kOgrody);
    // Set before the click because the question is asked and answered inside it; by the time
    // clickRowOf returns the box has gone.
    shown->setNextAnswer(c.answer);
    clickRowOf(kKwiaty); // the click takes the focus from Edit3, then moves the list

    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(shown->shown().back().text, "Masz niezapisane zmiany. Kliknij \"Tak\", aby zapisać "
                                          "dane, lub \"Nie\", aby je porzucić.");
    EXPECT_EQ(currentId(), c.rowAfter);
    // When the move is refused, the grid must put its highlight back on the edited contractor.
    // Otherwise the user would see one row marked and another in the fields.
    EXPECT_EQ(ui().DBGrid3->currentIndex().row(), tab->ZQuery3.row());
    EXPECT_EQ(flags.FModified, c.modifiedAfter);
    EXPECT_EQ(flags.FOczekujeZapisu, c.awaitingAfter);
    EXPECT_EQ(ui().ECSwitch2->isChecked(), c.switchOnAfter);
    // Compares the field with the database row of the expected contractor, which proves the fields
    // were reloaded on a move and left alone on a refusal.
    EXPECT_EQ(ui().Edit3->text(), stored(c.rowAfter, "nazwa"));
}

// Yes refuses the move and waits for the save. No moves and clears everything. Closing the box
// also moves and turns the switch off, but leaves FModified set, so the following move asks again.
INSTANTIATE_TEST_SUITE_P(
    Answers, FirstMoveTest,
    ::testing::Values(FirstMoveCase{"Tak", Answer::Yes, kOgrody, true, true, true},
                      FirstMoveCase{"Nie", Answer::No, kKwiaty, false, false, false},
                      FirstMoveCase{"Zamkniete", Answer::Closed, kKwiaty, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ContractorsTabTest, YesKeepsTheEditsAndTheRowUntilSaveWhichStaysOnTheContractor) {
    startEditing(kBarPct);
    // Selecting all first makes the typed text replace the old name instead of being added to it.
    ui().Edit3->selectAll();
    QTest::keyClicks(ui().Edit3, "Bar Pod Debem");
    click(ui().Edit7);
    ui().Edit7->selectAll();
    QTest::keyClicks(ui().Edit7, "5550001119");

    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kHotel);
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(currentId(), kBarPct);
    EXPECT_EQ(ui().Edit3->text(), "Bar Pod Debem");
    EXPECT_TRUE(ui().ECSwitch2->isChecked());

    // Every further attempt is refused without a word.
    clickRowOf(kKwiaty);
    // Keyboard moves reach the list by another route than clicks, so they are tried too: one step
    // down and a jump to the first row.
    QTest::keyClick(ui().DBGrid3, Qt::Key_Down);
    QTest::keyClick(ui().DBGrid3, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(currentId(), kBarPct);
    EXPECT_EQ(questions(), 1u);
    // Counts boxes of every kind, so a refusal that showed a plain message instead of a question
    // would also fail here.
    EXPECT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(ui().Edit7->text(), "5550001119");

    click(ui().Button8);
    EXPECT_EQ(stored(kBarPct, "nazwa"), "Bar Pod Debem");
    EXPECT_EQ(stored(kBarPct, "NIP"), "5550001119");
    // A field that was not edited has to survive the save unchanged, including its percent sign.
    EXPECT_EQ(stored(kBarPct, "skrot"), "Pod 100%");
    // The hotel was the row clicked while the edits were pending. A save that followed the click
    // instead of the current contractor would have overwritten it.
    EXPECT_EQ(stored(kHotel, "nazwa"), "Hotel Zacisze Sp. z o.o.");
    EXPECT_EQ(currentId(), kBarPct);
    EXPECT_EQ(ui().DBGrid3->currentIndex().row(), tab->ZQuery3.row());
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch2->isChecked());
    EXPECT_FALSE(ui().Edit3->isEnabled());
    EXPECT_EQ(shown->shown().size(), 1u); // no message on success

    // The save cleared both flags, so the list moves again without a question.
    clickRowOf(kKwiaty);
    EXPECT_EQ(currentId(), kKwiaty);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(ContractorsTabTest, NoMovesToTheClickedRowAndDropsTheEdits) {
    startEditing(kHotel);
    QTest::keyClicks(ui().Edit3, " ZMIANA");
    shown->setNextAnswer(Answer::No);
    clickRowOf(kBarPct);
    EXPECT_EQ(currentId(), kBarPct);
    EXPECT_EQ(ui().Edit3->text(), "Bar 'Pod 100%' s.c.");
    EXPECT_EQ(ui().Edit8->text(), "Pod 100%");
    EXPECT_EQ(stored(kHotel, "nazwa"), "Hotel Zacisze Sp. z o.o.");

    // Going back reloads the hotel from the stored data, so the dropped " ZMIANA" must not
    // reappear. The question count stays at one because the answer No had already cleared the
    // flags.
    clickRowOf(kHotel);
    EXPECT_EQ(ui().Edit3->text(), "Hotel Zacisze Sp. z o.o.");
    EXPECT_EQ(questions(), 1u);
}

TEST_F(ContractorsTabTest, ClosedBoxMovesAndTheNextMoveAsksAgain) {
    startEditing(kHotel);
    shown->setNextAnswer(Answer::Closed);
    clickRowOf(kOgrody);
    EXPECT_EQ(currentId(), kOgrody);
    shown->setNextAnswer(Answer::No);
    // No field was entered since the first move; the second question comes only from the FModified
    // mark that closing the box left set.
    clickRowOf(kKwiaty);
    EXPECT_EQ(currentId(), kKwiaty);
    EXPECT_EQ(questions(), 2u);
    EXPECT_FALSE(flags.FModified);
}

TEST_F(ContractorsTabTest, ShowingATabDropsEditsWithoutAQuestion) {
    startEditing(kBarPct);
    QTest::keyClicks(ui().Edit3, " ZMIANA");
    // Brings the tab into its most locked state, with a save awaited and moves refused, so that
    // tabShow has everything to undo.
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kKwiaty);
    ASSERT_TRUE(flags.FOczekujeZapisu);

    tab->tabShow();
    EXPECT_EQ(questions(), 1u);
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch2->isChecked());
    // Showing the tab starts again from the first row and does not return to the contractor that
    // was being edited.
    EXPECT_EQ(currentId(), kHotel);
    EXPECT_EQ(ui().Edit3->text(), "Hotel Zacisze Sp. z o.o.");
    EXPECT_EQ(stored(kBarPct, "nazwa"), "Bar 'Pod 100%' s.c.");

    clickRowOf(kKwiaty);
    EXPECT_EQ(currentId(), kKwiaty);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(ContractorsTabTest, AnotherTabClearingTheSharedFlagsFreesThisList) {
    startEditing(kHotel);
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kKwiaty);
    ASSERT_EQ(currentId(), kHotel);

    // Only the shared flags change here; the tab is told nothing. The next click succeeds because
    // the list looks at the flags at the time of the move and keeps no private copy of the
    // refusal.
    flags.clear(); // a save or a refresh on another tab
    clickRowOf(kKwiaty);
    EXPECT_EQ(currentId(), kKwiaty);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(ContractorsTabTest, FieldLosingTheFocusToEditModeEndingIsNotAnEdit) {
    startEditing(kBar1000);
    // The program's refresh turns edit mode off under the focused field.
    tab->OdswiezZQuery3();
    // Qt takes the focus away from a focused widget when it is disabled, so Edit3 loses the focus
    // here as well. If that counted as leaving a field, FModified would be set and the next click
    // would ask about edits nobody made.
    EXPECT_FALSE(ui().Edit3->isEnabled());
    EXPECT_FALSE(flags.FModified);
    clickRowOf(kHotel);
    EXPECT_EQ(currentId(), kHotel);
    EXPECT_EQ(questions(), 0u);
}

TEST_F(ContractorsTabTest, FailedSaveKeepsTheInputTheSwitchAndTheFlags) {
    startEditing(kOgrody);
    click(ui().Edit5);
    ui().Edit5->selectAll();
    QTest::keyClicks(ui().Edit5, "30-001-999"); // longer than the column
    shown->setNextAnswer(Answer::Yes);
    // Answering Yes first sets FOczekujeZapisu, so the test can show that a failed save does not
    // release the list.
    clickRowOf(kHotel);
    ASSERT_TRUE(flags.FOczekujeZapisu);

    click(ui().Button8);
    // The question from the move and the error from the save.
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    EXPECT_EQ(stored(kOgrody, "kod"), "30-001");
    EXPECT_EQ(ui().Edit5->text(), "30-001-999");
    EXPECT_TRUE(ui().ECSwitch2->isChecked());
    EXPECT_TRUE(flags.FOczekujeZapisu);
    EXPECT_EQ(currentId(), kOgrody);

    // The switch is still on, so the user corrects the field and saves again without selecting the
    // contractor or entering edit mode a second time.
    ui().Edit5->selectAll();
    QTest::keyClicks(ui().Edit5, "30-002");
    click(ui().Button8);
    EXPECT_EQ(stored(kOgrody, "kod"), "30-002");
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_EQ(currentId(), kOgrody);
}

// ---------------------------------------------------------------- NIP

TEST_F(ContractorsTabTest, SavedNipIsDigitsOnlyAndABadChecksumAsksWithNoAsTheDefault) {
    startEditing(kOgrody);
    click(ui().Edit7);
    ui().Edit7->selectAll();
    QTest::keyClicks(ui().Edit7, "12345abcde");
    EXPECT_EQ(ui().Edit7->text(), "12345") << "letters are refused as they are typed";

    // A bad checksum asks; no answer given is the box's default, "Nie".
    ui().Edit7->setText("123-456-32-17");
    // The check digit is the weighted sum of the first nine digits modulo 11. With weights 6, 5,
    // 7, 2, 3, 4, 5, 6, 7 the digits 123456321 give 118, and 118 mod 11 is 8. So 1234563217 fails
    // and 1234563218, used below, passes.
    click(ui().Button8);
    ASSERT_EQ(shown->shown().size(), 1u);
    // A separate kind from Question: here the unanswered box counts as No, so a bad number is
    // stored only on an explicit Yes.
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Pytanie);
    EXPECT_EQ(shown->lastText(),
              "NIP 1234563217 jest niepoprawny (błędna suma kontrolna). Zapisać mimo to?");
    EXPECT_EQ(stored(kOgrody, "NIP"), "6793941745");
    EXPECT_TRUE(ui().ECSwitch2->isChecked()) << "the input stays for correction";

    shown->setNextAnswer(Answer::Yes);
    click(ui().Button8);
    EXPECT_EQ(stored(kOgrody, "NIP"), "1234563217");

    // A valid NIP typed with the usual hyphens is stored as digits, unasked;
    // so is an empty one.
    shown->clear();
    for (const auto& [typed, kept] :
         {std::pair{"123-456-32-18", "1234563218"}, std::pair{"", ""}}) {
        // Each successful save turns the switch off, so every pass has to turn it on again before
        // it can save.
        click(ui().ECSwitch2);
        ui().Edit7->setText(QString::fromUtf8(typed));
        click(ui().Button8);
        EXPECT_EQ(stored(kOgrody, "NIP"), QString::fromUtf8(kept));
    }
    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();

    // Letters already stored are refused with a message, not stored again.
    db_->execute("UPDATE tav_kontrahenci SET NIP = 'PL12345' WHERE id = 2");
    // The UPDATE went past the tab, so the row has to be read again; otherwise Edit7 would still
    // hold the previous NIP and the letters would not take part in the save.
    tab->OdswiezZQuery3();
    click(ui().ECSwitch2);
    click(ui().Button8);
    ASSERT_EQ(shown->shown().size(), 1u);
    // A plain message, not a question: unlike a bad checksum, letters cannot be confirmed and
    // stored anyway.
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Message);
    EXPECT_TRUE(shown->lastText().contains("cyfr")) << shown->lastText().toStdString();
    EXPECT_TRUE(ui().ECSwitch2->isChecked());
}

TEST_F(ContractorsTabTest, SavingAContractorDeletedElsewhereSaysSoAndShowsWhatIsStored) {
    startEditing(kKwiaty);
    QTest::keyClicks(ui().Edit3, " i synowie");
    // A second connection to the same database plays the other workstation.
    Connection other;
    other.open(tav::test::privateServer("t_contractors_tab"));
    other.execute("DELETE FROM tav_kontrahenci WHERE id = :id", {{"id", kKwiaty}});

    click(ui().Button8);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    EXPECT_TRUE(shown->lastText().contains("zmieniony lub usunięty na innym stanowisku"))
        << shown->lastText().toStdString();
    // The failed save also reloads the list, so the deleted contractor disappears from it. With
    // its row gone the list goes to the first one, and edit mode ends because there is nothing
    // left to save.
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kHotel, kOgrody, kBarPct, kBar1000}));
    EXPECT_EQ(currentId(), kHotel);
    EXPECT_FALSE(ui().ECSwitch2->isChecked());
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);

    // The note of a contractor deleted elsewhere is not reported as saved either.
    clickRowOf(kBar1000);
    other.execute("DELETE FROM tav_kontrahenci WHERE id = :id", {{"id", kBar1000}});
    ui().Memo3->setPlainText("Dzwonic po 16");
    click(ui().Button4);
    // The count is cumulative: one error for the fields and one for the note.
    EXPECT_EQ(shown->shown().size(), 2u);
    EXPECT_TRUE(shown->lastText().contains("innym stanowisku"));
    EXPECT_EQ(listedIds().size(), 3u);
}

// ---------------------------------------------------------------- note

TEST_F(ContractorsTabTest, NoteIsSavedOutsideEditModeAndDropsUnsavedFieldEdits) {
    clickRowOf(kOgrody);
    ui().Memo3->setFocus();
    QTest::keyClicks(ui().Memo3, "Dzwonic po 16");
    click(ui().Button4);
    EXPECT_EQ(stored(kOgrody, "uwagi"), "Dzwonic po 16");
    EXPECT_EQ(currentId(), kOgrody);

    click(ui().ECSwitch2);
    click(ui().Edit4);
    // An unsaved change to the address, made only to show that saving the note neither stores it
    // nor keeps it on the form.
    QTest::keyClicks(ui().Edit4, " m. 2");
    ui().Memo3->setFocus();
    // Typing goes in wherever the cursor stands, and the expected text needs the addition after
    // the existing note.
    ui().Memo3->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui().Memo3, ", nie w soboty");
    click(ui().Button4);
    EXPECT_EQ(stored(kOgrody, "uwagi"), "Dzwonic po 16, nie w soboty");
    EXPECT_EQ(stored(kOgrody, "adres"), "ul. Polna 1");
    // Saving the note reloads the contractor, so the field shows the stored address again, the
    // switch goes off and the flags are cleared, all without a question.
    EXPECT_EQ(ui().Edit4->text(), "ul. Polna 1");
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(ui().ECSwitch2->isChecked());
    EXPECT_EQ(questions(), 0u);
}

// ---------------------------------------------------------------- turnover

TEST_F(ContractorsTabTest, TurnoverIsTheNetSumOverAllKindsAndYears) {
    EXPECT_EQ(currentId(), kHotel);
    EXPECT_EQ(ui().DBText1->text(), "28,47"); // 2 × 10,50 + 1,5 × 3,00 + 3 × 0,99
    clickRowOf(kOgrody);
    // A contractor without documents shows a formatted zero, not an empty field.
    EXPECT_EQ(ui().DBText1->text(), "0,00");
    clickRowOf(kBarPct);
    EXPECT_EQ(ui().DBText1->text(), "5,00");
    clickRowOf(kKwiaty);
    EXPECT_EQ(ui().DBText1->text(), "0,00");
}

// ---------------------------------------------------------------- delete

TEST_F(ContractorsTabTest, DeleteIsRefusedForAContractorWithDocuments) {
    clickRowOf(kBarPct);
    click(ui().Button6);
    // One box only: the documents are found before the user is asked anything, so there is no
    // question to answer.
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Message);
    EXPECT_EQ(shown->shown()[0].text, "Nie można skasować kontrahenta:\r\nBar 'Pod 100%' "
                                      "s.c.\r\nKontrahent posiada dok. sprzedaży.");
    EXPECT_EQ(stored(kBarPct, "nazwa"), "Bar 'Pod 100%' s.c.");
    EXPECT_EQ(currentId(), kBarPct);
}

TEST_F(ContractorsTabTest, DeleteAsksAndNoCancelsYesDeletesAndGoesToTheFirstRow) {
    clickRowOf(kOgrody);
    shown->setNextAnswer(Answer::No);
    click(ui().Button6);
    // The question and the notice that the operation was cancelled.
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown()[0].text, "Czy na pewno chcesz usunąć kontrahenta\r\nOgrody Nowak?");
    EXPECT_EQ(shown->shown()[1].text, "Operacja anulowana.");
    EXPECT_EQ(listedIds().size(), 5u);
    EXPECT_EQ(currentId(), kOgrody);

    shown->setNextAnswer(Answer::Yes);
    click(ui().Button6);
    // The only new box is the second question; a successful delete is not announced.
    EXPECT_EQ(shown->shown().size(), 3u);
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_kontrahenci WHERE id = 2").integer(0, 0), 0);
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kHotel, kBarPct, kBar1000, kKwiaty}));
    EXPECT_EQ(tab->ZQuery3.row(), 0);
}

TEST_F(ContractorsTabTest, ADocumentAddedElsewhereWhileTheQuestionIsOpenKeepsTheContractor) {
    // The other workstation stores a document for Ogrody while this one asks.
    struct AddingWhileAsked : tav::RecordingMessageService {
        std::function<void()> meanwhile;
        // Runs the hook while the question counts as open, after the tab has decided to ask and
        // before it gets the answer. That is the gap in which another desk can add a document.
        Answer question(const QString& text, const QString& caption) override {
            // The exchange empties the hook before calling it, so the document is inserted once
            // even if another question follows.
            if (meanwhile)
                std::exchange(meanwhile, nullptr)();
            return tav::RecordingMessageService::question(text, caption);
        }
    } service;
    // Takes the place of the fixture's recorder, so the messages of this test land in service and
    // not in shown.
    tav::setMessageService(&service);
    Connection other;
    other.open(tav::test::privateServer("t_contractors_tab"));
    service.meanwhile = [&] {
        other.execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, "
                      "nr_kontrahenta) VALUES (15, 'p', '2025-03-03', '2025-03-03', :k)",
                      {{"k", kOgrody}});
    };
    clickRowOf(kOgrody);
    service.setNextAnswer(Answer::Yes);
    click(ui().Button6);
    // Has to happen before service goes out of scope, or the global message service would point to
    // a destroyed object.
    tav::setMessageService(&shown.service);

    // The user answered Yes and the contractor still stands, so the documents are checked again
    // after the answer. The refusal has the same text as when the documents were there from the
    // start.
    EXPECT_EQ(stored(kOgrody, "nazwa"), "Ogrody Nowak");
    EXPECT_EQ(
        service.lastText(),
        "Nie można skasować kontrahenta:\r\nOgrody Nowak\r\nKontrahent posiada dok. sprzedaży.");
}

TEST_F(ContractorsTabTest, DeleteWaitsForADocumentBeingStoredForTheContractor) {
    // Another workstation is in the middle of storing a document for Ogrody.
    Connection other;
    other.open(tav::test::privateServer("t_contractors_tab"));
    // The transaction stays open across the start of the delete, so the new document is inserted
    // but not yet committed when the delete looks for documents.
    tav::db::Transaction storing(other);
    other.execute(
        "INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, nr_kontrahenta) "
        "VALUES (15, 'p', '2025-03-03', '2025-03-03', :k)",
        {{"k", kOgrody}});

    // The delete runs in a thread on its own connection and bypasses the tab: if it blocked this
    // thread, the commit below could not be reached.
    Connection here;
    here.open(tav::test::privateServer("t_contractors_tab"));
    std::optional<tav::contractors::DeleteOutcome> outcome;
    std::string failure;
    std::thread deleting([&] {
        try {
            outcome = tav::contractors::deleteContractor(here, kOgrody);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    // Gives the delete time to reach the point where it must wait. If the thread is slower than
    // this, the document is already committed when it looks and the outcome is still HasDocuments,
    // so timing cannot make the test fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before the join: the delete waits for this transaction, and joining first would
    // leave each side waiting for the other.
    storing.commit();
    deleting.join();

    ASSERT_TRUE(failure.empty()) << failure;
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, tav::contractors::DeleteOutcome::HasDocuments);
    EXPECT_EQ(stored(kOgrody, "nazwa"), "Ogrody Nowak");
}

TEST_F(ContractorsTabTest, TwoWorkstationsAddingOneNipAtOnceStoreItOnce) {
    constexpr int kRounds = 60;
    // One connection for each thread, because the two desks must be separate sessions on the
    // server for their locks to compete.
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < 2; ++i) {
        connections.push_back(std::make_unique<Connection>());
        connections.back()->open(tav::test::privateServer("t_contractors_tab"));
    }
    // Lines both threads up at the start of each round so that their inserts really collide;
    // otherwise one thread could run ahead and the race would hardly be tested.
    std::barrier together(2);
    // One slot for each thread, so the threads write without a lock. The strings are read only
    // after both have been joined.
    std::vector<std::string> errors(2);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                tav::contractors::NewContractor c;
                // Both threads build the same number for a round, for example 9000000007 in round
                // 7. No contractor from the fixture has a NIP starting with 9, so the count below
                // sees only these rows.
                c.nip = QString::number(9000000000LL + round);
                c.nazwa = QStringLiteral("Stanowisko %1").arg(t);
                together.arrive_and_wait();
                try {
                    // The result is ignored because one desk losing the round is expected.
                    // Exceptions are caught inside the loop so that the thread still arrives at
                    // the barrier in the next round; if it left early, the other would wait
                    // forever.
                    tav::contractors::insertContractor(*connections[t], c);
                } catch (const std::exception& e) {
                    errors[t] = e.what();
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(errors[0] + errors[1], "");
    const auto rs = db_->query("SELECT COUNT(*), COUNT(DISTINCT NIP) FROM tav_kontrahenci "
                               "WHERE NIP LIKE '9%'");
    // The distinct count shows that every round stored its NIP, the plain count below that none
    // was stored twice. Either one alone would let a fault through.
    EXPECT_EQ(rs.integer(0, 1), kRounds);
    EXPECT_EQ(rs.integer(0, 0), kRounds) << "a NIP was stored twice";
}

// The edit path takes the lock adding takes: one desk adds a contractor with
// a NIP while the other gives that NIP to an existing contractor.
TEST_F(ContractorsTabTest, AddingAndEditingToOneNipAtOnceStoreItOnce) {
    constexpr int kRounds = 40;
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < 2; ++i) {
        connections.push_back(std::make_unique<Connection>());
        connections.back()->open(tav::test::privateServer("t_contractors_tab"));
    }
    std::barrier together(2);
    std::string unexpected;
    // Protects unexpected, which both threads may append to.
    std::mutex guard;
    std::atomic<int> stored = 0; // rounds in which a desk stored the NIP
    // Depends only on the round, so the two desks compete for the same number without passing it
    // between them.
    auto nipOf = [](int round) { return QString::number(9100000000LL + round); };
    std::thread adding([&] {
        for (int round = 0; round < kRounds; ++round) {
            tav::contractors::NewContractor c;
            c.nip = nipOf(round);
            c.nazwa = QStringLiteral("Nowy %1").arg(round);
            together.arrive_and_wait();
            try {
                // An empty result means the NIP was already taken, so has_value adds 1 for a
                // stored contractor and 0 for a refusal.
                stored += tav::contractors::insertContractor(*connections[0], c).has_value();
            } catch (const std::exception& e) {
                const std::lock_guard lock(guard);
                unexpected += e.what();
            }
        }
    });
    std::thread editing([&] {
        for (int round = 0; round < kRounds; ++round) {
            Connection& c = *connections[1];
            // Read before the barrier so that only the write itself races. Only this thread
            // changes contractor 2, so the value is still current when writeRow compares it.
            const auto before = c.query("SELECT NIP FROM tav_kontrahenci WHERE id = 2").value(0, 0);
            tav::db::RowWrite write{"tav_kontrahenci", "id", kOgrody};
            write.add("NIP", "NIP", before, nipOf(round));
            // The claim runs on the session that writeRow passes in, so the lock belongs to the
            // same session as the write it protects. The NIP is copied into the lambda.
            write.hold = [nip = nipOf(round)](Connection& session) {
                return tav::contractors::claimNip(session, nip, kOgrody);
            };
            together.arrive_and_wait();
            try {
                tav::db::writeRow(c, write);
                // Reached only when writeRow did not throw, so a refused edit is not counted.
                ++stored;
            } catch (const std::exception& e) {
                // Refused because the other desk stored the NIP first: right.
                if (std::string(e.what()).find("już istnieje") == std::string::npos) {
                    const std::lock_guard lock(guard);
                    unexpected += e.what();
                }
            }
        }
    });
    adding.join();
    editing.join();
    EXPECT_EQ(unexpected, "");
    const auto rs = db_->query(
        "SELECT COUNT(*), COUNT(DISTINCT NIP) FROM tav_kontrahenci WHERE NIP LIKE '91%'");
    // The counts are compared with each other and not with kRounds, because contractor 2 holds one
    // NIP at a time. If the edit wins rounds 0 and 1, the NIP of round 0 is no longer in the
    // table.
    EXPECT_EQ(rs.integer(0, 0), rs.integer(0, 1)) << "a NIP was stored twice";
    // Each round exactly one desk stored the NIP: both would be a duplicate
    // (the edit moves on to the next NIP), neither a refusal without cause.
    EXPECT_EQ(stored, kRounds);
}

TEST_F(ContractorsTabTest, EditGivingAnotherContractorsNipIsRefused) {
    startEditing(kOgrody);
    // This number has a valid checksum, so the checksum question does not come up and the single
    // box recorded is the refusal of a duplicate.
    ui().Edit7->setText("6830757876"); // the hotel's
    click(ui().Button8);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    EXPECT_TRUE(shown->lastText().contains("już istnieje")) << shown->lastText().toStdString();
    EXPECT_EQ(stored(kOgrody, "NIP"), "6793941745");
    EXPECT_TRUE(ui().ECSwitch2->isChecked()) << "the input stays for correction";
}

TEST_F(ContractorsTabTest, NipPastedInItsUsualFormsIsStoredAsTenDigits) {
    startEditing(kKwiaty);
    for (const char* pasted :
         {"PL 123-456-32-18", "123-456-32-18", "pl1234563218", "123 456 32 18"}) {
        // Cleared before each form so that insert meets an empty field, as a paste into it would.
        // All four forms must shrink to the same ten digits, with the prefix and separators
        // removed.
        ui().Edit7->clear();
        ui().Edit7->insert(QString::fromUtf8(pasted)); // what a paste does
        EXPECT_EQ(ui().Edit7->text(), "1234563218") << pasted;
    }
    click(ui().Button8);
    EXPECT_EQ(stored(kKwiaty, "NIP"), "1234563218");
    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
}

// Desk A renames the contractor while desk B changes its town.
TEST_F(ContractorsTabTest, SaveAfterAChangeElsewhereAsksAndReapplyingKeepsBoth) {
    startEditing(kOgrody);
    QTest::keyClicks(ui().Edit3, " s.c.");
    Connection deskB;
    deskB.open(tav::test::privateServer("t_contractors_tab"));
    // Changes a column the user at this desk has not touched, after the tab has read the row, so
    // the save finds a different row from the one it started with.
    deskB.execute("UPDATE tav_kontrahenci SET miasto = 'Skawina' WHERE id = 2");

    shown->setNextAnswer(Answer::No);
    click(ui().Button8);
    ASSERT_EQ(questions(), 1u);
    // The question names the field with the value this desk had read and the value stored now, so
    // the user can judge the other change.
    EXPECT_TRUE(shown->lastText().contains("Miasto: było „Kraków”, jest „Skawina”"))
        << shown->lastText().toStdString();
    // No gives up the save: nothing is written, and the form shows the row as the other desk left
    // it, without the typed " s.c.".
    EXPECT_EQ(stored(kOgrody, "nazwa"), "Ogrody Nowak");
    EXPECT_EQ(ui().Edit6->text(), "Skawina");
    EXPECT_EQ(ui().Edit3->text(), "Ogrody Nowak");

    // The reload made "Skawina" the known value, so a second change elsewhere is needed to bring
    // the question up again.
    deskB.execute("UPDATE tav_kontrahenci SET miasto = 'Myślenice' WHERE id = 2");
    startEditing(kOgrody);
    QTest::keyClicks(ui().Edit3, " s.c.");
    shown->setNextAnswer(Answer::Yes);
    click(ui().Button8);
    EXPECT_EQ(questions(), 2u);
    // Yes writes only the field changed here on top of the current row. Had the whole form been
    // written, the town would have gone back to "Skawina".
    EXPECT_EQ(stored(kOgrody, "nazwa"), "Ogrody Nowak s.c.");
    EXPECT_EQ(stored(kOgrody, "miasto"), "Myślenice");
    EXPECT_EQ(ui().Edit6->text(), "Myślenice");
    EXPECT_FALSE(ui().ECSwitch2->isChecked());
}

// ---------------------------------------------------------------- search

struct SearchCase {
    const char* typed;
    // The expected contractors in list order; empty means nothing should match.
    std::vector<qint64> found;
};

class SearchTest : public ContractorsTabTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, FindsTheTextItselfInShortNameNameOrNip) {
    const SearchCase c = GetParam();
    QTest::keyClicks(ui().EdKontrSearch, QString::fromUtf8(c.typed));
    // Checked straight after the last key, with no waiting, so the list has to follow the typing
    // at once.
    EXPECT_EQ(listedIds(), c.found);
    // An empty result has no first contractor to compare with the fields.
    if (!c.found.empty()) {
        EXPECT_EQ(tab->ZQuery3.row(), 0);
        EXPECT_EQ(ui().Edit3->text(), stored(c.found.front(), "nazwa"));
    }
    EXPECT_TRUE(shown->shown().empty());
}

// A NIP is matched after its separators are dropped: "683 075 78" becomes 68307578, which is part
// of 6830757876, and "551-" becomes 551, the start of two numbers. As a wildcard, the underscore
// in "Pod_100" would have matched both "Pod 100%" and "Pod 1000".
INSTANTIATE_TEST_SUITE_P(
    Texts, SearchTest,
    ::testing::Values(SearchCase{"100%", {kBarPct}}, // % is a character, not a wildcard
                      SearchCase{"'Pod", {kBarPct}}, // a quote reaches the server as data
                      SearchCase{"Pod 1", {kBarPct, kBar1000}}, // inside the short name
                      SearchCase{"zacisze", {kHotel}},          // the collation ignores case
                      SearchCase{"0757", {kHotel}},             // inside the NIP
                      SearchCase{"Pod_100", {}},                // _ is a character, not a wildcard
                      SearchCase{"   ", {1, 2, 3, 4, 5}},       // blanks only: the full list
                      SearchCase{"  Kwiaty ", {kKwiaty}},       // trimmed
                      SearchCase{"683-075-78-76", {kHotel}},    // a NIP typed with hyphens
                      SearchCase{"683 075 78", {kHotel}},       // or with blanks
                      SearchCase{"551-", {kBarPct, kBar1000}},  // part of one
                      SearchCase{"-", {}}));                    // separators alone match no NIP

TEST_F(ContractorsTabTest, SearchLeavesTheFlagsAndShowingTheTabClearsIt) {
    startEditing(kHotel);
    click(ui().EdKontrSearch);
    QTest::keyClicks(ui().EdKontrSearch, "Bar");
    // Clicking into the search box took the focus from Edit3, which set the mark. Filtering still
    // goes ahead without a question and does not clear it.
    EXPECT_TRUE(flags.FModified);
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kBarPct, kBar1000}));

    tab->tabShow();
    EXPECT_TRUE(ui().EdKontrSearch->text().isEmpty());
    EXPECT_EQ(listedIds().size(), 5u);
    EXPECT_FALSE(flags.FModified);
}

TEST_F(ContractorsTabTest, RefreshKeepsTheSearchAndTheRow) {
    QTest::keyClicks(ui().EdKontrSearch, "Bar");
    clickRowOf(kBar1000);
    db_->execute("UPDATE tav_kontrahenci SET miasto = 'Kalwaria' WHERE id = 4");
    tab->OdswiezZQuery3();
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kBarPct, kBar1000}));
    // The refresh finds the contractor again by itself; falling back to the first row would give
    // kBarPct.
    EXPECT_EQ(currentId(), kBar1000);
    EXPECT_EQ(ui().Edit6->text(), "Kalwaria");
}

// ---------------------------------------------------------------- add

TEST_F(ContractorsTabTest, AddGoesToTheLastRowWhereTheNewContractorStands) {
    clickRowOf(kBarPct);
    bool seen = false;
    // Queued before the click, because the click does not return until the modal dialog closes.
    // The timer then fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        seen = tav::DodajKlienta && tav::DodajKlienta->isVisible() && tav::DodajKlienta->isModal();
        // Stands in for the dialog's own insert, which has its own tests.
        db_->execute("INSERT INTO tav_kontrahenci (nazwa, skrot) VALUES ('Nowy Klient', 'Nowy')");
        if (tav::DodajKlienta)
            tav::DodajKlienta->reject();
    });
    click(ui().Button5);
    EXPECT_TRUE(seen);
    EXPECT_EQ(tav::DodajKlienta, nullptr);
    // The list runs in primary-key order and the new contractor gets the highest id, so it stands
    // last. Starting from kBarPct makes sure the tab really had to move.
    EXPECT_EQ(tab->ZQuery3.row(), tab->ZQuery3.rowCount() - 1);
    EXPECT_EQ(ui().Edit3->text(), "Nowy Klient");
    EXPECT_EQ(listedIds().size(), 6u);
}

// ---------------------------------------------------------------- sales summary

// Runs inspect inside the summary's modal loop and closes it there.
void inSummary(QWidget* button, const std::function<void(tav::TSprzedaz&)>& inspect) {
    bool ran = false;
    // The click below blocks until the summary closes, so the inspection has to be queued first
    // and runs from the summary's event loop.
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_NE(tav::FormSprzedaz, nullptr);
        // A failed ASSERT within inspect returns only from that lambda, so the closing click below
        // still happens and the test does not hang in the modal loop.
        inspect(*tav::FormSprzedaz);
        QTest::mouseClick(tav::FormSprzedaz->form()->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Guards against a false pass: if the summary did not open, none of the checks inside inspect
    // would have run.
    EXPECT_TRUE(ran);
    EXPECT_EQ(tav::FormSprzedaz, nullptr);
}

QString cell(const tav::ui::DBGrid* grid, int row, int col) {
    return grid->model()->index(row, col).data().toString();
}

// Returns the text as the user sees it. The grid's delegate may format a value, as for the date
// columns, and reading the model alone would skip that step; without a styled delegate the model's
// text is used.
QString shownCell(tav::ui::DBGrid* grid, int row, int col) {
    const QModelIndex index = grid->model()->index(row, col);
    const auto* delegate =
        qobject_cast<const QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
    return delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString();
}

TEST_F(ContractorsTabTest, SummaryListsTheDocumentsAndItsTotalIsTheSumOfTheirValues) {
    clickRowOf(kHotel);
    inSummary(ui().Button7, [&](tav::TSprzedaz& w) {
        auto& f = *w.form();
        EXPECT_EQ(w.windowTitle(), "Zestawienie sprzedaży");
        EXPECT_EQ(w.size(), QSize(517, 555));
        EXPECT_TRUE(f.GroupBox1->title().isEmpty());
        EXPECT_EQ(f.Label1->text(), "Hotel Zacisze Sp. z o.o.");
        EXPECT_EQ(f.Label2->text(), "Suma obrotów: 28,47");

        auto* grid = f.DBGrid1;
        ASSERT_EQ(grid->model()->rowCount(), 3);
        double sum = 0;
        // Keyed by document number, so the test does not depend on the order in which the summary
        // lists the rows.
        std::map<QString, QStringList> rows;
        for (int r = 0; r < 3; ++r) {
            rows[cell(grid, r, 0)] = {shownCell(grid, r, 1), shownCell(grid, r, 2),
                                      cell(grid, r, 3)};
            // Adds up the displayed texts and not the stored amounts, so the total is checked
            // against what the user can add by hand: 25,50 + 2,97 + 0,00 = 28,47.
            sum += *tav::fmt::parseNumber(cell(grid, r, 3));
        }
        // The number is put together from nr_dok, the year of the issue date and the kind in
        // capitals: document 7 of kind f, dated 2024-11-05, becomes 7/2024/F.
        EXPECT_EQ(rows["7/2024/F"], (QStringList{"05.11.2024", "04.11.2024", "25,50"}));
        EXPECT_EQ(rows["12/2025/P"], (QStringList{"14.02.2025", "14.02.2025", "2,97"}));
        // A document without items still gets a row, worth zero, so the summary lists every
        // document of the contractor.
        EXPECT_EQ(rows["13/2025/R"], (QStringList{"01.03.2025", "01.03.2025", "0,00"}));
        EXPECT_EQ("Suma obrotów: " + tav::fmt::money(sum), f.Label2->text());
    });
}

TEST_F(ContractorsTabTest, SummaryOfAContractorWithoutDocumentsIsEmpty) {
    clickRowOf(kOgrody);
    inSummary(ui().Button7, [&](tav::TSprzedaz& w) {
        EXPECT_EQ(w.form()->Label1->text(), "Ogrody Nowak");
        EXPECT_EQ(w.form()->Label2->text(), "Suma obrotów: 0,00");
        EXPECT_EQ(w.form()->DBGrid1->model()->rowCount(), 0);
    });
    EXPECT_EQ(currentId(), kOgrody);
}

// Each document counts what its invoice states: lines rounded to grosze, then
// added, so the turnover and the summary's rows agree with the printouts.
TEST_F(ContractorsTabTest, TurnoverAndSummaryAddLinesRoundedToGrosze) {
    db_->execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
                 "nr_kontrahenta) VALUES (5, 15, 'f', '2025-04-01', '2025-04-01', 2)");
    // 0,5 × 0,29 = 0,145 is 0,15 on the invoice, twice.
    db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, cena) VALUES "
                 "(5, 3, 'Sadzonka', 0.5, 0.29), (5, 3, 'Sadzonka', 0.5, 0.29)");
    // The items were inserted after the tab had read its data, so the list leaves for another
    // contractor and comes back to work out the turnover again.
    clickRowOf(kHotel);
    clickRowOf(kOgrody);
    // Adding first and rounding afterwards would give 0,145 + 0,145 = 0,29, so this value tells
    // the two orders apart.
    EXPECT_EQ(ui().DBText1->text(), "0,30");
    inSummary(ui().Button7, [&](tav::TSprzedaz& w) {
        EXPECT_EQ(w.form()->Label2->text(), "Suma obrotów: 0,30");
        ASSERT_EQ(w.form()->DBGrid1->model()->rowCount(), 1);
        EXPECT_EQ(cell(w.form()->DBGrid1, 0, 3), "0,30");
    });
}

} // namespace
