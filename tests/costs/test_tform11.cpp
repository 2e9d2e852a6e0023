// The new cost dialog shown as the costs tab shows it: the supplier list and
// its search, the checks in the order the user meets them, the insert, and a
// contractor added from the list's context menu.
#include "tform11.h"
#include "ui_tdodajklienta.h"
#include "ui_tform11.h"

#include "guiapp.h"
#include "polishformat.h"
#include "testdb.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Drives the dialog on its own against a real database: each test opens it, fills it by
// keystrokes, clicks its buttons and then looks at the messages, the stored row and the ids handed
// to the save callback. The chosen supplier is the grid's current row, which starts out unset and
// is forgotten by a new search. Saving checks number, name, amount, date and supplier in that
// order and stops at the first failure. Modal child dialogs are handled from a timer, because
// opening them blocks the test.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::TForm11;
using tav::db::Connection;

namespace {

// The connection is shared by the suite, while the recorded messages and saved ids start empty in
// each test.
class TForm11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_costs_tform11"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    // Fixed ids let the tests name suppliers directly, and an empty tav_koszty lets them expect
    // exact counts.
    void SetUp() override {
        for (const char* t : {"tav_koszty", "tav_kontrahenci"})
            db_->execute(std::string("DELETE FROM ") + t);
        // Not in name order: the dialog opens on the server's order.
        db_->execute(
            "INSERT INTO tav_kontrahenci (id, nazwa, skrot, NIP, adres, kod, miasto) VALUES "
            "(1, 'Zakład Stolarski Dąb', 'Dąb', '6830757876', 'ul. Leśna 4', '32-020', "
            "'Wieliczka'), "
            "(2, 'Apteka Pod Lipą', 'Lipa', '6793941745', 'Rynek 1', '30-001', 'Kraków'), "
            "(3, 'Hurtownia 100% Papieru', 'Papier', '5512345678', 'ul. Składowa 9', '34-100', "
            "'Wadowice')");
    }

    // Shows the dialog without blocking, so the test can go on driving it. The test owns it, and
    // result() and the fields can still be read after it has closed.
    std::unique_ptr<TForm11> open() {
        auto f =
            std::make_unique<TForm11>(nullptr, *db_, [this](qint64 id) { saved.push_back(id); });
        f->show();
        QApplication::setActiveWindow(f.get());
        // Focus checks work just in an active window. EXPECT stands here because the function
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
        return f;
    }

    static std::vector<qint64> listed(const TForm11& f) {
        std::vector<qint64> ids;
        for (size_t r = 0; r < f.ZQuery1.result().rowCount(); ++r)
            ids.push_back(f.ZQuery1.result().integer(r, "id"));
        return ids;
    }
    // The row the query stands on. It says nothing about a choice: that is read from the grid's
    // currentIndex(), which can be invalid while the query has rows.
    static qint64 current(const TForm11& f) { return f.ZQuery1.fieldByName("id").AsInteger(); }
    // The supplier must be in the present list, so a narrowing search has to be cleared first. A
    // failed ASSERT leaves this helper but not the test.
    static void clickRowOf(TForm11& f, qint64 id) {
        const auto ids = listed(f);
        const auto it = std::find(ids.begin(), ids.end(), id);
        ASSERT_NE(it, ids.end());
        auto* grid = f.form()->DBGrid1;
        QTest::mouseClick(
            grid->viewport(), Qt::LeftButton, {},
            grid->visualRect(grid->model()->index(int(it - ids.begin()), 1)).center());
    }
    static void type(QLineEdit* edit, const QString& text) {
        // Taking the focus also makes the previously focused field handle being left, such as the
        // amount's check.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // The amount comes last and keeps the focus, so it is checked when the test clicks or focuses
    // something else.
    static void fill(TForm11& f, const QString& nr, const QString& nazwa, const QString& kwota) {
        type(f.form()->Edit2, nr);
        type(f.form()->Edit3, nazwa);
        type(f.form()->FloatSpinEditEx1, kwota);
    }
    static qint64 costs() { return db_->query("SELECT COUNT(*) FROM tav_koszty").integer(0, 0); }

    static inline std::unique_ptr<Connection> db_;
    tav::test::RecordedMessages shown;
    // Collects the callback's ids, so a test can tell one call from none or several.
    std::vector<qint64> saved;
};

TEST_F(TForm11Test, OpensEmptyOnTheFullListInTheServersOrder) {
    auto f = open();
    auto& ui = *f->form();
    EXPECT_EQ(f->windowTitle(), "Dodawanie kosztów");
    EXPECT_EQ(f->size(), QSize(1036, 340));
    EXPECT_EQ(listed(*f), (std::vector<qint64>{1, 2, 3}));
    // No supplier is chosen for the user.
    EXPECT_FALSE(ui.DBGrid1->currentIndex().isValid());
    // No current row and no selection: a highlighted first row would look like a choice the user
    // did not make.
    EXPECT_FALSE(ui.DBGrid1->selectionModel()->hasSelection());
    EXPECT_TRUE(ui.Edit1->text().isEmpty());
    EXPECT_TRUE(ui.Edit2->text().isEmpty());
    EXPECT_TRUE(ui.Edit3->text().isEmpty());
    EXPECT_EQ(ui.FloatSpinEditEx1->text(), "0,00");
    // Today is filled in beforehand, so a cost can be saved without touching the date.
    EXPECT_EQ(ui.DateEdit1->text(), tav::fmt::date(QDate::currentDate()));
    EXPECT_TRUE(ui.Memo1->toPlainText().isEmpty());
    const QStringList titles{"Skrót", "Nazwa", "Adres", "Kod", "Miasto"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(ui.DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
}

// Each check stops the save with its message and puts the focus into its field.
struct CheckCase {
    // Becomes part of the gtest test name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* nr;
    const char* nazwa;
    const char* kwota;
    const char* data;
    const char* message;
    // Object name of the field, looked up with findChild().
    const char* focus;
};

// gtest finds this through the argument's namespace and shows the case name in a failure instead
// of raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckTest : public TForm11Test, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckTest, RefusesWithItsMessageAndFocus) {
    const CheckCase c = GetParam();
    auto f = open();
    auto& ui = *f->form();
    fill(*f, QString::fromUtf8(c.nr), QString::fromUtf8(c.nazwa), QString::fromUtf8(c.kwota));
    // An empty text here really clears the field, replacing today's date that the dialog filled
    // in.
    type(ui.DateEdit1->lineEdit(), QString::fromUtf8(c.data));
    QTest::mouseClick(ui.Button1, Qt::LeftButton);

    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].text, QString::fromUtf8(c.message));
    QWidget* field = f->findChild<QWidget*>(c.focus);
    ASSERT_NE(field, nullptr);
    QWidget* focus = QApplication::focusWidget();
    // Plain fields hold the focus themselves, while in the date field it is a widget inside, so
    // both count.
    EXPECT_TRUE(focus == field || field->isAncestorOf(focus))
        << (focus ? focus->objectName().toStdString() : "");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(costs(), 0);
    // The callback must stay silent when nothing was inserted.
    EXPECT_TRUE(saved.empty());
}

// No case chooses a supplier, yet none gets the supplier message: that check comes after the date.
// In AllEmpty four entries are wrong and just the number is reported; NameAfterNumber fills the
// number in, and the name is next.
INSTANTIATE_TEST_SUITE_P(
    Checks, CheckTest,
    ::testing::Values(
        // The number comes first, even when everything else is wrong too.
        CheckCase{"AllEmpty", "", "", "0", "", "Numer dokumentu nie może być pusty!", "Edit2"},
        CheckCase{"NameAfterNumber", "FV 1", "", "0", "", "Nazwa nie może być pusta!", "Edit3"},
        CheckCase{"Amount", "FV 1", "Papier", "0,00", "", "Kwota dokumentu nie może być 0!",
                  "FloatSpinEditEx1"},
        CheckCase{"EmptyDate", "FV 1", "Papier", "12,50", "", "Wpisz poprawną datę!", "DateEdit1"},
        CheckCase{"NoSuchDay", "FV 1", "Papier", "12,50", "30.02.2025", "Wpisz poprawną datę!",
                  "DateEdit1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TForm11Test, SavesTheCostWithTheClickedSupplierAndCloses) {
    auto f = open();
    auto& ui = *f->form();
    clickRowOf(*f, 3);
    fill(*f, "FV 17/2025", "Papier ksero A4", "1234,5");
    type(ui.DateEdit1->lineEdit(), "28.02.2025");
    ui.Memo1->setFocus();
    // The typed description has to arrive in opis unchanged.
    QTest::keyClicks(ui.Memo1, "Zapas na 3 miesiace");
    QTest::mouseClick(ui.Button1, Qt::LeftButton);

    EXPECT_TRUE(shown->shown().empty());
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Accepted);
    const auto rs = db_->query(
        "SELECT id, data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis FROM tav_koszty");
    ASSERT_EQ(rs.rowCount(), 1u);
    // Exactly one call, with the id the insert created.
    EXPECT_EQ(saved, (std::vector<qint64>{rs.integer(0, "id")}));
    EXPECT_EQ(rs.date(0, "data_zakupu"), QDate(2025, 2, 28));
    EXPECT_EQ(rs.text(0, "nr_dok"), "FV 17/2025");
    EXPECT_EQ(rs.text(0, "nazwa"), "Papier ksero A4");
    // The typed 1234,5 reaches the column as 1234.50.
    EXPECT_EQ(rs.text(0, "cena"), "1234.50");
    EXPECT_EQ(rs.integer(0, "id_kontrahenta"), 3);
    EXPECT_EQ(rs.text(0, "opis"), "Zapas na 3 miesiace");
}

TEST_F(TForm11Test, WithoutAChoiceNothingIsSavedAndTheFirstRowCanBeChosen) {
    auto f = open();
    fill(*f, " ", " ", "-15,75"); // a correction; blanks are text
    // Blank texts and a negative amount get past the first four checks, so the missing supplier is
    // what stops the save.
    QTest::mouseClick(f->form()->Button1, Qt::LeftButton);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->lastText(), "Wybierz kontrahenta z listy!");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(costs(), 0);

    // The row that stood first is a supplier like any other once clicked;
    // negative amounts, blanks and no description pass.
    clickRowOf(*f, 1);
    QTest::mouseClick(f->form()->Button1, Qt::LeftButton);
    // Still the one message from the first attempt: the second save passed without another.
    EXPECT_EQ(shown->shown().size(), 1u);
    const auto rs =
        db_->query("SELECT data_zakupu, nr_dok, cena, id_kontrahenta, opis FROM tav_koszty");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.date(0, "data_zakupu"), QDate::currentDate());
    EXPECT_EQ(rs.text(0, "nr_dok"), " ");
    EXPECT_EQ(rs.text(0, "cena"), "-15.75");
    EXPECT_EQ(rs.integer(0, "id_kontrahenta"), 1);
    // A description left empty is stored as an empty string and not as NULL.
    EXPECT_FALSE(rs.isNull(0, "opis"));
    EXPECT_EQ(rs.text(0, "opis"), "");
}

TEST_F(TForm11Test, ASearchMatchingNobodyKeepsTheDialogOpenInsteadOfDroppingTheCost) {
    auto f = open();
    auto& ui = *f->form();
    QTest::keyClicks(ui.Edit1, "nikt taki");
    // With no row listed there is nothing to choose, so the save below must end in the supplier
    // message.
    EXPECT_TRUE(listed(*f).empty());
    fill(*f, "FV 1", "Papier", "10");
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].text, "Wybierz kontrahenta z listy!");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(costs(), 0);
    EXPECT_EQ(ui.Edit2->text(), "FV 1");

    // Brings back the full list, without which supplier 2 could not be clicked. The cost's own
    // fields keep their input.
    ui.Edit1->clear();
    clickRowOf(*f, 2);
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    EXPECT_EQ(costs(), 1);
    EXPECT_FALSE(f->isVisible());
}

struct SearchCase {
    const char* typed;
    // Expected ids in list order; empty when nobody matches.
    std::vector<qint64> found;
};

class SupplierSearchTest : public TForm11Test, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SupplierSearchTest, FindsTheTextInShortNameNameOrNip) {
    const SearchCase c = GetParam();
    auto f = open();
    // The list follows the typing itself; no button or Enter is needed.
    QTest::keyClicks(f->form()->Edit1, QString::fromUtf8(c.typed));
    EXPECT_EQ(listed(*f), c.found);
    if (!c.found.empty()) {
        // After a search the query stands on its first hit. An empty result has no row to check.
        EXPECT_EQ(f->ZQuery1.row(), 0);
    }
}

// 94174 lies inside 6793941745 alone. The last case keeps the three suppliers, so blanks are not
// searched for as text.
INSTANTIATE_TEST_SUITE_P(Texts, SupplierSearchTest,
                         ::testing::Values(SearchCase{"lipa", {2}},      // short name, any case
                                           SearchCase{"Stolarski", {1}}, // inside the name
                                           SearchCase{"94174", {2}},     // inside the NIP
                                           SearchCase{"100%", {3}},      // % is a character
                                           SearchCase{"Wadowice", {}},   // the town is not searched
                                           SearchCase{"  ", {1, 2, 3}})); // blanks: the full list

TEST_F(TForm11Test, CancelSavesNothing) {
    auto f = open();
    fill(*f, "FV 1", "Papier", "10");
    // The entries are filled in first, so Cancel has something to discard.
    QTest::mouseClick(f->form()->Button2, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_EQ(costs(), 0);
    EXPECT_TRUE(saved.empty());
}

// Below a grosz, or beyond the column: refused where typed, never rounded.
TEST_F(TForm11Test, AmountsTheColumnCannotKeepAreRefusedAtEntry) {
    auto f = open();
    fill(*f, "FV 1", "Papier", "1");
    for (const char* typed : {"0,004", "1,239", "99999999999999"}) {
        // Emptied in each round, so the single message belongs to this amount.
        shown->clear();
        type(f->form()->FloatSpinEditEx1, QString::fromUtf8(typed));
        // Leaving the field runs the check, which reports the amount and takes the focus back.
        f->form()->Edit3->setFocus();
        ASSERT_EQ(shown->shown().size(), 1u) << typed;
        EXPECT_TRUE(shown->lastText().contains("najwyżej")) << shown->lastText().toStdString();
        EXPECT_TRUE(f->form()->FloatSpinEditEx1->hasFocus()) << typed;
    }
    EXPECT_EQ(costs(), 0);
}

TEST_F(TForm11Test, AFailedInsertKeepsTheDialogAndTheInput) {
    auto f = open();
    clickRowOf(*f, 1);
    fill(*f, "FV 1", "Papier", "12,50");
    // Another desk holds the table past the wait this session allows.
    Connection other;
    // The same settings lead to the same database, but in a session of its own that can hold a
    // lock against the dialog.
    other.open(db_->settings());
    // Blocks the whole table, so the insert of a new row has to wait.
    other.execute("LOCK TABLES tav_koszty WRITE");
    // A table lock is governed by lock_wait_timeout, not by the InnoDB row lock setting. One
    // second keeps the wait short.
    db_->execute("SET SESSION lock_wait_timeout = 1");
    QTest::mouseClick(f->form()->Button1, Qt::LeftButton);
    db_->execute("SET SESSION lock_wait_timeout = DEFAULT");
    // Released before costs() is called, since reading the locked table from the first session
    // would wait as well.
    other.execute("UNLOCK TABLES");
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->form()->Edit3->text(), "Papier");
    EXPECT_EQ(costs(), 0);
    EXPECT_TRUE(saved.empty());
}

// Adds a contractor through the context menu's "Dodaj", filled in as the user
// fills the new contractor dialog; returns the new contractor's id.
qint64 addThroughMenu(TForm11& f, Connection& db, const QString& name) {
    // Shows that the timer's code ran, so a contractor dialog that did not open cannot pass
    // unnoticed.
    bool ran = false;
    // Set before the menu entry is triggered, because trigger() does not return until the modal
    // dialog closes.
    QTimer::singleShot(0, [&] {
        ran = true;
        ASSERT_NE(tav::DodajKlienta, nullptr);
        EXPECT_TRUE(tav::DodajKlienta->isModal());
        auto& d = *tav::DodajKlienta->form();
        d.CheckBox1->setChecked(true); // a private person, no NIP
        d.EdNazwa->setText(name);
        d.EdSkrot->setText("Nowy");
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    // The entry is triggered directly instead of popping the menu up.
    const auto actions = f.popupMenu()->actions();
    EXPECT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.value(0)->text(), "Dodaj");
    EXPECT_EQ(actions.value(1)->text(), "Rezygnuj");
    actions.value(0)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(tav::DodajKlienta, nullptr);
    // The newest contractor has the highest id, as nothing else inserts one in between.
    return db.query("SELECT MAX(id) FROM tav_kontrahenci").integer(0, 0);
}

TEST_F(TForm11Test, AContractorAddedFromTheMenuBecomesTheSupplier) {
    auto f = open();
    // Another supplier is chosen first, so the new one has to replace an existing choice.
    clickRowOf(*f, 2);
    const qint64 added = addThroughMenu(*f, *db_, "Jan Nowak");
    EXPECT_EQ(listed(*f).size(), 4u);
    EXPECT_EQ(current(*f), added);

    fill(*f, "R 5", "Naprawa", "50");
    // Saved without clicking the new row: adding the contractor must itself count as choosing it.
    QTest::mouseClick(f->form()->Button1, Qt::LeftButton);
    EXPECT_EQ(db_->query("SELECT id_kontrahenta FROM tav_koszty").integer(0, 0), added);
}

TEST_F(TForm11Test, AContractorAddedDuringASearchItDoesNotMatchIsStillTheOneChosen) {
    auto f = open();
    QTest::keyClicks(f->form()->Edit1, "Apteka");
    ASSERT_EQ(listed(*f), (std::vector<qint64>{2}));
    // "Jan Nowak" does not match "Apteka". With the search left in place the new row would not be
    // listed, so the search is cleared and the list grows from one to four.
    const qint64 added = addThroughMenu(*f, *db_, "Jan Nowak");
    EXPECT_EQ(current(*f), added);
    // The grid must mark the same row the query stands on, or the user would see another supplier
    // than the one saved.
    EXPECT_EQ(f->form()->DBGrid1->currentIndex().row(), f->ZQuery1.row());
    EXPECT_TRUE(f->form()->Edit1->text().isEmpty());
    EXPECT_EQ(listed(*f).size(), 4u);
}

TEST_F(TForm11Test, RefreshKeepsTheChosenSupplier) {
    auto f = open();
    clickRowOf(*f, 3);
    db_->execute("INSERT INTO tav_kontrahenci (nazwa) VALUES ('Inny')");
    // Reads the list again with one more row. The choice is found by its id, so a changed row
    // order would not shift it.
    f->OdswiezZQuery1();
    EXPECT_EQ(current(*f), 3);
    EXPECT_EQ(listed(*f).size(), 4u);
    EXPECT_EQ(f->form()->DBGrid1->currentIndex().row(), f->ZQuery1.row());

    // A new search forgets the choice, and a refresh does not choose for the user.
    QTest::keyClicks(f->form()->Edit1, "a");
    f->form()->Edit1->clear();
    EXPECT_FALSE(f->form()->DBGrid1->currentIndex().isValid());
    f->OdswiezZQuery1();
    EXPECT_FALSE(f->form()->DBGrid1->currentIndex().isValid());
}

} // namespace
