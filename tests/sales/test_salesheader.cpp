// Editing a sales document's header on the sales tab: the switch, the
// payment-term rules, the unsaved-changes question and the UPDATE, typed and
// clicked through the shown tab.
#include "salestabfixture.h"
#include "tform8.h"
#include "ui_contractorpicker.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace salestest {
namespace {

using tav::Answer;
using Kind = RecordingMessageService::Shown::Kind;

// Due dates and typed offsets are counted from this day, while the expected texts such as
// "10.03.2025" and "2025-03-10" are spelled out by hand, so changing it means changing them too.
const QDate kIssued(2025, 3, 10);

class SalesHeaderTest : public SalesTabFixture {
protected:
    // SaveCaseTest and ReloadQuestionTest inherit this, so the same database name is opened again
    // for each of those suites.
    static void SetUpTestSuite() { openDatabase("t_sales_header"); }

    void SetUp() override {
        SalesTabFixture::SetUp();
        // Clears the payment form 12 that PaymentFormIsLookedUpByItsExactName inserts, so a row
        // left by an earlier run neither collides with that insert nor shows up in another test.
        db_->execute("DELETE FROM tav_pl_forma WHERE symbol > 11");
        // Transfer (form 2) with 14 days, due 24.03.2025; it is row 0 of the list.
        przelew_ = document(1, "f", kIssued, 2, 14, kIssued.addDays(14));
        // Cash (form 1) issued 11.03.2025 and due the same day; it is row 1 of the list.
        gotowka_ = document(2, "p", kIssued.addDays(1), 1, 0, kIssued.addDays(1));
    }

    // The click toggles the switch, so it must be off on entry. A finished save turns it off,
    // which is why a test may call this again after saving. A failed ASSERT here leaves the helper
    // but not the calling test.
    void startEditing(int row) {
        clickRow(ui().DBGrid1, row);
        click(ui().ECSwitch1);
        ASSERT_TRUE(ui().ECSwitch1->isChecked());
    }
    // The user picks an entry of the list, or types a text that is none.
    void choose(QComboBox* box, const QString& text) {
        // findText matches the whole text with its letter case and gives -1 when there is no such
        // entry; "Korekta" and "Bitcoin" take that path and are typed instead.
        const int i = box->findText(text);
        // Choosing the entry that is already current emits no index change, as with "Przelew" on
        // the transfer document.
        if (i >= 0)
            box->setCurrentIndex(i);
        else
            box->setEditText(text);
    }
    // Tabs into a field and out again to the (read-only) total.
    void enterAndLeave(QWidget* field) {
        // Focus is set directly, since a mouse click on a combo box would open its list.
        field->setFocus();
        // A disabled widget or one in an inactive window takes no focus, and then leaving it would
        // prove nothing.
        ASSERT_TRUE(field->hasFocus());
        click(ui().Edit1);
    }
    // Types the date as text and then leaves the field, because the due-date rules are checked on
    // leaving it.
    void typeDueDate(const QDate& d) {
        QLineEdit* edit = ui().DateEdit3->lineEdit();
        click(edit);
        // The click only places the cursor; without the selection the keys would mix with the old
        // date.
        edit->selectAll();
        QTest::keyClicks(edit, d.toString("dd.MM.yyyy"));
        click(ui().Edit1);
    }
    // The column text is put into the SELECT as it is, so an expression such as
    // DATEDIFF(termin_pl, data) works as well as a name. The value comes from the database, not
    // from the form.
    QString storedHeader(qint64 id, const char* column) {
        return stored("tav_sprzedaz", column, "id = " + std::to_string(id));
    }

    qint64 przelew_ = 0;
    qint64 gotowka_ = 0;
};

TEST_F(SalesHeaderTest, SwitchUnlocksTheHeaderAndLocksPrintAndNewDocument) {
    showTab();
    // One list serves both loops, so a field added to the header needs adding here once to be
    // checked locked and unlocked.
    const QList<QWidget*> header{ui().DateEdit1, ui().DateEdit2, ui().Button2, ui().ComboBox1,
                                 ui().ComboBox2, ui().DateEdit3, ui().Edit2,   ui().Button3};
    for (QWidget* w : header)
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    click(ui().ECSwitch1);
    for (QWidget* w : header)
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Both buttons work on the stored document, so they are off while the header is open for
    // editing.
    EXPECT_FALSE(ui().BitBtn1->isEnabled());
    EXPECT_FALSE(ui().Button1->isEnabled());

    // On and off without entering a field: the next move asks nothing.
    click(ui().ECSwitch1);
    EXPECT_TRUE(ui().BitBtn1->isEnabled());
    // Turning the switch on and off does not raise FModified by itself, so the list moves to the
    // cash document at once.
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(currentDocument(), gotowka_);
    EXPECT_EQ(count(Kind::Question), 0u);
}

// One save per case, from the document paid by transfer with 14 days.
struct SaveCase {
    const char* name;
    const char* payment;
    int typedDueOffset; // days after the issue date typed into the due date; 99: not typed
    const char* kind;
    // Expected symbol from tav_pl_forma for the chosen payment name.
    int form;
    // Expected day count, checked in the stored column, in the distance between the stored dates
    // and in the days field.
    int days;
    // Expected letter in rodz_dok: "f", "p" and "r" for the listed kinds, and an empty text for a
    // typed kind that is no entry.
    const char* kindLetter;
    const char* message; // after leaving the due date; "" for none
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveCaseTest : public SalesHeaderTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveCaseTest, StoresTheHeaderByTheRules) {
    const SaveCase c = GetParam();
    showTab();
    startEditing(0);
    // The payment form goes first, because choosing it can reset the due date and disable its
    // field; a date typed earlier would be overwritten.
    choose(ui().ComboBox2, c.payment);
    if (c.typedDueOffset != 99)
        typeDueDate(kIssued.addDays(c.typedDueOffset));
    // Checked before the save, so the text can only come from choosing the payment or leaving the
    // due date. With -3 the typed date is 07.03.2025, before the issue date, and the message
    // appears.
    EXPECT_EQ(shown->lastText(), c.message);
    choose(ui().ComboBox1, c.kind);
    click(ui().Button3);

    // Comes before the stored values so that a refused save shows its reason instead of a row of
    // mismatches.
    EXPECT_EQ(count(Kind::Error), 0u) << shown->lastText().toStdString();
    EXPECT_EQ(storedHeader(przelew_, "forma_pl"), QString::number(c.form));
    EXPECT_EQ(storedHeader(przelew_, "termin_pl_liczba"), QString::number(c.days));
    // Ties the two stored columns together: for "five_days_later" the due date is 15.03.2025, and
    // 15.03 minus 10.03 must equal the stored 5.
    EXPECT_EQ(storedHeader(przelew_, "DATEDIFF(termin_pl, data)"), QString::number(c.days));
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), c.kindLetter);
    EXPECT_EQ(storedHeader(przelew_, "data"), "2025-03-10");
    // Saved: edit mode off, flags clear, the list still on the document.
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    EXPECT_EQ(currentDocument(), przelew_);
    // After the save the field is filled from the document again; for the pulled-back date it
    // reads 0, not -3.
    EXPECT_EQ(ui().Edit2->text(), QString::number(c.days));
}

// The case names become part of the test names, so they keep to letters, digits and underscores
// and must differ. The last case types the due date the document already has, 24.03.2025, so its
// 14 days stay.
INSTANTIATE_TEST_SUITE_P(
    Rules, SaveCaseTest,
    ::testing::Values(SaveCase{"card_is_due_on_issue", "Karta", 99, "Faktura", 3, 0, "f", ""},
                      SaveCase{"cash_is_due_on_issue", "Gotówka", 99, "Paragon", 1, 0, "p", ""},
                      SaveCase{"five_days_later", "Przelew", 5, "Rachunek", 2, 5, "r", ""},
                      SaveCase{"due_before_issue_pulled_back", "Czek", -3, "Faktura", 10, 0, "f",
                               "Data nie może być wcześniejsza!"},
                      SaveCase{"typed_kind_stores_none", "Przelew", 14, "Korekta", 2, 14, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SalesHeaderTest, CardFixesTheDueDateAndTransferFreesItAgain) {
    showTab();
    startEditing(0);
    // Card moves the due date from 24.03.2025 back to the issue date, sets the days to 0 and locks
    // both fields, so the two cannot drift apart.
    choose(ui().ComboBox2, "Karta");
    EXPECT_EQ(ui().DateEdit3->text(), "10.03.2025");
    EXPECT_EQ(ui().Edit2->text(), "0");
    EXPECT_FALSE(ui().DateEdit3->isEnabled());
    EXPECT_FALSE(ui().Edit2->isEnabled());

    // Going back to transfer unlocks the fields but does not bring back the former 14 days; the
    // user has to enter a new term.
    choose(ui().ComboBox2, "Przelew");
    EXPECT_TRUE(ui().DateEdit3->isEnabled());
    EXPECT_TRUE(ui().Edit2->isEnabled());
    EXPECT_EQ(ui().DateEdit3->text(), "10.03.2025");
    EXPECT_EQ(ui().Edit2->text(), "0");
}

TEST_F(SalesHeaderTest, CashDueDateLeftAloneMarksNothing) {
    showTab();
    startEditing(1);
    ASSERT_EQ(ui().ComboBox2->currentText(), "Gotówka");
    // Enabled with the switch whatever the payment form is.
    ASSERT_TRUE(ui().DateEdit3->isEnabled());
    // 19.03.2025 is eight days after this document's issue date, yet under cash, leaving the field
    // neither recounts the days nor marks a change.
    typeDueDate(kIssued.addDays(9));
    EXPECT_EQ(ui().Edit2->text(), "0");
    EXPECT_FALSE(flags.FModified);
}

TEST_F(SalesHeaderTest, YesKeepsTheDocumentUntilSavedAndAsksOnce) {
    showTab();
    startEditing(0);
    // Passing through a field is enough to raise FModified; the text is not compared with the old
    // one.
    enterAndLeave(ui().DateEdit1->lineEdit()); // nothing typed: still a change
    EXPECT_TRUE(flags.FModified);

    // The answer has to be queued before the click, because the question is asked and answered
    // inside it.
    shown->setNextAnswer(Answer::Yes);
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(count(Kind::Question), 1u);
    EXPECT_EQ(shown->shown().back().text, "Masz niezapisane zmiany. Kliknij \"Tak\", aby zapisać "
                                          "dane, lub \"Nie\", aby je porzucić.");
    EXPECT_EQ(currentDocument(), przelew_);
    // "Tak" does not save by itself. It raises this flag, which holds the list on the document
    // until the save button is used.
    EXPECT_TRUE(flags.FOczekujeZapisu);
    // The click had already aimed at row 1, so the grid's own selection must be put back as well
    // as the current document.
    EXPECT_EQ(ui().DBGrid1->currentIndex().row(), 0);

    // While the save is awaited, a further move is refused silently, hence the question count
    // stays at 1.
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(count(Kind::Question), 1u);
    EXPECT_EQ(currentDocument(), przelew_);

    // A successful save lowers both flags, and the next click on row 1 goes through without a
    // question.
    click(ui().Button3);
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(currentDocument(), gotowka_);
    EXPECT_EQ(count(Kind::Question), 1u);
}

TEST_F(SalesHeaderTest, NoDropsTheEditsAndMoves) {
    showTab();
    startEditing(0);
    choose(ui().ComboBox1, "Paragon");
    // The choice was made in code without focus; going through the field leaves it the way a user
    // would and marks the header as changed.
    enterAndLeave(ui().ComboBox1);
    shown->setNextAnswer(Answer::No);
    clickRow(ui().DBGrid1, 1);
    EXPECT_EQ(currentDocument(), gotowka_);
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
    // The chosen "Paragon" would have been stored as "p"; the old letter shows that dropping the
    // edits wrote nothing.
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), "f");
}

TEST_F(SalesHeaderTest, ShowingTheTabDropsUnsavedEditsWithoutAQuestion) {
    showTab();
    startEditing(0);
    enterAndLeave(ui().Edit2);
    ASSERT_TRUE(flags.FModified);
    // Showing the tab reloads it, and that path clears the flags and the switch without asking.
    tab->tabShow();
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
    // With the flags cleared, even a click in the list has nothing to ask about.
    clickRow(ui().DBGrid1, 0);
    EXPECT_EQ(currentDocument(), przelew_);
    EXPECT_EQ(count(Kind::Question), 0u);
}

TEST_F(SalesHeaderTest, DaysThatAreNoNumberStopTheSave) {
    showTab();
    startEditing(0);
    choose(ui().ComboBox1, "Paragon");
    enterAndLeave(ui().ComboBox1);
    // The second character is the letter O. setText goes round the filter that
    // DaysFieldTakesDigitsOnly checks for keys, so the save itself has to refuse the text.
    ui().Edit2->setText("1O");
    click(ui().Button3);
    ASSERT_EQ(count(Kind::Error), 1u);
    EXPECT_EQ(shown->lastText(), "„1O” nie jest poprawną liczbą całkowitą");
    // The refusal comes before any write, so the valid change to "Paragon" is not stored either.
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), "f");
    // The form stays in edit mode with its changes marked, so the user can correct the number and
    // save again.
    EXPECT_TRUE(ui().ECSwitch1->isChecked());
    EXPECT_TRUE(flags.FModified);
}

TEST_F(SalesHeaderTest, DaysFieldTakesDigitsOnly) {
    showTab();
    startEditing(0);
    ASSERT_TRUE(ui().Edit2->isEnabled());
    ui().Edit2->clear();
    // Each key is judged alone: the letters, the minus and the space are dropped, the 1 and the 4
    // stay, giving "14".
    QTest::keyClicks(ui().Edit2, "1a-4 d");
    EXPECT_EQ(ui().Edit2->text(), "14");
}

TEST_F(SalesHeaderTest, PaymentFormIsLookedUpByItsExactName) {
    // Quote and percent sign reach the lookup as a value, not as SQL.
    db_->execute(
        "INSERT INTO tav_pl_forma (symbol, nazwa) VALUES (12, 'Przelew ''odroczony'' 50%')");
    showTab();
    startEditing(0);
    choose(ui().ComboBox2, "Przelew 'odroczony' 50%");
    click(ui().Button3);
    // The name with its quotes and percent sign has to come back as exactly the row with symbol
    // 12.
    EXPECT_EQ(storedHeader(przelew_, "forma_pl"), "12");

    // A name no row has is refused; the stored form stays.
    startEditing(0);
    // No list entry matches, so choose() types the name and the save has to reject it.
    choose(ui().ComboBox2, "Bitcoin");
    click(ui().Button3);
    EXPECT_EQ(shown->lastText(), "Nie ma formy płatności „Bitcoin”. Wybierz ją z listy.");
    // The value is 12 from the first save, not the original 2, so the refused save changed
    // nothing.
    EXPECT_EQ(storedHeader(przelew_, "forma_pl"), "12");
    EXPECT_TRUE(ui().ECSwitch1->isChecked());
}

TEST_F(SalesHeaderTest, DaysMoveTheDueDateAndASaveThatDisagreesIsRefused) {
    // Stored before the rule: 14 days, yet due on the issue date.
    const qint64 bad = document(3, "f", kIssued.addDays(2), 2, 14, kIssued.addDays(2));
    showTab();
    startEditing(2);
    ASSERT_EQ(currentDocument(), bad);
    // Nothing was typed: the stored pair alone fails the check, since 12.03.2025 plus 14 days is
    // 26.03.2025.
    click(ui().Button3);
    EXPECT_EQ(shown->lastText(), "Termin płatności 12.03.2025 nie zgadza się z liczbą dni "
                                 "odroczenia: 14 dni od daty wystawienia to 26.03.2025.");
    // Focus goes to the days field, where the user can settle the disagreement.
    EXPECT_TRUE(ui().Edit2->hasFocus());
    EXPECT_EQ(storedHeader(bad, "termin_pl"), "2025-03-12");
    EXPECT_TRUE(ui().ECSwitch1->isChecked());

    // Typing the days moves the due date; letters do not go in.
    ui().Edit2->selectAll();
    QTest::keyClicks(ui().Edit2, "3x0");
    EXPECT_EQ(ui().Edit2->text(), "30");
    // The document was issued two days after kIssued, so 30 days from then is kIssued plus 32,
    // which is 11.04.2025.
    EXPECT_EQ(ui().DateEdit3->date(), kIssued.addDays(32));
    click(ui().Button3);
    EXPECT_EQ(storedHeader(bad, "termin_pl_liczba"), "30");
    EXPECT_EQ(storedHeader(bad, "termin_pl"), "2025-04-11");

    // A new issue date takes the due date along.
    startEditing(2);
    QLineEdit* issue = ui().DateEdit1->lineEdit();
    click(issue);
    issue->selectAll();
    QTest::keyClicks(issue, "01.04.2025");
    click(ui().Edit1);
    // The day count is kept and the due date recomputed: 01.04.2025 plus 30 days is 01.05.2025.
    EXPECT_EQ(ui().DateEdit3->date(), QDate(2025, 5, 1));
    click(ui().Button3);
    EXPECT_EQ(storedHeader(bad, "termin_pl"), "2025-05-01");
    EXPECT_EQ(storedHeader(bad, "termin_pl_liczba"), "30");
}

TEST_F(SalesHeaderTest, SavingADocumentDeletedElsewhereSaysSoAndShowsWhatIsStored) {
    showTab();
    startEditing(0);
    ASSERT_EQ(currentDocument(), przelew_);
    choose(ui().ComboBox1, "Paragon");
    enterAndLeave(ui().ComboBox1);
    // The deletion uses a second connection after this tab has read the row, so the form still
    // holds a document that no longer exists.
    otherWorkstation()->execute("DELETE FROM tav_sprzedaz WHERE id = :id", {{"id", przelew_}});

    click(ui().Button3);
    EXPECT_EQ(count(Kind::Error), 1u);
    // The save must notice that its row is gone and say so rather than pass as done.
    EXPECT_TRUE(toldRowGone()) << shown->lastText().toStdString();
    // The list is read again after the error and holds just the cash document, which becomes the
    // current one.
    EXPECT_EQ(tab->ZQuery1.rowCount(), 1);
    EXPECT_EQ(currentDocument(), gotowka_);
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    EXPECT_EQ(storedHeader(gotowka_, "rodz_dok"), "p");
}

// Desk A changes the sale date while desk B turns the invoice into a bill.
TEST_F(SalesHeaderTest, SaleDateSavedAfterAKindChangeElsewhereAsksAndKeepsBoth) {
    showTab();
    startEditing(0);
    ASSERT_EQ(currentDocument(), przelew_);
    QLineEdit* saleDate = ui().DateEdit2->lineEdit();
    click(saleDate);
    saleDate->selectAll();
    QTest::keyClicks(saleDate, "12.03.2025");
    // Leaving the field makes the typed sale date count as an edit before the other desk's change
    // comes in.
    click(ui().Edit1);
    // Runs after startEditing, so the form still shows "Faktura" and this save starts from an
    // outdated kind.
    otherWorkstation()->execute("UPDATE tav_sprzedaz SET rodz_dok = 'r' WHERE id = :id",
                                {{"id", przelew_}});

    // The answer is for the question about the foreign change, which the save asks before it
    // writes.
    shown->setNextAnswer(Answer::Yes);
    click(ui().Button3);
    EXPECT_EQ(count(Kind::Error), 0u) << shown->lastText().toStdString();
    const QString told = shown->lastText();
    EXPECT_TRUE(told.contains("zmieniony na innym stanowisku")) << told.toStdString();
    // The question names the other desk's change with its old and new value, and below it the
    // user's own new value.
    EXPECT_TRUE(told.contains("Rodzaj dokumentu: było „Faktura”, jest „Rachunek”"))
        << told.toStdString();
    EXPECT_TRUE(told.contains("Data sprzedaży: „12.03.2025”")) << told.toStdString();
    // The kind the user did not touch must not go back to the "f" the form had loaded; both desks'
    // changes survive.
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), "r");
    EXPECT_EQ(storedHeader(przelew_, "data_sprzedazy"), "2025-03-12");
    EXPECT_EQ(storedHeader(przelew_, "forma_pl"), "2");
    EXPECT_EQ(currentDocument(), przelew_);
    // The form is filled from the stored row after the save, so the other desk's kind appears here
    // too.
    EXPECT_EQ(ui().ComboBox1->currentText(), "Rachunek");
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
}

// Every action that reloads the document asks about unsaved header edits
// first: "Tak" keeps them (and the action waits), "Nie" drops them.
class ReloadQuestionTest;

struct ReloadCase {
    const char* name;
    // Takes the running test as a parameter, because the cases are built before any fixture object
    // exists.
    std::function<void(ReloadQuestionTest&)> act;
    bool opensDialog; // the action shows a modal window, closed by the test
};

void PrintTo(const ReloadCase& c, std::ostream* os) {
    *os << c.name;
}

// The actions are free lambdas, not members, so the helpers and the tab they need are made public
// here.
class ReloadQuestionTest : public SalesHeaderTest,
                           public ::testing::WithParamInterface<ReloadCase> {
public:
    using SalesHeaderTest::click;
    using SalesHeaderTest::clickRow;
    Ui::SalesTab& form() { return ui(); }
    SalesTab& salesTab() { return *tab; }
};

TEST_P(ReloadQuestionTest, UnsavedHeaderEditsAreAskedAboutFirst) {
    const ReloadCase& c = GetParam();
    // Gives the document one item, so that deleting and the item grid have a row to work on.
    db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, jm, vat, cena) "
                 "VALUES (:id, 5, 'Łopata', 2, 20, 23, 49.99)",
                 {{"id", przelew_}});
    showTab();
    bool dialogShown = false;
    auto run = [&] {
        // A modal dialog blocks the action that opens it, so its closing is scheduled beforehand
        // and runs inside the dialog's own event loop. If the action is held back, the callback
        // finds no modal window and dialogShown stays false.
        if (c.opensDialog)
            QTimer::singleShot(0, [&] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    dialogShown = true;
                    d->reject();
                }
            });
        tav::test::ModalGuard guard;
        c.act(*this);
    };
    startEditing(0);
    choose(ui().ComboBox1, "Paragon");
    enterAndLeave(ui().ComboBox1);

    // Counts by text, because an action may go on to ask a question of its own, such as the one
    // before a deletion.
    const auto asked = [this] {
        return std::count_if(shown->shown().begin(), shown->shown().end(), [](const auto& s) {
            return s.text == tav::ui::EditPattern::unsavedChangesQuestion();
        });
    };
    shown->setNextAnswer(Answer::Yes);
    run();
    ASSERT_EQ(asked(), 1);
    // No other question was asked either, so the action stopped before its own first step.
    EXPECT_EQ(count(Kind::Question), 1u);
    EXPECT_EQ(ui().ComboBox1->currentText(), "Paragon");
    EXPECT_TRUE(ui().ECSwitch1->isChecked());
    EXPECT_TRUE(flags.FOczekujeZapisu);
    EXPECT_FALSE(dialogShown);
    // The condition "1" is true for any row, so this counts the whole table: nothing was added or
    // deleted.
    EXPECT_EQ(stored("tav_sprzedaz_poz", "COUNT(*)", "1"), "1");

    // Saving frees the document, and the kept edit is what gets stored.
    click(ui().Button3);
    // The edit kept by "Tak" is stored, and "p" is the state to which the second round must fall
    // back.
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), "p");
    startEditing(0);
    choose(ui().ComboBox1, "Rachunek");
    enterAndLeave(ui().ComboBox1);
    shown->setNextAnswer(Answer::No);
    run();
    // The count runs over both rounds: one question from the "Tak" round and one from this one.
    EXPECT_EQ(asked(), 2);
    EXPECT_FALSE(flags.FModified || flags.FOczekujeZapisu);
    // "Rachunek" is dropped and the field shows the stored "Paragon" again.
    EXPECT_EQ(ui().ComboBox1->currentText(), "Paragon");
    EXPECT_EQ(storedHeader(przelew_, "rodz_dok"), "p");
    // After "Nie" the action runs on, so a dialog appears exactly for the cases that have one.
    EXPECT_EQ(dialogShown, c.opensDialog);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ReloadQuestionTest,
    ::testing::Values(ReloadCase{"Dodaj",
                                 [](ReloadQuestionTest& t) {
                                     // Entry 0 of the pop-up menu adds an item and entry 1 deletes
                                     // one; the cases depend on that order.
                                     t.salesTab().popupMenu1()->actions().at(0)->trigger();
                                 },
                                 true},
                      ReloadCase{"Usun",
                                 [](ReloadQuestionTest& t) {
                                     // No answer left for the delete question: the item stays.
                                     t.salesTab().popupMenu1()->actions().at(1)->trigger();
                                 },
                                 false},
                      ReloadCase{"EnterInTheItemGrid",
                                 [](ReloadQuestionTest& t) {
                                     auto* grid = t.form().DBGrid2;
                                     grid->setFocus();
                                     t.clickRow(grid, 0, grid->columnOfField("ilosc"));
                                     // The first key opens the cell editor, so Return has to go to
                                     // whatever widget holds the focus by then.
                                     QTest::keyClicks(grid, "3");
                                     QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                                 },
                                 false},
                      ReloadCase{"ZmianaKontrahenta",
                                 [](ReloadQuestionTest& t) { t.click(t.form().Button2); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SalesHeaderTest, BuyerPickerChangesTheBuyerAndTheViewFollows) {
    db_->execute("INSERT INTO tav_kontrahenci (id, nazwa, adres, kod, miasto) "
                 "VALUES (7, 'Hotel Zacisze', 'ul. Słoneczna 3', '32-020', 'Wieliczka')");
    showTab();
    startEditing(1);
    ASSERT_EQ(currentDocument(), gotowka_);

    bool picked = false;
    // Scheduled before the click on the button, which does not return until the picker is closed.
    QTimer::singleShot(0, [&] {
        // A failed ASSERT leaves just this lambda; picked then stays false and the check after the
        // click fails the test.
        ASSERT_NE(tav::Form8, nullptr);
        auto* grid = tav::Form8->form()->KGrid1;
        // Row 0 is the heading, so the search for contractor 7 starts at 1.
        for (int row = 1; row < grid->rowCount(); ++row)
            if (grid->cell(row, tav::ContractorPicker::ColId) == "7")
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->cellRect(row, tav::ContractorPicker::ColTick).center());
        click(tav::Form8->form()->Button1);
        picked = true;
    });
    tav::test::ModalGuard guard;
    click(ui().Button2);

    ASSERT_TRUE(picked);
    EXPECT_EQ(tav::Form8, nullptr);
    // The buyer is written by the picker itself; the save button is never used here.
    EXPECT_EQ(storedHeader(gotowka_, "nr_kontrahenta"), "7");
    EXPECT_EQ(currentDocument(), gotowka_);
    EXPECT_EQ(ui().Memo2->toPlainText(), "Hotel Zacisze\nul. Słoneczna 3\n32-020, Wieliczka");
    // The document is reloaded to show the new buyer, and that ends the edit mode.
    EXPECT_FALSE(ui().ECSwitch1->isChecked());
}

} // namespace
} // namespace salestest
