// The stock tab driven as the user drives it: clicks on grid rows, the edit
// switch, text typed into the fields and the filter, the new item dialog.
#include "stocktab.h"
#include "ui_stocktab.h"
#include "ui_tdodajtowar.h"

#include "ecswitch.h"
#include "editpattern.h"
#include "stockfixture.h"
#include "tdodajtowar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

using tav::Answer;
using tav::RecordingMessageService;
using tav::stock::StockTab;
using namespace stocktest;

namespace {

// Puts one StockTab into a real window and drives it with mouse and keyboard events; the tests
// then compare the form, the flags and the database row. The tab is a child of window, so window
// deletes it. flags is declared before window and therefore outlives both.
class StockTabTest : public StockDbTest {
protected:
    // The base class goes first because the tab needs db_. The window is shown and made active
    // before the tab is used, since field exits depend on real focus changes, and the queries are
    // opened before tabShow() works on the list.
    void SetUp() override {
        StockDbTest::SetUp();
        tab = new StockTab(*db_, flags, &window);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(tab);
        window.resize(1270, 620);
        showActive(&window);
        tab->openQueries();
        tab->tabShow();
    }

    Ui::StockTab& ui() { return *tab->form(); }
    qint64 currentId() { return tab->ZQuery4.fieldByName("id").AsInteger(); }
    // Read from the query and not from the grid, in list order, so comparisons against it check
    // the sorting as well as the content.
    std::vector<qint64> listedIds() {
        std::vector<qint64> ids;
        for (size_t r = 0; r < tab->ZQuery4.result().rowCount(); ++r)
            ids.push_back(tab->ZQuery4.result().integer(r, "id"));
        return ids;
    }
    // An id that is not listed gives the number of rows, one past the last index: with six rows, a
    // missing id returns 6. Callers compare against the list size to tell the two apart.
    int rowOf(qint64 id) {
        const auto ids = listedIds();
        return int(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    // Goes through the grid's model, so it returns the formatted text the user reads. The row
    // number comes from the query, which works as long as the grid shows rows in query order.
    QString cell(qint64 id, int column) {
        return ui().DBGrid4->model()->index(rowOf(id), column).data().toString();
    }
    void clickRowOf(qint64 id) {
        const int row = rowOf(id);
        // A fatal assertion leaves only this helper and the calling test carries on, which is why
        // startEditing() checks the current id again after the click.
        ASSERT_LT(row, int(listedIds().size()));
        auto* grid = ui().DBGrid4;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 1)).center());
    }
    // Replaces the text of a field the way the user does: click, select all, type.
    void retype(QLineEdit* field, const QString& text) {
        // The click moves the focus, so the field that had it before is left first. This field
        // keeps the focus afterwards: its own exit checks run when the test next clicks somewhere
        // else.
        click(field);
        field->selectAll();
        typeText(field, text);
    }
    // Types into the line edit of the box and picks no list entry, so the tab has to match the
    // text by itself.
    void retype(QComboBox* box, const QString& text) { retype(box->lineEdit(), text); }
    // The switch must be off on entry. The click toggles it, so a call while editing is already on
    // would turn it off and fail the check below.
    void startEditing(qint64 id) {
        clickRowOf(id);
        ASSERT_EQ(currentId(), id);
        click(ui().ECSwitch3);
        ASSERT_TRUE(ui().ECSwitch3->isChecked());
    }
    // Errors and plain messages share the same record, so a test that expects both a question and
    // an error counts the questions alone here.
    size_t questions() {
        return size_t(
            std::count_if(shown->shown().begin(), shown->shown().end(), [](const auto& s) {
                return s.kind == RecordingMessageService::Shown::Question;
            }));
    }

    tav::ui::EditFlags flags;
    QWidget window;
    StockTab* tab = nullptr;
};

// ---------------------------------------------------------------- list and fields

TEST_F(StockTabTest, GridShowsUnitNamesKindsAndNumbersWithADecimalComma) {
    const auto& columns = ui().DBGrid4->columns();
    // Fatal, because the loop below indexes titles, which has exactly six entries.
    ASSERT_EQ(columns.size(), 6u);
    const char* titles[] = {"ID", "Nazwa", "JM", "Wyr.", "Ilość", "Cena"};
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_EQ(columns[i].title, titles[i]);

    EXPECT_EQ(listedIds(), (std::vector<qint64>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(cell(kNawoz, 2), "kg");
    // The grid shows the stored letter; the word for it, Towar, appears in ComboBox3.
    EXPECT_EQ(cell(kNawoz, 3), "t");
    EXPECT_EQ(cell(kNawoz, 4), "12,5000");
    EXPECT_EQ(cell(kNawoz, 5), "19,99");
    EXPECT_EQ(cell(kKoszenie, 2), "usł.");
    // Stock may go below zero and is shown as it is, not cut off at 0.
    EXPECT_EQ(cell(kKora, 4), "-2,0000");
    // A unit code no unit has: the cell stays empty, the row is still listed.
    EXPECT_EQ(cell(kZiemia, 2), "");
    // A NULL price is blank in the grid, while the price field shows 0,00 for the same item.
    EXPECT_EQ(cell(kZiemia, 5), "");
}

TEST_F(StockTabTest, RowChangeFillsTheFieldsAndSelectsKindAndUnit) {
    clickRowOf(kNawoz);
    EXPECT_EQ(ui().Edit14->text(), "Nawóz 100% naturalny");
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "12,5000");
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "19,99");
    EXPECT_EQ(ui().ComboBox3->currentText(), "Towar");
    EXPECT_EQ(ui().ComboBox4->currentText(), "kg");
    EXPECT_EQ(ui().Edit21->text(), "5901234123457");
    // The unit list in name order, each entry carrying its code.
    ASSERT_EQ(ui().ComboBox4->count(), 4);
    EXPECT_EQ(ui().ComboBox4->itemText(0), "kg");
    EXPECT_EQ(ui().ComboBox4->itemText(3), "usł.");
    // The code travels as item data because the item row stores the code and not the name:
    // choosing "usł." stands for 22.
    EXPECT_EQ(ui().ComboBox4->itemData(3).toString(), "22");

    clickRowOf(kKoszenie);
    EXPECT_EQ(ui().ComboBox3->currentText(), "Usługa");
    EXPECT_EQ(ui().ComboBox4->currentText(), "usł.");

    // The row before this one had a unit, so the box must be emptied actively; otherwise "usł."
    // would stay on display for an item whose code matches no unit.
    clickRowOf(kZiemia);
    EXPECT_EQ(ui().ComboBox4->currentIndex(), -1);
    EXPECT_EQ(ui().ComboBox4->currentText(), "");
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "0,2500");
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "0,00"); // NULL price
}

TEST_F(StockTabTest, UnitAddedElsewhereAppearsOnTheNextRowChange) {
    // Code 99 is the one this item already carries without a matching unit. The insert comes after
    // the tab was shown, so a unit list read once at the start would still leave the box empty.
    db_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES (99, 'wor.', 'worek')");
    clickRowOf(kZiemia);
    EXPECT_EQ(ui().ComboBox4->currentText(), "wor.");
}

// ---------------------------------------------------------------- save

TEST_F(StockTabTest, SwitchUnlocksTheSixFieldsAndSaveButton) {
    // The same seven widgets are checked before and after the click, so a widget that was enabled
    // from the start cannot pass as unlocked.
    const QList<QWidget*> locked{ui().Edit14,    ui().FloatSpinEditEx1, ui().FloatSpinEditEx2,
                                 ui().ComboBox3, ui().ComboBox4,        ui().Edit21,
                                 ui().Button10};
    for (QWidget* w : locked)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Adding an item does not depend on the edit switch.
    EXPECT_TRUE(ui().Button9->isEnabled());
    click(ui().ECSwitch3);
    for (QWidget* w : locked)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(ui().ECSwitch3->text(), "Edycja");
}

TEST_F(StockTabTest, SaveWritesTheFieldsAndStaysOnTheItem) {
    startEditing(kTuja);
    // The quotes in the name must reach the server as data; pasted into the statement text they
    // would end the string early.
    retype(ui().Edit14, "Sadzonka 'Tuja' 80 cm");
    retype(ui().FloatSpinEditEx1, "4,75");
    retype(ui().FloatSpinEditEx2, "12,35");
    retype(ui().Edit21, "5900000000017");
    // Picks a list entry by its index, unlike the tests that type the unit's name.
    ui().ComboBox4->setCurrentIndex(ui().ComboBox4->findText("kpl."));
    click(ui().Button10);

    EXPECT_EQ(stored(kTuja, "nazwa"), "Sadzonka 'Tuja' 80 cm");
    // The comma typed as 4,75 becomes a decimal point, and the column returns four places: 4.7500.
    EXPECT_EQ(stored(kTuja, "ilosc"), "4.7500");
    EXPECT_EQ(stored(kTuja, "cena"), "12.35");
    EXPECT_EQ(stored(kTuja, "ean"), "5900000000017");
    EXPECT_EQ(stored(kTuja, "jm"), "21");
    EXPECT_EQ(stored(kTuja, "wyroznik"), "t");
    EXPECT_EQ(stored(kTuja, "vat"), "23"); // not this tab's to change
    // A second item is read back to show that the write was limited to the edited row.
    EXPECT_EQ(stored(kNawoz, "nazwa"), "Nawóz 100% naturalny");

    // Saving reloads the list, yet the list stays on the same item, and the new unit and price
    // already show in its row.
    EXPECT_EQ(currentId(), kTuja);
    EXPECT_EQ(cell(kTuja, 2), "kpl.");
    EXPECT_EQ(cell(kTuja, 5), "12,35");
    EXPECT_FALSE(ui().ECSwitch3->isChecked());
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_TRUE(shown->shown().empty()); // no message on success
}

TEST_F(StockTabTest, PriceTypedWithMoreDecimalsIsRefusedNotRounded) {
    startEditing(kKora);
    retype(ui().FloatSpinEditEx2, "5,556");
    // No message can appear before this click, because the check belongs to leaving the field.
    click(ui().Edit14); // leaving the field refuses it; the focus goes back
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_TRUE(shown->lastText().contains("najwyżej 2")) << shown->lastText().toStdString();
    // The refused text stays for the user to correct. Rounding would have turned 5,556 into 5,56
    // without a word.
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "5,556");
    EXPECT_EQ(stored(kKora, "cena"), "5.50");
}

// One way of filling the kind box: the item to edit, the text typed, and the letter expected in
// the row after saving.
struct KindCase {
    const char* name;
    qint64 item;
    const char* typed;
    const char* storedKind;
};

// Found by GoogleTest through argument lookup, so a failure prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class KindTest : public StockTabTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTest, KindBoxDecidesTheLetter) {
    const KindCase c = GetParam();
    startEditing(c.item);
    // Typed as text because the box also accepts words outside its list, which the "Produkt" cases
    // depend on.
    retype(ui().ComboBox3, QString::fromUtf8(c.typed));
    click(ui().Button10);
    EXPECT_EQ(stored(c.item, "wyroznik"), c.storedKind);
    // An unknown word is passed over without a message; the stored letter simply stays.
    EXPECT_EQ(shown->shown().size(), 0u);
}

// "Produkt" is tried on a good and on a service, so a fixed fallback letter would fail one of the
// two. The case names become part of the test names and must therefore keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, KindTest,
    ::testing::Values(KindCase{"GoodBecomesService", kNawoz, "Usługa", "u"},
                      KindCase{"ServiceBecomesGood", kKoszenie, "Towar", "t"},
                      KindCase{"ServiceStaysService", kKoszenie, "Usługa", "u"},
                      // Text that is neither kind leaves the item as it was.
                      KindCase{"TypedWordKeepsGood", kNawoz, "Produkt", "t"},
                      KindCase{"TypedWordKeepsService", kKoszenie, "Produkt", "u"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StockTabTest, UnitTypedByNameIsFoundAndAnUnknownOneLeavesNoUnit) {
    startEditing(kNawoz);
    retype(ui().ComboBox4, "szt.");
    click(ui().Button10);
    EXPECT_EQ(stored(kNawoz, "jm"), "20");

    // The save above switched editing off but stayed on the item, so turning the switch on again
    // is enough.
    click(ui().ECSwitch3);
    retype(ui().ComboBox4, "opak");
    click(ui().Button10);
    // A name that matches no unit is stored as NULL, not as the previous code 20, and the typed
    // word is gone from the box after the reload.
    EXPECT_TRUE(storedNull(kNawoz, "jm"));
    EXPECT_EQ(cell(kNawoz, 2), "");
    EXPECT_EQ(ui().ComboBox4->currentText(), "");
    EXPECT_TRUE(shown->shown().empty());
}

TEST_F(StockTabTest, FailedSaveKeepsTheInputTheSwitchAndTheFlags) {
    startEditing(kNawoz);
    retype(ui().FloatSpinEditEx1, "13");
    // The answer has to be queued before the click that asks; with an empty queue the recorder
    // says No, which would drop the edits and move on.
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kKoszenie);
    ASSERT_TRUE(flags.FOczekujeZapisu);

    // Another desk holds the row past the wait this session allows.
    tav::db::Connection other;
    other.open(tav::test::privateServer("t_stock"));
    other.execute("START TRANSACTION");
    // Locks the row being edited. The lock lasts until the ROLLBACK below, so the save in between
    // has to wait and then fail.
    other.query("SELECT * FROM tav_magazyn WHERE id = 2 FOR UPDATE");
    // Set on the connection the tab itself uses, so its save gives up after one second instead of
    // the server's default wait.
    db_->execute("SET SESSION innodb_lock_wait_timeout = 1");
    click(ui().Button10);
    db_->execute("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    other.execute("ROLLBACK");

    // The first entry is the question about unsaved changes from the row click, the second is the
    // failed save.
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    // Told in Polish, the server's words kept in the details.
    EXPECT_TRUE(shown->lastText().contains("zmieniany na innym stanowisku"))
        << shown->lastText().toStdString();
    EXPECT_TRUE(shown->shown().back().details.contains("Lock wait timeout"));
    EXPECT_EQ(stored(kNawoz, "ilosc"), "12.5000");
    // The entry 13 was formatted to four places when the field was left, and survives the failed
    // save in that form.
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "13,0000");
    EXPECT_TRUE(ui().ECSwitch3->isChecked());
    EXPECT_TRUE(flags.FOczekujeZapisu);
    EXPECT_EQ(currentId(), kNawoz);

    // With the lock gone the same input is saved by pressing the button again; nothing has to be
    // typed or switched a second time.
    click(ui().Button10);
    EXPECT_EQ(stored(kNawoz, "ilosc"), "13.0000");
    EXPECT_FALSE(flags.FOczekujeZapisu);
}

TEST_F(StockTabTest, QuantityBeyondTheColumnIsRefusedAtEntry) {
    startEditing(kNawoz);
    retype(ui().FloatSpinEditEx1, "1000000000000"); // 13 digits, the column keeps 11
    click(ui().Edit14);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_TRUE(shown->lastText().contains("zakres")) << shown->lastText().toStdString();
    // The number is neither cut nor replaced, so the user sees exactly what was refused.
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "1000000000000");
    EXPECT_EQ(stored(kNawoz, "ilosc"), "12.5000");
}

// Desk A edits the price while desk B sells two of the item.
TEST_F(StockTabTest, PriceSavedAfterASaleElsewhereAsksAndNeverPutsTheQuantityBack) {
    tav::db::Connection deskB;
    deskB.open(tav::test::privateServer("t_stock"));
    // Subtracts inside the database, as a sale would, so the expected stock runs 12.5, 10.5, 8.5
    // over the two calls.
    auto sellTwo = [&] {
        deskB.execute("UPDATE tav_magazyn SET ilosc = ilosc - 2 WHERE id = :id", {{"id", kNawoz}});
    };

    startEditing(kNawoz);
    retype(ui().FloatSpinEditEx2, "21,50");
    sellTwo();
    // Queued before the save, which notices the other desk's change and asks.
    shown->setNextAnswer(Answer::No); // drop my change
    click(ui().Button10);
    ASSERT_EQ(questions(), 1u);
    const QString told = shown->lastText();
    EXPECT_TRUE(told.startsWith("Rekord został w międzyczasie zmieniony na innym stanowisku"))
        << told.toStdString();
    // The question names the column changed elsewhere with its old and new value; the next check
    // looks for the price the user was about to write.
    EXPECT_TRUE(told.contains("Ilość: było „12,5000”, jest „10,5000”")) << told.toStdString();
    EXPECT_TRUE(told.contains("Cena: „21,50”")) << told.toStdString();
    EXPECT_EQ(stored(kNawoz, "cena"), "19.99");
    EXPECT_EQ(stored(kNawoz, "ilosc"), "10.5000");
    // The fields show what is stored now.
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "10,5000");
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "19,99");
    EXPECT_FALSE(ui().ECSwitch3->isChecked());

    // A fresh edit on the reloaded row: it starts from 10,5000, so the second sale counts as a new
    // change and asks again.
    startEditing(kNawoz);
    retype(ui().FloatSpinEditEx2, "21,50");
    sellTwo();
    shown->setNextAnswer(Answer::Yes); // my change on top of the sale
    click(ui().Button10);
    EXPECT_EQ(questions(), 2u);
    EXPECT_EQ(stored(kNawoz, "cena"), "21.50");
    // The field still held 10,5000 when the save ran. Writing it back would have cancelled the
    // second sale, so 10.5 - 2 = 8.5 proves that the price was written without the quantity.
    EXPECT_EQ(stored(kNawoz, "ilosc"), "8.5000");
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "8,5000");
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
}

// Without a change elsewhere nothing is asked, and a quantity the user did not
// touch is not part of the write: a sale that lands between the check and
// the refresh is not undone.
TEST_F(StockTabTest, SaveWithoutAChangeElsewhereAsksNothing) {
    startEditing(kTuja);
    retype(ui().FloatSpinEditEx2, "12,50");
    click(ui().Button10);
    EXPECT_EQ(questions(), 0u);
    EXPECT_EQ(stored(kTuja, "cena"), "12.50");
    // The quantity was not typed into, and its stored value is the same after the price went in.
    EXPECT_EQ(stored(kTuja, "ilosc"), "3.0000");
}

TEST_F(StockTabTest, SavingAnItemDeletedElsewhereSaysSoAndShowsWhatIsStored) {
    startEditing(kTuja);
    retype(ui().Edit14, "Tuja szmaragd");
    tav::db::Connection other;
    other.open(tav::test::privateServer("t_stock"));
    other.execute("DELETE FROM tav_magazyn WHERE id = :id", {{"id", kTuja}});

    click(ui().Button10);
    // Exactly one box: with the row gone there is nothing to choose between, so the user is told
    // and not asked.
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown().back().kind, RecordingMessageService::Shown::Error);
    EXPECT_TRUE(shown->lastText().contains("zmieniony lub usunięty na innym stanowisku"))
        << shown->lastText().toStdString();
    // Equal to the list size means not listed, see rowOf().
    EXPECT_EQ(rowOf(kTuja), int(listedIds().size()));
    EXPECT_FALSE(ui().ECSwitch3->isChecked());
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    // Searches by the typed name, so a save that put the item back under any id would be caught.
    EXPECT_EQ(count("tav_magazyn WHERE nazwa = 'Tuja szmaragd'"), 0);
}

// ---------------------------------------------------------------- edit pattern

TEST_F(StockTabTest, YesKeepsTheRowAndTheEditsUntilSave) {
    startEditing(kKora);
    retype(ui().Edit14, "Kora sosnowa 80 l");
    // Yes means the user wants to save first, so the list must not move.
    shown->setNextAnswer(Answer::Yes);
    clickRowOf(kKoszenie); // the click leaves the field, then moves the list
    ASSERT_EQ(questions(), 1u);
    EXPECT_EQ(shown->shown().back().text, tav::ui::EditPattern::unsavedChangesQuestion());
    EXPECT_EQ(currentId(), kKora);
    EXPECT_EQ(ui().Edit14->text(), "Kora sosnowa 80 l");
    EXPECT_TRUE(ui().ECSwitch3->isChecked());

    // While the save is awaited, mouse and keyboard both leave the list where it is, and the
    // question is not repeated.
    clickRowOf(kNawoz);
    QTest::keyClick(ui().DBGrid4, Qt::Key_Down);
    EXPECT_EQ(currentId(), kKora);
    EXPECT_EQ(questions(), 1u);

    click(ui().Button10);
    EXPECT_EQ(stored(kKora, "nazwa"), "Kora sosnowa 80 l");
    EXPECT_EQ(currentId(), kKora);
    // The save ended the waiting, so the same click that was held back before now moves the list
    // without a question.
    clickRowOf(kKoszenie);
    EXPECT_EQ(currentId(), kKoszenie);
    EXPECT_EQ(questions(), 1u);
}

TEST_F(StockTabTest, NoMovesAndDropsTheEdits) {
    startEditing(kKora);
    retype(ui().FloatSpinEditEx2, "99,99");
    shown->setNextAnswer(Answer::No);
    clickRowOf(kTuja);
    EXPECT_EQ(questions(), 1u);
    EXPECT_EQ(currentId(), kTuja);
    EXPECT_FALSE(ui().ECSwitch3->isChecked());
    EXPECT_FALSE(flags.FModified);
    // Returning to the item shows that 99,99 was dropped from the form as well as kept out of the
    // database.
    clickRowOf(kKora);
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "5,50");
    EXPECT_EQ(stored(kKora, "cena"), "5.50");
}

TEST_F(StockTabTest, LeavingTheUnitBoxWithoutChangingItCountsAsAnEdit) {
    startEditing(kKora);
    // Only enters and leaves the box. The exit itself sets the flag; the text is not compared with
    // what was there before.
    click(ui().ComboBox4->lineEdit());
    click(ui().Edit21);
    EXPECT_TRUE(flags.FModified);
}

// ---------------------------------------------------------------- filter

struct FilterCase {
    const char* typed;
    // Expected ids in list order, since the comparison is between whole vectors.
    std::vector<qint64> found;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << '"' << c.typed << '"';
}

class FilterTest : public StockTabTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterTest, MatchesTheTextItselfAnywhereInTheName) {
    const FilterCase c = GetParam();
    typeText(ui().Edit13, QString::fromUtf8(c.typed));
    EXPECT_EQ(listedIds(), c.found);
    // With no match there is no first row to compare, and front() on an empty vector would be
    // undefined.
    if (!c.found.empty()) {
        EXPECT_EQ(tab->ZQuery4.row(), 0);
        // The list lands on the first match and the fields follow it, not the item shown before
        // the filter.
        EXPECT_EQ(ui().Edit14->text(), stored(c.found.front(), "nazwa"));
    }
    EXPECT_TRUE(shown->shown().empty());
}

// An unescaped "100%" would also find "Sadzonka 'Tuja' 1000", because the percent sign would match
// the last 0; expecting kNawoz alone rules that out.
INSTANTIATE_TEST_SUITE_P(
    Texts, FilterTest,
    ::testing::Values(FilterCase{"100%", {kNawoz}},  // % is a character, not a wildcard
                      FilterCase{"'Tuja'", {kTuja}}, // a quote reaches the server as data
                      FilterCase{"Kora_s", {kKora}}, // _ is a character, not a wildcard
                      FilterCase{"sosnow", {kKora, kKoraWorek}},
                      FilterCase{"TRAWNIK", {kKoszenie}}, // the collation ignores case
                      FilterCase{"NAWÓZ", {kNawoz}},
                      FilterCase{"   ", {1, 2, 3, 4, 5, 6}}, // blanks only: the full list
                      FilterCase{"  Ziemia ", {kZiemia}},    // trimmed
                      FilterCase{"brak", {}}));

TEST_F(StockTabTest, RefreshKeepsTheFilterAndTheItem) {
    typeText(ui().Edit13, "Kora");
    // The second of the two matches is chosen, so a refresh that fell back to the first row would
    // be noticed.
    clickRowOf(kKoraWorek);
    // What the sales tab does after its items moved stock.
    db_->execute("UPDATE tav_magazyn SET ilosc = ilosc - 3 WHERE id = 6");
    tab->OdswiezZQuery4();
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kKora, kKoraWorek}));
    EXPECT_EQ(currentId(), kKoraWorek);
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "7,0000");
}

TEST_F(StockTabTest, ShowingTheTabClearsTheFilterTheFlagsAndTheSwitch) {
    startEditing(kTuja);
    retype(ui().Edit14, "Zmiana");
    // Clicking into the filter leaves the name field, which is what marks the form as modified.
    click(ui().Edit13);
    typeText(ui().Edit13, "Kora");
    EXPECT_TRUE(flags.FModified);
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kKora, kKoraWorek}));

    // Showing the tab again drops the open edit without asking and without saving, as the stored
    // name and the question count below confirm.
    tab->tabShow();
    EXPECT_TRUE(ui().Edit13->text().isEmpty());
    EXPECT_EQ(listedIds().size(), 6u);
    EXPECT_FALSE(flags.FModified);
    EXPECT_FALSE(flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch3->isChecked());
    EXPECT_EQ(stored(kTuja, "nazwa"), "Sadzonka 'Tuja' 1000");
    EXPECT_EQ(questions(), 0u);
}

// ---------------------------------------------------------------- add

// Fills the dialog inside its modal loop and presses "Zapisz" there.
void addThroughDialog(QWidget* button, const QString& name, const QString& quantity) {
    bool ran = false;
    // Queued before the click because the click does not return until the dialog is closed. The
    // timer fires inside the dialog's own event loop, and the captured locals are still alive
    // then.
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_NE(tav::FormDodajTowar, nullptr);
        EXPECT_TRUE(tav::FormDodajTowar->isModal());
        auto& f = *tav::FormDodajTowar->form();
        typeText(f.Edit1, name);
        f.FloatSpinEditEx1->setFocus();
        // The field is not empty when the dialog opens its quantity, so selecting first makes the
        // typed number replace the content instead of adding to it.
        f.FloatSpinEditEx1->selectAll();
        typeText(f.FloatSpinEditEx1, quantity);
        QTest::mouseClick(f.Button2, Qt::LeftButton);
        // The dialog may already be gone after the button press, so the pointer is tested before
        // it is used, and f is not touched again.
        if (tav::FormDodajTowar && tav::FormDodajTowar->isVisible())
            tav::FormDodajTowar->reject(); // a failed check: leave the loop anyway
    });
    QTest::mouseClick(button, Qt::LeftButton);
    // Catches the case where no dialog loop ran and the checks in the timer were skipped.
    EXPECT_TRUE(ran);
    EXPECT_EQ(tav::FormDodajTowar, nullptr);
}

TEST_F(StockTabTest, AddMovesTheListOntoTheNewItem) {
    clickRowOf(kTuja);
    addThroughDialog(ui().Button9, "Grabie metalowe", "2");
    EXPECT_EQ(listedIds().size(), 7u);
    EXPECT_EQ(tab->ZQuery4.row(), 6);
    EXPECT_EQ(ui().Edit14->text(), "Grabie metalowe");
    // The helper types no unit, so "szt." is the dialog's own preset.
    EXPECT_EQ(ui().ComboBox4->currentText(), "szt.");
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "2,0000");
}

TEST_F(StockTabTest, AddWithAFilterTheNewItemMissesEndsOnTheLastListedRow) {
    typeText(ui().Edit13, "Kora");
    addThroughDialog(ui().Button9, "Grabie", "1");
    // Counts the table and not the list: the item was stored although the filter "Kora" hides it.
    EXPECT_EQ(count("tav_magazyn"), 7);
    EXPECT_EQ(listedIds(), (std::vector<qint64>{kKora, kKoraWorek}));
    EXPECT_EQ(currentId(), kKoraWorek);
}

TEST_F(StockTabTest, CancelledAddKeepsTheRow) {
    clickRowOf(kTuja);
    // Nothing is captured, since the dialog is reached through its global pointer.
    QTimer::singleShot(0, [] {
        ASSERT_NE(tav::FormDodajTowar, nullptr);
        QTest::mouseClick(tav::FormDodajTowar->form()->Button1, Qt::LeftButton);
    });
    click(ui().Button9);
    EXPECT_EQ(tav::FormDodajTowar, nullptr);
    EXPECT_EQ(count("tav_magazyn"), 6);
    EXPECT_EQ(currentId(), kTuja);
}

} // namespace
