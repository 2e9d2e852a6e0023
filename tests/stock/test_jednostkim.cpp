// The units of measure dialog shown offscreen and driven through its fields:
// the order of its checks, the duplicate code, what the code field accepts.
#include "tjednostkim.h"
#include "ui_tjednostkim.h"

#include "stockfixture.h"

#include <QLineEdit>

using tav::RecordingMessageService;
using tav::TJednostkiM;
using namespace stocktest;

namespace {

// Types into the units dialog, presses its buttons and compares tav_jm, the recorded messages and
// the focus with what is expected. The setup refills the tables and then opens a new dialog, so a
// test starts with empty fields and four units, coded 1, 20, 21 and 22. Code 30 is therefore free
// and 20 is taken. The parameterised subclass runs one save per row of a table to fix the order of
// the checks.
class JednostkiMTest : public StockDbTest {
protected:
    void SetUp() override {
        StockDbTest::SetUp();
        dialog = std::make_unique<TJednostkiM>(nullptr, *db_);
        showActive(dialog.get());
    }
    Ui::TJednostkiM& ui() { return *dialog->form(); }
    // Replaces the content by typing over the selection; an empty text sends no keys and leaves
    // the field as it was, which here means still empty.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        typeText(field, text);
    }

    std::unique_ptr<TJednostkiM> dialog;
};

TEST_F(JednostkiMTest, OpensEmptyWithTheFocusInTheCode) {
    EXPECT_EQ(dialog->windowTitle(), "Jednostki Miary");
    EXPECT_EQ(dialog->size(), QSize(408, 226));
    EXPECT_TRUE(ui().Edit1->text().isEmpty());
    EXPECT_TRUE(ui().Edit2->text().isEmpty());
    EXPECT_TRUE(ui().Edit3->text().isEmpty());
    EXPECT_TRUE(ui().Edit1->hasFocus());
}

TEST_F(JednostkiMTest, SaveInsertsTheUnitAndCloses) {
    type(ui().Edit1, "30");
    type(ui().Edit2, "opak.");
    type(ui().Edit3, "opakowanie zbiorcze");
    click(ui().Button1);
    const auto rs = db_->query("SELECT nazwa, nazwa_pelna FROM tav_jm WHERE id = 30");
    // Stops the test when the row is missing, before its columns are read.
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.text(0, 0), "opak.");
    EXPECT_EQ(rs.text(0, 1), "opakowanie zbiorcze");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(shown->shown().empty());
}

struct CheckCase {
    const char* name;
    const char* code;
    const char* shortName;
    const char* fullName;
    const char* message; // nullptr: inserted
    // Not looked at when message is null, since the dialog has closed by then.
    const char* focus;   // objectName of the field that gets the focus
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class JednostkiMCheckTest : public JednostkiMTest,
                            public ::testing::WithParamInterface<CheckCase> {};

// Fills the three fields and saves once. A refusal must show exactly one message, so a failed
// check has to end the save instead of going on to the next one.
TEST_P(JednostkiMCheckTest, ChecksCodeDuplicateShortNameFullNameInThatOrder) {
    const CheckCase c = GetParam();
    type(ui().Edit1, QString::fromUtf8(c.code));
    type(ui().Edit2, QString::fromUtf8(c.shortName));
    type(ui().Edit3, QString::fromUtf8(c.fullName));
    click(ui().Button1);
    if (!c.message) {
        // Four fixture units plus the new one.
        EXPECT_EQ(count("tav_jm"), 5);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(shown->shown().empty());
        return;
    }
    EXPECT_EQ(count("tav_jm"), 4);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Message);
    EXPECT_EQ(shown->shown()[0].text, QString::fromUtf8(c.message));
    // No widget may have the focus, and the next line would then dereference null.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
    // The fields keep what was typed.
    EXPECT_EQ(ui().Edit3->text(), QString::fromUtf8(c.fullName));
}

// A case that leaves several fields wrong shows which check comes first: "EmptyCode" has all three
// empty and reports the code, while "EmptyShortName" has a free code and reports the short name
// before the full one. "020" collides with unit 20, so codes are compared as numbers, not as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, JednostkiMCheckTest,
    ::testing::Values(
        CheckCase{"EmptyCode", "", "", "", "Kod nie może być pusty!", "Edit1"},
        // A taken code is refused before the names are looked at.
        CheckCase{"DuplicateBeforeNames", "20", "", "", "Kod już istnieje!", "Edit1"},
        CheckCase{"DuplicateWithNames", "20", "szt", "sztuka", "Kod już istnieje!", "Edit1"},
        // Leading zeros name the same code.
        CheckCase{"DuplicateWithLeadingZero", "020", "szt", "sztuka", "Kod już istnieje!", "Edit1"},
        CheckCase{"EmptyShortName", "30", "", "", "Skrót nie może być pusty!", "Edit2"},
        CheckCase{"EmptyFullName", "30", "op.", "", "Nazwa nie może być pusta!", "Edit3"},
        // Blanks are content.
        CheckCase{"BlanksAreANames", "30", " ", " ", nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// From "a1b2c34" the letters are dropped and 1, 2, 3 fill the field, so the 4 is refused. The
// short name stops after five characters.
TEST_F(JednostkiMTest, CodeTakesAtMostThreeDigitsAndNoLetters) {
    type(ui().Edit1, "a1b2c34");
    EXPECT_EQ(ui().Edit1->text(), "123");
    type(ui().Edit2, "opakowanie");
    EXPECT_EQ(ui().Edit2->text(), "opako");
}

// The same input would pass the checks if saved, so the unchanged count is due to the cancel
// button.
TEST_F(JednostkiMTest, CancelInsertsNothing) {
    type(ui().Edit1, "30");
    type(ui().Edit2, "op.");
    type(ui().Edit3, "opakowanie");
    click(ui().Button2);
    EXPECT_EQ(count("tav_jm"), 4);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
