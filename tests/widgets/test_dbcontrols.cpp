/*
 * Checks how a label and a memo bound to one field of a DataSet follow its current row, and how
 * text typed into the memo gets back to the database. The label is read-only: it mirrors the field
 * through opening, moving, editing, cancelling and closing. The memo also goes the other way:
 * typing puts the data set into its Edit state and leaves the text pending, and posting writes it
 * to the field and the table. The tests share one connection, while rows and data set are set up
 * anew for each of them.
 */
#include "dataset.h"
#include "dbmemo.h"
#include "dbtext.h"
#include "testdb.h"
#include "widgets_basic_app.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using tav::db::Connection;
using tav::db::DataSet;
using tav::ui::DBMemo;
using tav::ui::DBText;

namespace {

// The connection lives for the whole suite, and ds_ for a single test. The data set is therefore
// gone before TearDownTestSuite resets the connection it points to.
class DbControls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::widgetsApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_widgets_basic"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    // The rows are rewritten before each test because some tests post changes. They cover three
    // cases: plain text in row 1, NULL in row 2 and a line break in row 3.
    void SetUp() override {
        db_->execute("DELETE FROM tav_jm");
        db_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES "
                     "(1, 'szt', 'sztuka'), (2, 'kg', NULL), (3, 'm', 'metr\nbieżący')");
        ds_.setConnection(db_.get());
        ds_.setSql("SELECT id, nazwa, nazwa_pelna FROM tav_jm ORDER BY id");
        ds_.setUpdateSql(
            "UPDATE tav_jm SET nazwa = :nazwa, nazwa_pelna = :nazwa_pelna WHERE id = :OLD_id");
    }

    // Queries the table directly instead of asking ds_, so it tells what has really been posted
    // from what is still held in the data set.
    static QString stored(int id) {
        return db_->query("SELECT nazwa_pelna FROM tav_jm WHERE id = :id", {{"id", id}}).text(0, 0);
    }

    static std::unique_ptr<Connection> db_;
    DataSet ds_{QStringLiteral("ZQuery2")};
};

std::unique_ptr<Connection> DbControls::db_;

} // namespace

// ---------------------------------------------------------------- DBText

TEST_F(DbControls, ElidedTextGivesWayButKeepsItsWholeText) {
    const QString whole = QStringLiteral("Centrum Kultury Dworek, biuro@ckdworek.com.pl");
    DBText text;
    text.setElideMode(Qt::ElideRight);
    text.setText(whole);
    // The minimum width stays below a quarter of the full text, so a long value cannot force its
    // window to be wide.
    EXPECT_LT(text.minimumSizeHint().width(), text.fontMetrics().horizontalAdvance(whole) / 4);
    // 80 pixels are too few for the whole text, so shownText() ends in an ellipsis, the character
    // U+2026, while text() still returns everything. Widening the label further down brings the
    // full text back.
    text.resize(80, text.sizeHint().height());
    EXPECT_EQ(text.text(), whole);
    EXPECT_TRUE(text.shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(text.shownText().size(), whole.size());
    text.resize(text.fontMetrics().horizontalAdvance(whole) + 20, text.height());
    EXPECT_EQ(text.shownText(), whole);
}

TEST_F(DbControls, TextFollowsTheCurrentRow) {
    DBText text;
    // The label is bound while the data set is closed; opening it later must be enough to fill the
    // label.
    text.setDataSource(&ds_, "nazwa_pelna");
    EXPECT_TRUE(text.text().isEmpty()); // closed

    ds_.open();
    EXPECT_EQ(text.text(), QStringLiteral("sztuka"));
    ds_.next();
    EXPECT_TRUE(text.text().isEmpty()); // NULL
    ds_.last();
    EXPECT_EQ(text.text(), QStringLiteral("metr\nbieżący"));
    ds_.close();
    EXPECT_TRUE(text.text().isEmpty());

    ds_.setSql("SELECT id, nazwa, nazwa_pelna FROM tav_jm WHERE id < 0");
    ds_.open();
    EXPECT_TRUE(text.text().isEmpty()); // no rows
}

TEST_F(DbControls, TextShowsAnEditedCell) {
    DBText text;
    text.setDataSource(&ds_, "nazwa");
    ds_.open();
    // The label shows the edited value before it is posted, and cancel() brings the old one back.
    ds_.setFieldText("nazwa", QStringLiteral("op."));
    EXPECT_EQ(text.text(), QStringLiteral("op."));
    ds_.cancel();
    EXPECT_EQ(text.text(), QStringLiteral("szt"));
}

TEST_F(DbControls, WindowTextSetOnDataChangeStaysUntilTheNextChange) {
    DBText text;
    text.setDataSource(&ds_, "id");
    // The window shows its own formatting of the field, as the turnover label does.
    QObject::connect(&ds_, &DataSet::dataChange, &text,
                     [&] { text.setText(QStringLiteral("nr ") + text.fieldText()); });
    // The handler above was connected after setDataSource. Qt runs directly connected slots in the
    // order of connection, so the handler's text comes last and stays. It builds on fieldText(),
    // the plain field value, which is why the prefix does not pile up from row to row.
    ds_.open();
    EXPECT_EQ(text.text(), QStringLiteral("nr 1"));
    ds_.next();
    EXPECT_EQ(text.text(), QStringLiteral("nr 2"));
    // Refreshing shows the plain field again, because no dataChange is emitted that would run the
    // handler.
    text.refresh();
    EXPECT_EQ(text.text(), QStringLiteral("2"));
}

TEST_F(DbControls, TextWithAMissingFieldOrDataSetStaysEmpty) {
    DBText text;
    // The SELECT has no such field; the label stays empty instead of failing when the data set
    // opens.
    text.setDataSource(&ds_, "brak");
    ds_.open();
    EXPECT_TRUE(text.text().isEmpty());

    auto gone = std::make_unique<DataSet>();
    gone->setConnection(db_.get());
    gone->setSql("SELECT nazwa FROM tav_jm ORDER BY id");
    gone->open();
    text.setDataSource(gone.get(), "nazwa");
    EXPECT_EQ(text.text(), QStringLiteral("szt"));
    // The data set is destroyed while the label is still bound to it. The label must drop both the
    // text and its pointer.
    gone.reset();
    EXPECT_TRUE(text.text().isEmpty());
    EXPECT_EQ(text.dataSet(), nullptr);
}

// ---------------------------------------------------------------- DBMemo

TEST_F(DbControls, MemoShowsTheFieldAndIsReadOnlyWithoutARow) {
    DBMemo memo;
    memo.setDataSource(&ds_, "nazwa_pelna");
    EXPECT_TRUE(memo.isReadOnly());

    ds_.open();
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("sztuka"));
    ds_.last();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("metr\nbieżący"));
    ds_.close();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    EXPECT_TRUE(memo.isReadOnly());
}

TEST_F(DbControls, MemoPostsOnRequest) {
    DBMemo memo;
    memo.setDataSource(&ds_, "nazwa_pelna");
    ds_.open();
    ds_.next(); // the NULL one

    QTest::keyClicks(&memo, QStringLiteral("kilogram"));
    EXPECT_EQ(ds_.state(), DataSet::State::Edit); // typing starts the edit
    EXPECT_TRUE(memo.isPending());
    EXPECT_TRUE(ds_.fieldByName("nazwa_pelna").IsNull()); // not written yet

    // Takes the typed text into the field and posts the row in one step: the state returns to
    // Browse and the table holds the text. Row 1 is checked as well, to show that the update
    // touched one row.
    memo.postToDataSet();
    EXPECT_EQ(ds_.state(), DataSet::State::Browse);
    EXPECT_FALSE(memo.isPending());
    EXPECT_EQ(ds_.fieldByName("nazwa_pelna").AsString(), QStringLiteral("kilogram"));
    EXPECT_EQ(stored(2), QStringLiteral("kilogram"));
    EXPECT_EQ(stored(1), QStringLiteral("sztuka"));
}

TEST_F(DbControls, MemoTextIsKeptWhenTheUserMovesToAnotherRow) {
    QWidget window;
    DBMemo memo;                         // destroyed first, so the window does not delete it
    auto* list = new QLineEdit(&window); // stands in for the grid the user clicks
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(&memo);
    layout->addWidget(list);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    memo.setDataSource(&ds_, "nazwa_pelna");
    ds_.open();
    memo.setFocus();
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QStringLiteral(" (Zażółć)")); // QTest types ASCII only
    // Return is ordinary text for the memo: it starts a second line and does not post.
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, QStringLiteral("druga linia"));

    // The order matters: the focus goes first and the row changes after it, as when a grid is
    // clicked. The pending text has to reach row 1 before the memo loads row 2, or it would be
    // lost or land in the wrong row.
    list->setFocus(Qt::MouseFocusReason);
    ds_.next();

    EXPECT_EQ(stored(1), QStringLiteral("sztuka (Zażółć)\ndruga linia"));
    EXPECT_TRUE(memo.toPlainText().isEmpty()); // now the NULL row
    EXPECT_FALSE(memo.isPending());
}

TEST_F(DbControls, MemoGivesWayWhenTheRowCannotBeEdited) {
    DBMemo memo;
    memo.setDataSource(&ds_, "nazwa_pelna");
    ds_.open();
    // The data set asks this before it enters the Edit state, and false refuses. The typed "x"
    // must then disappear, otherwise the memo would show text that can never be posted.
    ds_.beforeEdit = [] { return false; };

    QTest::keyClicks(&memo, QStringLiteral("x"));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("sztuka"));
    EXPECT_FALSE(memo.isPending());
    EXPECT_EQ(ds_.state(), DataSet::State::Browse);
}
