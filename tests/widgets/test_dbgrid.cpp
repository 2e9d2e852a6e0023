// The grid and the data set share one cursor; a refused move must leave both
// where they were, whether the user clicked or pressed a key.
#include "dataset.h"
#include "dbgrid.h"
#include "guiapp.h"
#include "handlers.h"
#include "numberinput.h"
#include "testdb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using tav::db::Connection;
using tav::db::DataSet;
using tav::ui::DBGrid;

namespace {

// The table is filled once for the whole suite, so a row posted by one test stays changed for the
// tests after it. Keep that in mind when adding a check on stored values.
class DBGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_widgets_dbgrid"));
        db_->execute("DELETE FROM tav_jm");
        // Row i is named "j" plus i and holds i followed by ",5" as its full name. The grid counts
        // rows from 0, so id 2 is row 1, and its "2,5" is what the number cell test expects to
        // find untouched.
        for (int i = 1; i <= 5; ++i)
            db_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES (:id, :n, :p)",
                         {{"id", i}, {"n", QString("j%1").arg(i)}, {"p", QString("%1,5").arg(i)}});
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        ds.setConnection(db_.get());
        // ile is computed and has no column in the table. It gives the grid a number to format
        // and, later, a number cell to edit.
        ds.setSql("SELECT id, nazwa, id * 1.25 AS ile FROM tav_jm ORDER BY id");
        grid.setDataSet(&ds);
        grid.setColumns(
            {{"Kod", "id", 40}, {"Skrót", "nazwa", 80}, {"Ile", "ile", 80, Qt::AlignRight, 2}});
        grid.resize(400, 300);
        grid.show();
        ds.open();
        // Lets the pending show and layout events run, so that cellCentre() finds the cells at
        // their final places.
        QApplication::processEvents();
    }

    // The result is in viewport coordinates, so clicks go to grid.viewport(), not to the grid
    // itself.
    QPoint cellCentre(int row, int col) {
        return grid.visualRect(grid.model()->index(row, col)).center();
    }

    static std::unique_ptr<Connection> db_;
    // Declared before the grid, so it is destroyed after it. The opposite order has its own test
    // further down.
    DataSet ds{"ZQueryTest"};
    DBGrid grid;
};
std::unique_ptr<Connection> DBGridTest::db_;

TEST_F(DBGridTest, ShowsPolishNumbersAndFollowsProgramMoves) {
    // Row 1 is id 2, so ile is 2 * 1.25 = 2.5, shown with two decimals and a comma.
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 2)).toString(), "2,50");
    ds.last();
    EXPECT_EQ(grid.currentIndex().row(), 4);
    ds.locate("id", 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_F(DBGridTest, ClickAndKeyMoveTheCursorUnlessBeforeScrollRefuses) {
    int afterScroll = 0;
    // Connected after SetUp has opened the data set, so the count covers just the click and the
    // key below.
    QObject::connect(&ds, &DataSet::afterScroll, [&] { ++afterScroll; });

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
    EXPECT_EQ(ds.row(), 2);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds.row(), 3);
    EXPECT_EQ(afterScroll, 2);

    bool allow = false;
    // The handler reads allow by reference, so the same handler refuses now and agrees once the
    // flag is set to true.
    ds.beforeScroll = [&] { return allow; };
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(ds.row(), 3);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    // The selection is checked apart from the current cell: a view can highlight the clicked row
    // although the cursor did not move there.
    EXPECT_EQ(grid.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(grid.selectionModel()->selectedRows().front().row(), 3);
    EXPECT_EQ(afterScroll, 2);

    allow = true;
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
    EXPECT_EQ(ds.row(), 0);
}

TEST_F(DBGridTest, WindowKeyHandlerRunsFirstAndCanSwallowTheKey) {
    ds.last();
    std::vector<int> seen;
    // The key comes by reference, and setting it to 0 keeps it from the grid. Up is swallowed, so
    // the cursor stays on row 4; Ctrl+Home passes through and moves it to row 0.
    grid.onKeyDown = [&](int& key, Qt::KeyboardModifiers) {
        seen.push_back(key);
        if (key == Qt::Key_Up)
            key = 0;
    };
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(ds.row(), 4);
    QTest::keyClick(&grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ds.row(), 0);
    // At least two, because QTest also sends the Ctrl key itself as a key press. The first and the
    // last entry are fixed, the ones between are not.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), Qt::Key_Up);
    EXPECT_EQ(seen.back(), Qt::Key_Home);
}

TEST_F(DBGridTest, DisabledControlsHoldBackDataChangeUntilEnabled) {
    int changes = 0;
    QObject::connect(&ds, &DataSet::dataChange, [&] { ++changes; });
    // Reopening and moving would both report a change. While controls are disabled they are held
    // back, and enabling them sends a single one, after which the grid stands on the new row.
    ds.disableControls();
    ds.reopen();
    ds.next();
    EXPECT_EQ(changes, 0);
    ds.enableControls();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_F(DBGridTest, EditedCellIsPostedThroughTheGivenStatement) {
    ds.setUpdateSql("UPDATE tav_jm SET nazwa = :nazwa WHERE id = :OLD_id");
    grid.setEditable(true);
    ds.moveTo(1);
    // The edit reaches the data set and opens its Edit state; the table is written when the row is
    // posted.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(1, 1), "nowa", Qt::EditRole));
    EXPECT_EQ(ds.state(), DataSet::State::Edit);
    ds.next(); // leaving the row posts it
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    EXPECT_EQ(db_->query("SELECT nazwa FROM tav_jm WHERE id = 2").text(0, 0), "nowa");
}

TEST_F(DBGridTest, APostWhileTheQuestionBeforeItIsOpenAsksOnceAndWritesOnce) {
    ds.setUpdateSql("UPDATE tav_jm SET nazwa = :nazwa WHERE id = :OLD_id");
    int asked = 0;
    // The question's box runs an event loop; the cell editor commits again
    // in it, and the grid posts the row a second time.
    ds.beforePost = [&] {
        // Posts again from inside the question, the first time only, so the test cannot recurse
        // endlessly. The inner call must return without asking, and the outer one then finishes
        // the write; asked stays at 1.
        if (++asked == 1)
            ds.post();
        return true;
    };
    grid.setEditable(true);
    ds.moveTo(2);
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, 1), "raz", Qt::EditRole));
    EXPECT_NO_THROW(ds.post());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    EXPECT_EQ(db_->query("SELECT nazwa FROM tav_jm WHERE id = 3").text(0, 0), "raz");
    // A question answered No still drops the edit.
    ds.beforePost = [&] { return false; };
    // The handler now answers false, so post() ends the edit without writing and the field returns
    // to "raz", the value posted above.
    ASSERT_TRUE(grid.model()->setData(grid.model()->index(2, 1), "dwa", Qt::EditRole));
    ds.post();
    EXPECT_EQ(ds.state(), DataSet::State::Browse);
    EXPECT_EQ(ds.fieldByName("nazwa").AsString(), "raz");
    ds.beforePost = nullptr;
}

TEST_F(DBGridTest, NumberCellRefusesWhatIsNotANumberAndSaysWhy) {
    tav::test::RecordedMessages shown;
    // The computed ile has no column of its own, so its value is written to nazwa_pelna, where the
    // test can see what was stored.
    ds.setUpdateSql("UPDATE tav_jm SET nazwa_pelna = :ile WHERE id = :OLD_id");
    grid.setEditable(true);
    grid.activateWindow();
    // The editor is found through the application's focus widget, which needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    // Opens the cell of row 1 with F2, replaces its content and confirms with Return. It returns
    // the editor so that the caller can look at a refused text. EXPECT and an explicit return are
    // used because ASSERT does not work in a function that returns a value.
    auto typeIntoCell = [&](const QString& text) {
        grid.setCurrentIndex(grid.model()->index(1, 2));
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return static_cast<QLineEdit*>(nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        return editor;
    };
    for (const char* typed : {"1,2,3", "1e308", "1.234", "abc"}) {
        shown->clear();
        QLineEdit* editor = typeIntoCell(QString::fromUtf8(typed));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(shown->shown().size(), 1u) << typed;
        EXPECT_EQ(shown->lastText(), tav::fmt::readNumber(QString::fromUtf8(typed)).error);
        // The editor stays open with the typed text; nothing was written.
        EXPECT_TRUE(grid.isEditing()) << typed;
        EXPECT_EQ(editor->text(), QString::fromUtf8(typed));
        EXPECT_EQ(ds.state(), DataSet::State::Browse);
        // While the text is refused, finishEditing() returns false and leaves the editor open.
        // Discarding closes it without a commit, so the next round starts from a closed cell.
        EXPECT_FALSE(grid.finishEditing());
        grid.discardEditing();
        EXPECT_FALSE(grid.isEditing());
    }
    EXPECT_EQ(db_->query("SELECT nazwa_pelna FROM tav_jm WHERE id = 2").text(0, 0), "2,5");
    // The model refuses such a text by itself too, without an editor in between.
    EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, 2), "1e308", Qt::EditRole));

    shown->clear();
    typeIntoCell("1.234,5");
    EXPECT_TRUE(shown->shown().empty());
    EXPECT_FALSE(grid.isEditing());
    // The text "1.234,5" is read as 1234.5, stored with a point and shown with a comma. The grid
    // shows the edited value and not 2,50, which running the query again would give.
    EXPECT_EQ(db_->query("SELECT nazwa_pelna FROM tav_jm WHERE id = 2").text(0, 0), "1234.50");
    EXPECT_EQ(grid.model()->data(grid.model()->index(1, 2)).toString(), "1234,50");
}

TEST_F(DBGridTest, GridOutlivingItsDataSetStaysSafe) {
    // Windows own their data sets as members, destroyed before their child
    // grids; an editor open at that moment commits on its way out.
    DBGrid local;
    auto owned = std::make_unique<DataSet>("ZQueryGone");
    owned->setConnection(db_.get());
    owned->setSql("SELECT id, nazwa FROM tav_jm ORDER BY id");
    owned->setUpdateSql("UPDATE tav_jm SET nazwa = :nazwa WHERE id = :OLD_id");
    local.setDataSet(owned.get());
    local.setColumns({{"Kod", "id", 40}, {"Skrót", "nazwa", 80}});
    local.setEditable(true);
    local.show();
    owned->open();
    // Leaves an editor open on purpose, so that destroying the data set happens in the middle of
    // an edit.
    local.edit(local.model()->index(0, 1));
    owned.reset();
    // Without its data set the model reports no rows and refuses writes, even for the index of a
    // cell that existed a moment ago.
    EXPECT_EQ(local.model()->rowCount(), 0);
    EXPECT_FALSE(local.model()->setData(local.model()->index(0, 1), "x", Qt::EditRole));
    local.finishEditing();
}

TEST(GeneralErrorHandler, ExceptionInAClickIsShownAndTheWindowGoesOn) {
    tav::test::guiApp();
    tav::test::RecordedMessages shown;
    QPushButton button("Zapisz");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        // The exception must be caught inside the slot, since Qt does not support exceptions
        // passing through its event handling. The second click shows that the button still works
        // after the first failure.
        tav::ui::guarded([&] {
            ++clicks;
            throw std::runtime_error("Błąd zapisu");
        });
    });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(shown->shown().size(), 2u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    // The message shown is the text of the exception itself, with nothing added.
    EXPECT_EQ(shown->shown()[0].text, "Błąd zapisu");
}

} // namespace
