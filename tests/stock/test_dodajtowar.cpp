// The new stock item dialog shown offscreen (not modally: nothing has to
// close it) and driven through its fields and buttons.
#include "tdodajtowar.h"
#include "ui_tdodajtowar.h"

#include "global.h"
#include "stockfixture.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>

using tav::RecordingMessageService;
using tav::TDodajTowar;
using namespace stocktest;

namespace {

// Drives the new item dialog through real key and mouse events and then checks three places: the
// row in tav_magazyn, the messages recorded in shown, and what the after-save callback received.
// The setup refills the tables and switches PVat on, so a test that needs other units or PVat off
// changes them before open(). A new row is recognised by its id, because the refill takes ids 1 to
// 6. Parameterised subclasses reuse the same helpers for tables of input and expected outcome.
class DodajTowarTest : public StockDbTest {
protected:
    // The settings object outlives a test, so the old PVat is kept here and put back in TearDown,
    // which runs even when an ASSERT ends the test early.
    void SetUp() override {
        StockDbTest::SetUp();
        savedPVat = tav::settings().PVat;
        tav::settings().PVat = true;
    }
    void TearDown() override { tav::settings().PVat = savedPVat; }

    // Must run before ui(), which dereferences dialog. A second call replaces and destroys the
    // previous dialog but does not reset afterSaveCalls or insertedId. An ASSERT failing inside
    // showActive leaves that helper, not the test that called open().
    void open() {
        dialog = std::make_unique<TDodajTowar>(nullptr, *db_, [this](std::optional<qint64> id) {
            ++afterSaveCalls;
            insertedId = id;
        });
        showActive(dialog.get());
    }
    Ui::TDodajTowar& ui() { return *dialog->form(); }
    // The selection makes the first key replace the old content. An empty text sends no key at
    // all, so the field then keeps what it had; use clear() to empty a filled field.
    void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        typeText(field, text);
    }
    // Needs an editable box, since lineEdit() is null on any other.
    void retype(QComboBox* box, const QString& text) { retype(box->lineEdit(), text); }
    // Sets the least a save needs: a name, and a quantity other than the initial zero, which would
    // be refused.
    void fillValid(const QString& name = QStringLiteral("Grabie")) {
        retype(ui().Edit1, name);
        retype(ui().FloatSpinEditEx1, "1");
    }
    // The new row, as the server stores it.
    QString added(const char* column) {
        // Expects a single new row: with two, the query has no order to say which comes first. The
        // column name becomes part of the SQL text, so pass literals.
        return db_->query(std::string("SELECT ") + column + " FROM tav_magazyn WHERE id > 6")
            .text(0, 0);
    }
    bool addedNull(const char* column) {
        return db_->query(std::string("SELECT ") + column + " FROM tav_magazyn WHERE id > 6")
            .isNull(0, 0);
    }

    bool savedPVat = false;
    std::unique_ptr<TDodajTowar> dialog;
    int afterSaveCalls = 0;
    // Empty both before the callback has run and after a save that reported no id; afterSaveCalls
    // tells the two apart.
    std::optional<qint64> insertedId;
};

TEST_F(DodajTowarTest, OpensEmptyWithGoodsTheUnitCode20AndVat23) {
    open();
    EXPECT_EQ(dialog->windowTitle(), "Dodawanie Towaru/Usługi");
    EXPECT_EQ(dialog->size(), QSize(600, 332));
    EXPECT_TRUE(ui().Edit1->text().isEmpty());
    EXPECT_TRUE(ui().Edit2->text().isEmpty());
    EXPECT_EQ(ui().FloatSpinEditEx1->text(), "0,0000");
    EXPECT_EQ(ui().FloatSpinEditEx2->text(), "0,00");
    EXPECT_EQ(ui().ComboBox1->currentText(), "Towar");
    ASSERT_EQ(ui().ComboBox1->count(), 2);
    EXPECT_EQ(ui().ComboBox1->itemText(1), "Usługa");
    EXPECT_EQ(ui().ComboBox2->currentText(), "szt.");
    // The four units that the fixture inserts.
    EXPECT_EQ(ui().ComboBox2->count(), 4);
    EXPECT_TRUE(ui().Edit5->isVisible());
    EXPECT_TRUE(ui().Label7->isVisible());
    EXPECT_EQ(ui().Edit5->text(), "23");
}

// The default unit is looked up by code 20, not taken as the first in the list: with three other
// units left, nothing is selected.
TEST_F(DodajTowarTest, WithoutUnit20NoUnitIsSelected) {
    db_->execute("DELETE FROM tav_jm WHERE id = 20");
    open();
    EXPECT_EQ(ui().ComboBox2->currentIndex(), -1);
    EXPECT_EQ(ui().ComboBox2->currentText(), "");
}

// Follows one item from typed text to stored values: the decimal comma in "12,5" becomes 12.5000,
// "kg" becomes unit code 1 and the untouched kind "Towar" becomes "t". Quotes and the percent sign
// in the name must arrive unchanged.
TEST_F(DodajTowarTest, SaveInsertsTheItemReportsItsIdAndCloses) {
    open();
    retype(ui().Edit1, "Nawóz \"Azot\" 25%");
    retype(ui().Edit2, "5901234123464");
    ui().ComboBox2->setCurrentIndex(ui().ComboBox2->findText("kg"));
    retype(ui().FloatSpinEditEx1, "12,5");
    retype(ui().FloatSpinEditEx2, "19,99");
    retype(ui().Edit5, "8");
    click(ui().Button2);

    EXPECT_EQ(count("tav_magazyn"), 7);
    EXPECT_EQ(added("nazwa"), "Nawóz \"Azot\" 25%");
    EXPECT_EQ(added("ean"), "5901234123464");
    EXPECT_EQ(added("wyroznik"), "t");
    EXPECT_EQ(added("jm"), "1");
    EXPECT_EQ(added("ilosc"), "12.5000");
    EXPECT_EQ(added("cena"), "19.99");
    EXPECT_EQ(added("vat"), "8");
    EXPECT_EQ(afterSaveCalls, 1);
    ASSERT_TRUE(insertedId.has_value());
    // Compares with the stored id instead of a fixed number, so the test does not depend on how
    // the server counts.
    EXPECT_EQ(QString::number(*insertedId), added("id"));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(shown->shown().empty());
}

// With the rate field hidden the item still gets a rate, the 23 the dialog starts with.
TEST_F(DodajTowarTest, WithoutPVatTheRateIsHiddenAnd23IsStored) {
    tav::settings().PVat = false;
    open();
    EXPECT_FALSE(ui().Edit5->isVisible());
    EXPECT_FALSE(ui().Label7->isVisible());
    fillValid();
    click(ui().Button2);
    EXPECT_EQ(added("vat"), "23");
}

struct CheckCase {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* itemName;
    const char* quantity;
    const char* message; // nullptr: inserted
};

// Found by GoogleTest through the namespace of CheckCase; without it a failure would print the raw
// bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class DodajTowarCheckTest : public DodajTowarTest,
                            public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DodajTowarCheckTest, NameThenQuantity) {
    const CheckCase c = GetParam();
    open();
    retype(ui().Edit1, QString::fromUtf8(c.itemName));
    retype(ui().FloatSpinEditEx1, QString::fromUtf8(c.quantity));
    click(ui().Button2);
    if (!c.message) {
        EXPECT_EQ(count("tav_magazyn"), 7);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(shown->shown().empty());
        return;
    }
    EXPECT_EQ(count("tav_magazyn"), 6);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(afterSaveCalls, 0);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Message);
    EXPECT_EQ(shown->shown()[0].text, QString::fromUtf8(c.message));
    // The expected focus follows from the message: one starting with "Nazwa" belongs to the name
    // field, any other to the quantity. A check on a third field would need its own branch here.
    QWidget* expectedFocus = QString::fromUtf8(c.message).startsWith("Nazwa")
                                 ? static_cast<QWidget*>(ui().Edit1)
                                 : static_cast<QWidget*>(ui().FloatSpinEditEx1);
    EXPECT_TRUE(expectedFocus->hasFocus());
}

// The second case breaks both rules and expects the name message, which fixes the order of the
// checks. The last two mark the limits: blanks count as a name, and a negative quantity passes
// because zero alone is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, DodajTowarCheckTest,
    ::testing::Values(CheckCase{"EmptyName", "", "1", "Nazwa nie może być pusta!"},
                      CheckCase{"EmptyNameBeforeZeroQuantity", "", "0",
                                "Nazwa nie może być pusta!"},
                      CheckCase{"ZeroQuantity", "Grabie", "0", "Ilość nie może być 0!"},
                      CheckCase{"BlanksAreAName", "   ", "1", nullptr},
                      CheckCase{"NegativeQuantity", "Grabie", "-3,5", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The quantity is left at its initial zero; choosing a service does not lift the check.
TEST_F(DodajTowarTest, AServiceAlsoNeedsAQuantity) {
    open();
    retype(ui().Edit1, "Koszenie");
    retype(ui().ComboBox1, "Usługa");
    click(ui().Button2);
    EXPECT_EQ(shown->lastText(), "Ilość nie może być 0!");
    EXPECT_EQ(count("tav_magazyn"), 6);
}

struct KindCase {
    const char* typed;
    const char* storedKind;
};

class DodajTowarKindTest : public DodajTowarTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DodajTowarKindTest, OnlyTowarIsGoods) {
    open();
    fillValid();
    retype(ui().ComboBox1, QString::fromUtf8(GetParam().typed));
    click(ui().Button2);
    EXPECT_EQ(added("wyroznik"), GetParam().storedKind);
}

// "Produkt" is not in the list, yet it is saved, and as "u": whatever differs from "Towar" here
// counts as a service.
INSTANTIATE_TEST_SUITE_P(Texts, DodajTowarKindTest,
                         ::testing::Values(KindCase{"Towar", "t"}, KindCase{"Usługa", "u"},
                                           KindCase{"Produkt", "u"}));

TEST_F(DodajTowarTest, AUnitTypedThatIsNotListedLeavesTheItemWithoutUnit) {
    open();
    fillValid();
    retype(ui().ComboBox2, "opak");
    click(ui().Button2);
    EXPECT_EQ(count("tav_magazyn"), 7);
    EXPECT_TRUE(addedNull("jm"));

    open();
    fillValid("Taczka");
    retype(ui().ComboBox2, "kpl.");
    click(ui().Button2);
    // Looked up by name because two rows now have an id above 6, which added() could not tell
    // apart.
    EXPECT_EQ(db_->query("SELECT jm FROM tav_magazyn WHERE nazwa = 'Taczka'").text(0, 0), "21");
}

TEST_F(DodajTowarTest, EmptyVatIsAnErrorAndNothingIsInserted) {
    open();
    fillValid();
    // Typing an empty text would leave the initial 23 in place.
    ui().Edit5->clear();
    click(ui().Button2);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Error);
    EXPECT_EQ(count("tav_magazyn"), 6);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(afterSaveCalls, 0);
}

// A quantity with more decimals than the column keeps was once rounded, to
// zero even; now it is refused where it is typed.
TEST_F(DodajTowarTest, NumbersBeyondWhatTheColumnsKeepAreRefusedAtEntry) {
    // Pointers to members let the table name its fields before the dialog exists. The first and
    // third entries have one decimal too many (five for the quantity, three for the price); the
    // other two are too large.
    const std::pair<tav::ui::FloatSpinEdit * Ui::TDodajTowar::*, const char*> cases[] = {
        {&Ui::TDodajTowar::FloatSpinEditEx1, "0,00004"},
        {&Ui::TDodajTowar::FloatSpinEditEx1, "100000000000"},
        {&Ui::TDodajTowar::FloatSpinEditEx2, "1,005"},
        {&Ui::TDodajTowar::FloatSpinEditEx2, "99999999999999"},
    };
    open();
    fillValid();
    for (const auto& [field, typed] : cases) {
        shown->clear();
        retype(ui().*field, QString::fromUtf8(typed));
        // Moving the focus away triggers the check, which must then bring the focus back to the
        // refused field.
        click(ui().Edit1);
        ASSERT_EQ(shown->shown().size(), 1u) << typed;
        EXPECT_TRUE(shown->lastText().contains("najwyżej")) << shown->lastText().toStdString();
        EXPECT_TRUE((ui().*field)->hasFocus()) << typed;
        // Leaves a valid number behind, so that moving on to the next case raises no message of
        // its own.
        retype(ui().*field, "1");
    }
    EXPECT_EQ(count("tav_magazyn"), 6);
}

TEST_F(DodajTowarTest, FailedInsertIsReportedAndTheDialogCloses) {
    open();
    fillValid();
    // Another desk holds the table past the wait this session allows.
    tav::db::Connection other;
    other.open(tav::test::privateServer("t_stock"));
    other.execute("LOCK TABLES tav_magazyn WRITE");
    // Makes the insert give up after one second instead of waiting for the other session's lock.
    db_->execute("SET SESSION lock_wait_timeout = 1");
    click(ui().Button2);
    // Restored before the first ASSERT, because db_ is shared by the whole suite and an early
    // return would leave the short timeout to later tests. The lock must also go before count()
    // reads the table.
    db_->execute("SET SESSION lock_wait_timeout = DEFAULT");
    other.execute("UNLOCK TABLES");
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, RecordingMessageService::Shown::Message);
    EXPECT_TRUE(shown->shown()[0].text.startsWith("Błąd: "))
        << shown->shown()[0].text.toStdString();
    // "Błąd: " is six characters long, so some error text has to follow it.
    EXPECT_GT(shown->shown()[0].text.size(), 6);
    EXPECT_EQ(count("tav_magazyn"), 6);
    // Unlike the refused inputs, a failed insert still runs the callback, but without an id.
    EXPECT_EQ(afterSaveCalls, 1);
    EXPECT_FALSE(insertedId.has_value());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(DodajTowarTest, FieldLimitsRefuseWhatCannotBeStored) {
    open();
    retype(ui().Edit2, "590123412345789"); // 15 digits
    // The first 13 digits stay and the last two are dropped.
    EXPECT_EQ(ui().Edit2->text(), "5901234123457");
    retype(ui().Edit5, "a1b2c3");
    // Letters are skipped and the third digit no longer fits.
    EXPECT_EQ(ui().Edit5->text(), "12");
    retype(ui().FloatSpinEditEx2, "1.5");
    EXPECT_DOUBLE_EQ(ui().FloatSpinEditEx2->value(), 1.5);
}

// The fields are valid, so nothing but the button keeps the row out.
TEST_F(DodajTowarTest, CancelInsertsNothing) {
    open();
    fillValid();
    click(ui().Button1);
    EXPECT_EQ(count("tav_magazyn"), 6);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(afterSaveCalls, 0);
}

TEST_F(DodajTowarTest, TheOpenerWithoutCallbackStillSaves) {
    // The dialog lives on the stack and is read after it closes, so it must not delete itself on
    // closing.
    TDodajTowar plain(nullptr, *db_);
    showActive(&plain);
    plain.form()->Edit1->setText("Sekator");
    plain.form()->FloatSpinEditEx1->setValue(1);
    click(plain.form()->Button2);
    EXPECT_EQ(count("tav_magazyn"), 7);
    EXPECT_FALSE(plain.isVisible());
}

} // namespace
