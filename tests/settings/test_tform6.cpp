// The program settings window driven through its real widgets: the local
// options with their range checks and "Zapisz", the limit grid keeping the
// yearly total, the unit and VAT grids with their row actions, and the two
// dialogs it opens.
#include "tform6.h"
#include "ui_tform6.h"

#include "dbgrid.h"
#include "global.h"
#include "guiapp.h"
#include "testdb.h"
#include "tjednostkim.h"
#include "tlimitadd.h"
#include "ui_tjednostkim.h"
#include "ui_tlimitadd.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// gtest finds this through QString's own namespace, the global one, so it must stay outside the
// unnamed namespace below; otherwise failures would not print the text readably.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::Answer;
using tav::RecordingMessageService;
using tav::TForm6;
using tav::db::Connection;
using tav::ui::DBGrid;

namespace {

// The upper ends, 1920 here and 1080 in the next message, are the screen size that open() puts in
// place of the real one.
const QString kWidthMessage =
    QStringLiteral("Liczba musi być z zakresu 800–1920\nlub 0 aby ustawiać automatycznie!");
const QString kHeightMessage =
    QStringLiteral("Liczba musi być z zakresu 600–1080\nlub 0 aby ustawiać automatycznie!");

// One database connection and one temporary working directory serve the whole suite; SetUp()
// brings rows, settings and setup.dat back to the same state, so the tests do not depend on their
// order. The window is built by open(), not by SetUp(), so a test can change settings() first.
class TForm6Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_tform6"));
        // setup.dat is written into the working directory.
        dir_ = std::make_unique<QTemporaryDir>();
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(dir_->path());
    }
    // Static members would otherwise live until the program exits. The process leaves the
    // directory before reset() deletes it.
    static void TearDownTestSuite() {
        QDir::setCurrent(previousDir_);
        dir_.reset();
        db_.reset();
    }

    void SetUp() override {
        // Several tests take the absence of this file as proof that nothing was saved.
        QFile::remove("setup.dat");
        // Twelve months of 100 make the 1200 in limit_rok, so the totals start out consistent.
        db_->execute("DELETE FROM tav_limit");
        db_->execute(
            "INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, "
            "`10`, `11`, `12`, limit_rok) VALUES "
            "(2024, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1200), "
            "(2025, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1200)");
        db_->execute("DELETE FROM tav_jm");
        // The ids have gaps, so a mix-up of row index and id shows: row 1 is id 3.
        db_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES "
                     "(1, 'kg', 'kilogram'), (3, 'm', 'metr'), (20, 'szt.', 'sztuka')");
        db_->execute("DELETE FROM tav_vat");
        // The same year twice: nothing in the table tells the rows apart.
        db_->execute(
            "INSERT INTO tav_vat (rok, pr_a, pr_b, pr_c, pr_d, pr_e, pr_f, pr_g) VALUES "
            "(2024, 23, 8, 5, 0, NULL, NULL, NULL), (2024, 23, 8, 5, 0, NULL, NULL, NULL), "
            "(2025, 23, 8, 5, 0, 7.5, NULL, NULL)");
        tav::settings().PScreenWidth = 1280;
        tav::settings().PScreenHeight = 0;
        tav::settings().PCity = QStringLiteral("Kraków");
        tav::settings().PSign = QStringLiteral("Jan Kowalski");
        tav::settings().PVat = true;
    }

    void open() {
        window = std::make_unique<TForm6>(nullptr, *db_);
        // Fixes the limits for the size checks, so the results do not depend on the machine's
        // screen.
        window->screenSize = [] { return QSize(1920, 1080); };
        window->show();
        window->activateWindow();
        // Keys go to the focus widget, and focus needs an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    Ui::TForm6& ui() { return *window->form(); }
    // A real click moves the focus, which is what triggers the check of the field being left.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Typed keys pass through the field's validator, which setText() would bypass. Selecting
    // everything first makes the typing replace the old text.
    void typeInto(QLineEdit* edit, const QString& text) {
        click(edit);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // visualRect() is in viewport coordinates, so clicks at this point have to go to
    // grid->viewport(), not to the grid.
    QPoint cellCentre(DBGrid* grid, int row, int col) {
        return grid->visualRect(grid->model()->index(row, col)).center();
    }
    // Clicks the cell, opens its editor with F2, replaces the text and, with
    // enter, presses Enter (which posts the row).
    void typeIntoCell(DBGrid* grid, int row, int col, const QString& text, bool enter = true) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, row, col));
        typeIntoCurrentCell(grid, col, text, enter);
    }
    // For a row that is already current, such as one just appended. The open editor is found as
    // the focus widget; if the column cannot be edited, the assertion says so.
    void typeIntoCurrentCell(DBGrid* grid, int col, const QString& text, bool enter = true) {
        grid->setSelectedColumn(col);
        QTest::keyClick(grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "no cell editor opened";
        editor->selectAll();
        QTest::keyClicks(editor, text);
        if (enter) {
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents(); // the editor hands over its text from the event loop
        }
    }
    int count(const std::string& sql) { return int(db_->query(sql).integer(0, 0)); }
    // First field of the first row as the database writes it, with a decimal point: 1350.00, where
    // the grid shows 1350,00.
    QString stored(const std::string& sql) { return db_->query(sql).text(0, 0); }
    size_t shownOf(RecordingMessageService::Shown::Kind kind) {
        size_t n = 0;
        for (const auto& s : messages->shown())
            n += s.kind == kind;
        return n;
    }

    static std::unique_ptr<Connection> db_;
    static std::unique_ptr<QTemporaryDir> dir_;
    static QString previousDir_;
    // Declared before window and so destroyed after it: what closing the window reports can still
    // be recorded.
    tav::test::RecordedMessages messages;
    std::unique_ptr<TForm6> window;
};
std::unique_ptr<Connection> TForm6Test::db_;
std::unique_ptr<QTemporaryDir> TForm6Test::dir_;
QString TForm6Test::previousDir_;

// ---------------------------------------------------------------- local options

TEST_F(TForm6Test, OpensWithTheLocalOptionsAndTheThreeTables) {
    open();
    EXPECT_EQ(window->windowTitle(), "Ustawienia programu");
    EXPECT_EQ(window->size(), QSize(956, 569));
    EXPECT_EQ(ui().LabeledEdit1->text(), "1280");
    EXPECT_EQ(ui().LabeledEdit2->text(), "0");
    EXPECT_EQ(ui().Edit1->text(), "Kraków");
    EXPECT_EQ(ui().Edit2->text(), "Jan Kowalski");
    EXPECT_EQ(ui().Edit1->maxLength(), 42);
    EXPECT_EQ(window->ZQuery1.rowCount(), 2);
    EXPECT_EQ(window->ZQuery2.rowCount(), 3);
    EXPECT_EQ(window->ZQuery3.rowCount(), 3);
    EXPECT_TRUE(ui().GroupBox2->isVisible());
    EXPECT_TRUE(ui().DBGrid3->isVisible());
    auto* vat = ui().DBGrid3->model();
    // Column 0 is the year, so the rates A to G occupy columns 1 to 7, and row 2, column 5 is pr_e
    // of 2025, stored as 7.5.
    EXPECT_EQ(vat->headerData(1, Qt::Horizontal).toString(), "A");
    EXPECT_EQ(vat->headerData(7, Qt::Horizontal).toString(), "G");
    EXPECT_EQ(vat->data(vat->index(2, 5)).toString(), "7,50");
    auto* units = ui().DBGrid2->model();
    EXPECT_EQ(units->headerData(0, Qt::Horizontal).toString(), "Kod");
    EXPECT_FALSE(units->flags(units->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(units->flags(units->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(TForm6Test, VatGroupIsHiddenForAFirmThatIsNoVatPayer) {
    tav::settings().PVat = false;
    open();
    EXPECT_FALSE(ui().GroupBox2->isVisible());
    EXPECT_FALSE(ui().DBGrid3->isVisible());
    // The other group must still be there, or an entirely empty window would pass.
    EXPECT_TRUE(ui().GroupBox4->isVisible());
}

TEST_F(TForm6Test, SizesOutsideTheScreenAreRefusedWhenLeavingTheField) {
    open();
    // The values probe the bounds: for the width 799 is refused, 800 and 1920 are accepted; for
    // the height 600 is accepted and 1081 refused. An empty field passes just like 0.
    struct Case {
        bool width;
        QString text;
        QString message; // empty: accepted
    } cases[] = {
        {true, "640", kWidthMessage},
        {true, "2000", kWidthMessage},
        {true, "799", kWidthMessage},
        {true, "800", ""},
        {true, "1920", ""},
        {true, "0", ""},
        {true, "", ""},
        {false, "500", kHeightMessage},
        {false, "1081", kHeightMessage},
        {false, "600", ""},
        {false, "0", ""},
        {false, "", ""},
    };
    for (const Case& c : cases) {
        messages->clear();
        QLineEdit* field = c.width ? ui().LabeledEdit1 : ui().LabeledEdit2;
        typeInto(field, c.text);
        // Leaving the field runs the check. When the size is accepted the focus stays on Edit2;
        // when it is refused the focus goes back to the field.
        click(ui().Edit2);
        const std::string what = (c.width ? "width " : "height ") + c.text.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages->shown().empty()) << what;
            EXPECT_TRUE(ui().Edit2->hasFocus()) << what;
        } else {
            ASSERT_EQ(messages->shown().size(), 1u) << what;
            EXPECT_EQ(messages->lastText(), c.message) << what;
            EXPECT_TRUE(field->hasFocus()) << what;
        }
        // An accepted value, so the next case does not set off another refusal when it leaves this
        // field.
        field->setText("0");
    }
}

TEST_F(TForm6Test, FieldsTakeDigitsOnly) {
    open();
    typeInto(ui().LabeledEdit1, "12a-3");
    EXPECT_EQ(ui().LabeledEdit1->text(), "123");
}

TEST_F(TForm6Test, SaveStoresTheLocalOptionsInTheLayoutFileAndCloses) {
    open();
    typeInto(ui().LabeledEdit1, "1024");
    // An empty field is saved as 0.
    ui().LabeledEdit2->clear();
    typeInto(ui().Edit1, "Wieliczka");
    typeInto(ui().Edit2, "Anna Nowak");
    click(ui().Button1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tav::settings().PScreenWidth, 1024);
    EXPECT_EQ(tav::settings().PScreenHeight, 0);
    EXPECT_EQ(tav::settings().PCity, "Wieliczka");
    EXPECT_EQ(tav::settings().PSign, "Anna Nowak");

    // Overwritten so that the second round of checks can pass only through what WczytajSetup()
    // reads from the file.
    tav::settings().PScreenWidth = tav::settings().PScreenHeight = -1;
    tav::settings().PCity = tav::settings().PSign = QString();
    tav::WczytajSetup();
    EXPECT_EQ(tav::settings().PScreenWidth, 1024);
    EXPECT_EQ(tav::settings().PScreenHeight, 0);
    EXPECT_EQ(tav::settings().PCity, "Wieliczka");
    EXPECT_EQ(tav::settings().PSign, "Anna Nowak");
}

TEST_F(TForm6Test, SaveDoesNotStoreARefusedSize) {
    open();
    typeInto(ui().LabeledEdit1, "640");
    click(ui().Button1); // leaving the field refuses it, the click then stores nothing
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(messages->shown().size(), 1u);
    EXPECT_TRUE(ui().LabeledEdit1->hasFocus());
    EXPECT_FALSE(QFile::exists("setup.dat"));
    EXPECT_EQ(tav::settings().PScreenWidth, 1280);

    // A size that came from the file and was never left is refused by "Zapisz" itself.
    tav::settings().PScreenHeight = 400;
    // open() would build the new window before its assignment destroys the old one, so the old one
    // goes first.
    window.reset();
    open();
    messages->clear();
    click(ui().Button1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(messages->lastText(), kHeightMessage);
    EXPECT_TRUE(ui().LabeledEdit2->hasFocus());
    EXPECT_FALSE(QFile::exists("setup.dat"));
}

TEST_F(TForm6Test, ClosingWithoutSaveLeavesTheOptions) {
    open();
    ui().Edit1->setText("Tarnów");
    window->reject();
    EXPECT_EQ(tav::settings().PCity, "Kraków");
    EXPECT_FALSE(QFile::exists("setup.dat"));
}

// ---------------------------------------------------------------- limits

TEST_F(TForm6Test, ChangedMonthRaisesTheYearlyLimitAndIsStoredAtOnce) {
    open();
    DBGrid* grid = ui().DBGrid1;
    // Column 0 is the year and 1 to 12 are the months, so column 3 is `03`. Its 100 becomes 250
    // and the total 1200 - 100 + 250 = 1350.
    typeIntoCell(grid, 1, 3, "250", /*enter=*/false);
    // Closing the editor by moving to the next cell in the row, not leaving it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window->ZQuery1.row(), 1);
    EXPECT_EQ(stored("SELECT `03` FROM tav_limit WHERE rok = 2025"), "250.00");
    EXPECT_EQ(stored("SELECT limit_rok FROM tav_limit WHERE rok = 2025"), "1350.00");
    EXPECT_EQ(grid->model()->data(grid->model()->index(1, 13)).toString(), "1350,00");
    // The other year started with the same figures, so an update that reached beyond the edited
    // row would show here.
    EXPECT_EQ(stored("SELECT limit_rok FROM tav_limit WHERE rok = 2024"), "1200.00");
    EXPECT_EQ(window->ZQuery1.state(), tav::db::DataSet::State::Browse);
}

TEST_F(TForm6Test, YearAndTotalCannotBeTypedIntoAndNoRowIsAppended) {
    open();
    DBGrid* grid = ui().DBGrid1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 0));
    grid->setSelectedColumn(0);
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_FALSE(grid->isEditing());
    // Row 1 is the last one. In the VAT grid these two keys append a row, here they must not.
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(window->ZQuery1.rowCount(), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_limit"), 2);
}

TEST_F(TForm6Test, DeletingALimitYearAsksFirst) {
    open();
    DBGrid* grid = ui().DBGrid1;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 1));
    // No answer is queued, so the recorder says No and the row stays; the second press gets the
    // queued Yes.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages->lastText(), "Usunąć rekord?");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_limit"), 2);
    messages->setNextAnswer(Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_limit WHERE rok = 2024"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_limit"), 1);
    EXPECT_EQ(window->ZQuery1.rowCount(), 1);
}

TEST_F(TForm6Test, AddButtonOpensTheLimitDialogAndShowsTheNewYear) {
    open();
    bool seen = false;
    // The click below returns only when the dialog is closed, so the work inside it is queued
    // beforehand and runs from the dialog's event loop.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(tav::FormLimitAdd, nullptr);
        seen = true;
        EXPECT_EQ(tav::FormLimitAdd->parent(), window.get());
        EXPECT_EQ(tav::FormLimitAdd->form()->Edit13->text(), "2026");
        tav::FormLimitAdd->form()->Edit1->setText("1000");
        // setText() does not leave the field, so its exit handler is called by hand. The 1000 then
        // leads to a yearly total of 12000, twelve times the amount.
        tav::FormLimitAdd->Edit1Exit();
        tav::FormLimitAdd->form()->Button1->click();
    });
    click(ui().Button2);
    EXPECT_TRUE(seen);
    EXPECT_EQ(tav::FormLimitAdd, nullptr);
    ASSERT_EQ(window->ZQuery1.rowCount(), 3);
    EXPECT_EQ(window->ZQuery1.result().text(2, "rok"), "2026");
    EXPECT_EQ(window->ZQuery1.result().text(2, "limit_rok"), "12000.00");
}

// ---------------------------------------------------------------- units

TEST_F(TForm6Test, DeletingAUnitAsksWithItsCode) {
    open();
    DBGrid* grid = ui().DBGrid2;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 2));
    ASSERT_EQ(window->ZQuery2.fieldByName("id").AsInteger(), 3);

    // Closing the question without an answer counts as a refusal, like No.
    for (Answer refusal : {Answer::No, Answer::Closed}) {
        messages->clear();
        messages->setNextAnswer(refusal);
        click(ui().Button6);
        ASSERT_EQ(messages->shown().size(), 1u);
        EXPECT_EQ(messages->shown().front().kind, RecordingMessageService::Shown::Pytanie);
        // 3 is the id of the unit, not its row, which is 1.
        EXPECT_EQ(messages->lastText(), "Czy na pewno chcesz usunąć 3?");
        EXPECT_EQ(count("SELECT COUNT(*) FROM tav_jm"), 3);
    }
    messages->setNextAnswer(Answer::Yes);
    click(ui().Button6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_jm WHERE id = 3"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_jm"), 2);
    EXPECT_EQ(window->ZQuery2.rowCount(), 2);
    EXPECT_EQ(window->ZQuery2.fieldByName("id").AsInteger(), 20); // the row that took its place
}

TEST_F(TForm6Test, UnitNamesAreEditedInTheGrid) {
    open();
    // Row 2 is the unit with id 20 and column 2 its nazwa_pelna; the Enter at the end posts the
    // row.
    typeIntoCell(ui().DBGrid2, 2, 2, "sztuki");
    EXPECT_EQ(stored("SELECT nazwa_pelna FROM tav_jm WHERE id = 20"), "sztuki");
    EXPECT_EQ(stored("SELECT nazwa FROM tav_jm WHERE id = 20"), "szt.");
}

TEST_F(TForm6Test, UnitTypedButNotPostedIsStoredWhenTheWindowCloses) {
    open();
    // Without Enter the text is still in the editor when the button is clicked, so closing has to
    // post it.
    typeIntoCell(ui().DBGrid2, 0, 1, "kilo", /*enter=*/false);
    click(ui().Button1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("SELECT nazwa FROM tav_jm WHERE id = 1"), "kilo");
}

TEST_F(TForm6Test, FailedPostIsReportedAndTheWindowStillCloses) {
    open();
    typeIntoCell(ui().DBGrid2, 0, 1, "za dlugi", /*enter=*/false); // five characters at most
    // The first attempt to close tries to post, fails and ends with undoing the edit. Nothing is
    // pending at the second, so it closes with no further message.
    window->reject();
    // Reported, and the edit dropped: the grid shows what is stored.
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(shownOf(RecordingMessageService::Shown::Error), 1u);
    EXPECT_TRUE(messages->lastText().endsWith("Zmiana została cofnięta."));
    EXPECT_EQ(window->ZQuery2.state(), tav::db::DataSet::State::Browse);
    EXPECT_EQ(ui().DBGrid2->model()->data(ui().DBGrid2->model()->index(0, 1)).toString(), "kg");
    window->reject();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(shownOf(RecordingMessageService::Shown::Error), 1u);
    EXPECT_EQ(stored("SELECT nazwa FROM tav_jm WHERE id = 1"), "kg");
}

TEST_F(TForm6Test, SaveWithAFailedPostStoresNoOptions) {
    open();
    typeInto(ui().Edit1, "Wieliczka");
    typeIntoCell(ui().DBGrid2, 0, 1, "za dlugi", /*enter=*/false);
    click(ui().Button1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shownOf(RecordingMessageService::Shown::Error), 1u);
    EXPECT_FALSE(QFile::exists("setup.dat"));
    EXPECT_EQ(tav::settings().PCity, "Kraków");
    click(ui().Button1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(tav::settings().PCity, "Wieliczka");
    EXPECT_TRUE(QFile::exists("setup.dat"));
}

// The text does not convert to a number, so the editor holds on to it after Enter and it is
// refused once more on closing, which makes two messages.
TEST_F(TForm6Test, LimitThatIsNoNumberIsRefusedAndDroppedOnClosing) {
    open();
    DBGrid* grid = ui().DBGrid1;
    typeIntoCell(grid, 1, 3, "abc"); // Enter: refused, the editor stays
    ASSERT_EQ(messages->shown().size(), 1u);
    EXPECT_EQ(messages->lastText(),
              "„abc” nie jest poprawną liczbą. Wpisz liczbę z przecinkiem dziesiętnym, np. "
              "1234,56 lub 1 234,56.");
    EXPECT_TRUE(grid->isEditing());
    window->reject(); // told again, the text dropped, still open
    EXPECT_EQ(messages->shown().size(), 2u);
    EXPECT_FALSE(grid->isEditing());
    EXPECT_TRUE(window->isVisible());
    window->reject();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored("SELECT `03` FROM tav_limit WHERE rok = 2025"), "100.00");
}

TEST_F(TForm6Test, AddButtonOpensTheUnitDialogAndShowsTheNewUnit) {
    open();
    // Queued before the click for the same reason as with the limit dialog: the click blocks until
    // the dialog closes.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(tav::FormJednostkiM, nullptr);
        auto& f = *tav::FormJednostkiM->form();
        f.Edit1->setText("30");
        f.Edit2->setText("op.");
        f.Edit3->setText("opakowanie");
        f.Button1->click();
    });
    click(ui().Button4);
    EXPECT_EQ(tav::FormJednostkiM, nullptr);
    EXPECT_EQ(window->ZQuery2.rowCount(), 4);
    EXPECT_TRUE(window->ZQuery2.locate("id", 30));
}

// ---------------------------------------------------------------- VAT rates

TEST_F(TForm6Test, RowAppendedBelowTheLastIsStoredOnEnter) {
    open();
    DBGrid* grid = ui().DBGrid3;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 0));
    // Down on the last row appends an empty one and puts the query into the Insert state.
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(window->ZQuery3.rowCount(), 4);
    EXPECT_EQ(window->ZQuery3.state(), tav::db::DataSet::State::Insert);
    typeIntoCurrentCell(grid, 0, "2026", false);
    // Tab moves on within the row and keeps it open; Enter in the next cell posts it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeIntoCurrentCell(grid, 1, "23");
    // A rate that was not typed is stored as NULL, not as 0.
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat WHERE rok = 2026 AND pr_a = 23 AND pr_b IS NULL"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat"), 4);
}

TEST_F(TForm6Test, RowAppendedAndLeftEmptyIsNotStored) {
    open();
    DBGrid* grid = ui().DBGrid3;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 2, 0));
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Insert); // an empty new row is not doubled
    ASSERT_EQ(window->ZQuery3.rowCount(), 4);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 0));
    // Lets work queued by the click run before the rows are counted.
    QTest::qWait(0);
    QApplication::processEvents();
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat"), 3);
    EXPECT_EQ(window->ZQuery3.rowCount(), 3);
    EXPECT_EQ(window->ZQuery3.row(), 0);

    QTest::keyClick(grid, Qt::Key_Insert);
    // Escape normally closes a dialog; here the grid has to use it up for dropping the new row, so
    // the window stays.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_EQ(window->ZQuery3.rowCount(), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(TForm6Test, EditingOneOfTwoEqualRowsChangesOnlyThatOne) {
    open();
    // Column 5 is pr_e, NULL in both 2024 rows. A condition built from the values alone would
    // match both; one 5 and one NULL must come out.
    typeIntoCell(ui().DBGrid3, 1, 5, "5");
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat WHERE rok = 2024 AND pr_e = 5"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat WHERE rok = 2024 AND pr_e IS NULL"), 1);
}

TEST_F(TForm6Test, DeletingOneOfTwoEqualRowsDeletesOnlyOne) {
    open();
    DBGrid* grid = ui().DBGrid3;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0, 1));
    // The recorder's default No keeps all three rows; after Yes one of the two equal rows goes and
    // 3 - 1 = 2 remain.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat"), 3);
    messages->setNextAnswer(Answer::Yes);
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat WHERE rok = 2024"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tav_vat"), 2);
    EXPECT_EQ(window->ZQuery3.rowCount(), 2);
}

// Called without an object, so no window is opened. The queued Yes serves the first call, the
// second finds the queue empty and gets No.
TEST_F(TForm6Test, PytaniePolskieIsTheMessageServicesQuestion) {
    messages->setNextAnswer(Answer::Yes);
    EXPECT_TRUE(TForm6::PytaniePolskie("Czy?"));
    EXPECT_FALSE(TForm6::PytaniePolskie("Czy?"));
    EXPECT_EQ(shownOf(RecordingMessageService::Shown::Pytanie), 2u);
}

} // namespace
