/*
 * Drives a switch, a date field and a number field with synthetic mouse and key events, then
 * checks their state, text and signals. Tests that depend on focus put the control into a
 * FocusBench window, whose neighbouring line edit takes the focus away, because leaving a field is
 * what ends an edit. The number tests work on two levels: readNumber is checked directly with
 * tables of texts, and FloatSpinEdit is then shown to refuse by the same rules and with the same
 * messages. Message checks replace the global message service with a recorder.
 */
#include "dateedit.h"
#include "ecswitch.h"
#include "floatspinedit.h"
#include "messageservice.h"
#include "numberinput.h"
#include "recordingmessageservice.h"
#include "widgets_basic_app.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using tav::ui::DateEdit;
using tav::ui::ECSwitch;
using tav::ui::FloatSpinEdit;

namespace {

// Qt needs its application object before the first QWidget is constructed. SetUp runs before the
// test body, so the controls that these tests declare as locals come after it.
class BasicControls : public ::testing::Test {
protected:
    void SetUp() override { tav::test::widgetsApp(); }
};

// A shown, active window with the control under test and a neighbour that can
// take the focus from it.
struct FocusBench {
    // Declared before other, because other is constructed with the window as its parent and
    // members are initialised in declaration order.
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    QWidget& control;
    bool active = false;

    // Adding the control to the layout makes the window its parent, and a QWidget deletes its
    // children. The controls here are locals of the test, so the destructor body takes the control
    // out again before the window member is destroyed. Declare the bench after the control: it
    // must go first, while the reference is still valid.
    explicit FocusBench(QWidget& c) : control(c) {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(&control);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        // The result is stored rather than asserted because the ASSERT macros of GoogleTest cannot
        // be used in a constructor. Tests assert on active themselves before they rely on focus.
        active = QTest::qWaitForWindowActive(&window);
    }
    // The control belongs to the test, not to the window.
    ~FocusBench() { control.setParent(nullptr); }
};

} // namespace

// ---------------------------------------------------------------- ECSwitch

TEST_F(BasicControls, SwitchSignalsEveryRealChangeIncludingTheProgramsOwn) {
    ECSwitch sw(QStringLiteral("Edycja"));
    QSignalSpy spy(&sw, &ECSwitch::changed);

    // Starting from off, the four calls go on, on, off, off. The first and the third change the
    // state and signal; the second and the fourth repeat it and stay silent, which gives the two
    // signals expected below.
    sw.setChecked(true);
    sw.setChecked(true);
    sw.setChecked(false);
    sw.setChecked(false);

    ASSERT_EQ(spy.count(), 2);
    // The first index picks the emission, the second its argument: the signal carries the new
    // state.
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_FALSE(sw.isChecked());
}

TEST_F(BasicControls, SwitchToggledByClickAndSpace) {
    ECSwitch sw(QStringLiteral("Edycja"));
    // The switch is not shown or laid out here, so it gets its size by hand. Without a position,
    // mouseClick aims at the centre of the widget, so the size decides where the click lands.
    sw.resize(sw.sizeHint());
    QSignalSpy spy(&sw, &ECSwitch::changed);

    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw.isChecked());
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw.isChecked());
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_TRUE(sw.isChecked());
    // The right button must change nothing, so the count stays at three: two left clicks and one
    // Space.
    QTest::mouseClick(&sw, Qt::RightButton);
    EXPECT_TRUE(sw.isChecked());
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(BasicControls, SwitchReleasedOutsideDoesNotToggle) {
    ECSwitch sw(QStringLiteral("Edycja"));
    sw.resize(sw.sizeHint());
    QTest::mousePress(&sw, Qt::LeftButton, {}, QPoint(5, 5));
    // The release lies 20 pixels beyond the right edge. The press alone must not have toggled the
    // switch, and dragging off it must call the click off.
    QTest::mouseRelease(&sw, Qt::LeftButton, {}, QPoint(sw.width() + 20, 5));
    EXPECT_FALSE(sw.isChecked());
}

TEST_F(BasicControls, DisabledSwitchIgnoresClicksAndSpaceButNotTheProgram) {
    ECSwitch sw(QStringLiteral("Edycja"));
    sw.resize(sw.sizeHint());
    sw.setEnabled(false);
    QSignalSpy spy(&sw, &ECSwitch::changed);

    QTest::mouseClick(&sw, Qt::LeftButton);
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_FALSE(sw.isChecked());
    EXPECT_EQ(spy.count(), 0);

    // Disabling blocks the user's input, not the code: setChecked still changes the state and
    // signals it once.
    sw.setChecked(true);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(BasicControls, SwitchLeavesRoomForItsCaptionOnTheLeft) {
    ECSwitch bare;
    ECSwitch captioned(QStringLiteral("Edycja"));
    // Strictly greater: the bare switch plus the bare text width would leave no gap between the
    // caption and the switch.
    EXPECT_GT(captioned.sizeHint().width(),
              bare.sizeHint().width() +
                  captioned.fontMetrics().horizontalAdvance(QStringLiteral("Edycja")));
    EXPECT_GE(captioned.sizeHint().height(), captioned.fontMetrics().height());
}

// ---------------------------------------------------------------- DateEdit

TEST_F(BasicControls, DateEditStartsEmptyWithoutADate) {
    DateEdit edit;
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_FALSE(edit.date().isValid());
}

TEST_F(BasicControls, DateEditShowsDatesAsDayMonthYear) {
    DateEdit edit;
    // Day and month are padded to two digits, so 7 March becomes 07.03.
    edit.setDate(QDate(2025, 3, 7));
    EXPECT_EQ(edit.text(), QStringLiteral("07.03.2025"));
    EXPECT_EQ(edit.date(), QDate(2025, 3, 7));

    // A null date is the way to empty the field; it leaves no placeholder date in the text.
    edit.setDate(QDate());
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST_F(BasicControls, DateEditReadsTypedText) {
    // An invalid QDate marks texts that must not be read as a date. Day and month may have one
    // digit, but the date has to exist: 29.02 is accepted for 2024, a leap year, and refused for
    // 2025.
    struct Case {
        const char* text;
        QDate date;
    };
    const Case cases[] = {
        {"31.12.2024", QDate(2024, 12, 31)},
        {"7.3.2025", QDate(2025, 3, 7)},
        {"29.02.2024", QDate(2024, 2, 29)},
        {"29.02.2025", QDate()},
        {"00.00.0000", QDate()},
        {"2025-03-07", QDate()},
        {"jutro", QDate()},
        {"", QDate()},
    };
    DateEdit edit;
    for (const Case& c : cases) {
        edit.lineEdit()->clear();
        QTest::keyClicks(edit.lineEdit(), QString::fromUtf8(c.text));
        // The text stays exactly as typed, whether or not it is a date: "7.3.2025" is not padded
        // under the user's hands and "jutro" is not blocked.
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(edit.date(), c.date) << c.text;
    }
}

TEST_F(BasicControls, DateEditSignalsADifferentDateOnly) {
    DateEdit edit;
    QSignalSpy spy(&edit, &DateEdit::dateChanged);

    // The signal compares dates, not texts. The first line goes from no date to 7 March and
    // signals; the second gives the same date and is silent; the third goes from a date to none
    // and signals an invalid date; the fourth stays without one and is silent.
    edit.setText(QStringLiteral("7.3.2025"));
    edit.setText(QStringLiteral("07.03.2025")); // the same date written differently
    edit.setText(QStringLiteral("07.03.20"));   // typing on: not a date yet
    edit.setText(QStringLiteral("0"));          // still not a date

    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toDate(), QDate(2025, 3, 7));
    EXPECT_FALSE(spy.at(1).at(0).toDate().isValid());
}

TEST_F(BasicControls, DateEditFinishesEditingWhenTheFocusLeaves) {
    DateEdit edit;
    FocusBench bench(edit);
    ASSERT_TRUE(bench.active);
    QSignalSpy spy(&edit, &DateEdit::editingFinished);

    edit.setFocus();
    // Focus given to the control must arrive in its inner line edit, which is where the keys are
    // sent.
    ASSERT_TRUE(edit.lineEdit()->hasFocus());
    // A QLineEdit reports the end of editing on Return as well; this control must wait until the
    // focus leaves.
    QTest::keyClick(edit.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(spy.count(), 0);
    bench.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spy.count(), 1); // also without any change of the text
}

TEST_F(BasicControls, DateEditCalendarSetsTheDate) {
    DateEdit edit;
    FocusBench bench(edit);
    ASSERT_TRUE(bench.active);
    edit.setDate(QDate(2025, 3, 7));
    // Set up before the calendar opens, so that a focus change caused by the popup would be
    // counted at the end of the test.
    QSignalSpy finished(&edit, &DateEdit::editingFinished);
    edit.setFocus();

    QTest::mouseClick(edit.calendarButton(), Qt::LeftButton);
    QCalendarWidget* calendar = edit.calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 7));

    // This moves the selection inside the calendar without choosing the day. The Return key sent
    // to the calendar's inner table view confirms it, as a user would from the keyboard.
    calendar->setSelectedDate(QDate(2025, 5, 20));
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Return);

    EXPECT_EQ(edit.text(), QStringLiteral("20.05.2025"));
    EXPECT_FALSE(calendar->isVisible());
    // Deferred deletions wait for the event loop, which does not run between these lines, so they
    // are delivered by hand. After that calendar() must give null rather than a pointer to the
    // deleted popup.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(edit.calendar(), nullptr);
    // Opening and closing the calendar is not leaving the field.
    EXPECT_EQ(finished.count(), 0);
}

TEST_F(BasicControls, DisabledDateEditDisablesBothParts) {
    DateEdit edit;
    edit.setEnabled(false);
    EXPECT_FALSE(edit.lineEdit()->isEnabled());
    EXPECT_FALSE(edit.calendarButton()->isEnabled());
    // Opening from code is refused too while the field is disabled, so no calendar comes into
    // being.
    edit.showCalendar();
    EXPECT_EQ(edit.calendar(), nullptr);
}

// ---------------------------------------------------------------- FloatSpinEdit

// The one rule every number field, grid cell and limit field reads by.
TEST(NumberInput, PolishFormsAreReadAndAnythingAmbiguousIsRefused) {
    // The no-break space and the narrow no-break space look like ordinary blanks in source text,
    // so they are spelled by code point. Both must group digits just as a blank does.
    const QString nbsp(QChar(0x00A0)), narrow(QChar(0x202F));
    struct Case {
        QString typed;
        std::optional<double> value; // nullopt: refused
        // With -1 the number of decimals is not limited. A limit counts decimals without the zeros
        // at the end: with 2, "12,3400" passes as 12.34 while "12,345" is refused.
        int maxDecimals = -1;
    };
    // A comma is read as the decimal separator. A lone point followed by three digits is refused
    // when it could also group thousands, as in "1.234"; "0.125" and "1234.567" cannot be grouped
    // that way and are read as decimals.
    const Case cases[] = {
        {"1234,56", 1234.56},
        {"1234.56", 1234.56},
        {"1 234,56", 1234.56},
        {"1.234,56", 1234.56},
        {"1" + nbsp + "234" + nbsp + "567,89", 1234567.89}, // pasted from a bank statement
        {"1" + narrow + "234,5", 1234.5},
        {"1 234.5", 1234.5},    // blanks group, so the point can only be decimal
        {"1.234.567", 1234567}, // two points can only group
        {"1 234", 1234},
        {"  -12,5 ", -12.5},
        {",5", 0.5},
        {"12,", 12},
        {"0.125", 0.125},       // a group never starts with 0
        {"1234.567", 1234.567}, // four digits before it: the point is decimal
        {"1,234", 1.234},       // a comma is always the decimal separator
        {"-0", 0},
        {"999999999999999", 999999999999999.0},
        {"1.234", std::nullopt}, // 1234 or 1,234
        {"-12.500", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.234,5.6", std::nullopt},
        {"1,234.56", std::nullopt}, // English notation
        {"12 34", std::nullopt},    // groups of three only
        {"1  234", std::nullopt},
        {"1 234.567,8", std::nullopt}, // one kind of grouping
        {"1e308", std::nullopt},
        {"1E5", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
        {"12zł", std::nullopt},
        {"+5", std::nullopt},
        {"-", std::nullopt},
        {",", std::nullopt},
        {"", std::nullopt},
        {"1234567890123456", std::nullopt}, // sixteen digits: a double would change it
        {"12,5", std::nullopt, 0},
        {"12,00", 12, 0},
        {"12,345", std::nullopt, 2},
        {"12,3400", 12.34, 2},
    };
    for (const Case& c : cases) {
        const auto reading = tav::fmt::readNumber(c.typed, c.maxDecimals);
        // Checked on both sides before either optional is dereferenced below.
        EXPECT_EQ(reading.value.has_value(), c.value.has_value()) << c.typed.toStdString();
        if (reading && c.value) {
            EXPECT_DOUBLE_EQ(*reading.value, *c.value) << c.typed.toStdString();
        }
        // A reading holds a value or an error, never both and never neither, for the cases of this
        // table.
        EXPECT_EQ(reading.error.isEmpty(), reading.value.has_value()) << c.typed.toStdString();
    }
    // The full wording is fixed here: an ambiguous text is answered with both readings spelled
    // out, so the user can copy the one that was meant.
    EXPECT_EQ(tav::fmt::readNumber("1.234").error,
              "„1.234” można odczytać jako 1234 albo 1,234. Wpisz 1234 lub 1,234.");
    EXPECT_EQ(tav::fmt::readNumber("abc").error,
              "„abc” nie jest poprawną liczbą. Wpisz liczbę z przecinkiem dziesiętnym, np. "
              "1234,56 lub 1 234,56.");
}

// Every amount field keeps what its column keeps: more decimals are refused
// (never rounded, half up or otherwise), and so is a whole part the column
// cannot hold, before any question is asked with an absurd amount.
TEST(NumberInput, EachFieldKindRefusesMoreDecimalsAndDigitsThanItsColumnHolds) {
    struct Kind {
        const char* name;
        int decimals;
    };
    // The kinds differ in their decimals alone, and the permitted whole part follows from those:
    // 13 digits with 2 decimals, 11 digits with 4. Either way it comes to 15 digits, the longest
    // number the table above accepts.
    const Kind price{"cena", 2}, quantity{"ilość", 4}, limit{"limit", 2}, cost{"koszt", 2};
    struct Case {
        Kind kind;
        const char* typed;
        std::optional<double> value; // nullopt: refused
        const char* reason = "";     // part of the message when refused
    };
    // The limits are tested from both sides. For a price, 9 999 999 999 999,99 has 13 whole digits
    // and passes, while 10 000 000 000 000 has 14 and is refused; for a quantity the step lies
    // between 11 and 12 digits.
    const Case cases[] = {
        {price, "1,005", std::nullopt, "najwyżej 2"},
        {price, "1,50", 1.5},
        {price, "12,3400", 12.34}, // zeros at the end say nothing more
        {price, "99 999 999 999,99", 99999999999.99},
        {price, "9 999 999 999 999,99", 9999999999999.99},
        {price, "10 000 000 000 000", std::nullopt, "13 cyfr"},
        {limit, "7 350,005", std::nullopt, "najwyżej 2"},
        {limit, "7 350,00", 7350},
        {cost, "1,239", std::nullopt, "najwyżej 2"},
        {cost, "-1,23", -1.23},
        {quantity, "1,2345", 1.2345},
        {quantity, "1,23456", std::nullopt, "najwyżej 4"},
        {quantity, "99 999 999 999,9999", 99999999999.9999},
        {quantity, "100 000 000 000", std::nullopt, "11 cyfr"},
        {quantity, "-100000000000", std::nullopt, "zakres"},
    };
    for (const Case& c : cases) {
        const auto reading = tav::fmt::readNumber(QString::fromUtf8(c.typed), c.kind.decimals,
                                                  tav::fmt::amountWholeDigits(c.kind.decimals));
        const std::string what = std::string(c.kind.name) + ": " + c.typed;
        // ASSERT rather than EXPECT: the lines below dereference the value, which would be
        // undefined behaviour on an empty optional.
        ASSERT_EQ(reading.value.has_value(), c.value.has_value())
            << what << " " << reading.error.toStdString();
        if (c.value)
            EXPECT_DOUBLE_EQ(*reading.value, *c.value) << what;
        else
            EXPECT_TRUE(reading.error.contains(QString::fromUtf8(c.reason)))
                << what << ": " << reading.error.toStdString();
    }
    // A number field refuses the same texts, whatever its decimals.
    FloatSpinEdit edit;
    // setText lets these texts in; the refusal comes when value() is read, as an exception. With 4
    // decimals, "1,23456" has one decimal too many and "100000000000" one whole digit too many.
    edit.setDecimals(4);
    edit.setText(QStringLiteral("1,23456"));
    EXPECT_THROW(edit.value(), std::runtime_error);
    edit.setText(QStringLiteral("100000000000"));
    EXPECT_THROW(edit.value(), std::runtime_error);
    edit.setDecimals(2);
    edit.setText(QStringLiteral("1,005"));
    EXPECT_THROW(edit.value(), std::runtime_error);
}

TEST_F(BasicControls, FloatSpinEditKeepsWhatWasTypedAndRefusesTheRest) {
    struct Case {
        const char* typed;
        const char* shown;
        double value;
    };
    // shown is the text left after typing, and value() is read from it without rewriting it, so
    // "12.5" keeps its point and "1.234,56" its grouping.
    const Case cases[] = {
        {"12,5", "12,5", 12.5},
        {"12.5", "12.5", 12.5},
        {"-3,25", "-3,25", -3.25},
        {"0,0001", "0,0001", 0.0001},
        {"1a2b", "12", 12}, // letters are refused at the key
        {"1.234,56", "1.234,56", 1234.56},
        {"1 234,56", "1 234,56", 1234.56},
        {"1000000", "1000000", 1000000},
    };
    FloatSpinEdit edit;
    // The field starts with two decimals, which "0,0001" would exceed.
    edit.setDecimals(4);
    for (const Case& c : cases) {
        edit.clear();
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(edit.value(), c.value) << c.typed;
    }
    // Two decimal separators are not a number: the value is not guessed.
    edit.clear();
    // The second comma does get into the field, unlike a letter; it is reading the value that
    // fails.
    QTest::keyClicks(&edit, QStringLiteral("1,2,3"));
    EXPECT_THROW(edit.value(), std::runtime_error);
    // The decimal key of the numeric keypad writes a comma.
    edit.clear();
    QTest::keyClick(&edit, Qt::Key_1);
    // The keypad modifier is what tells this key from the ordinary point, which stays a point in
    // "12.5" above.
    QTest::keyClick(&edit, Qt::Key_Period, Qt::KeypadModifier);
    QTest::keyClick(&edit, Qt::Key_5);
    EXPECT_EQ(edit.text(), QStringLiteral("1,5"));
}

TEST_F(BasicControls, FloatSpinEditShowsTheSetDecimals) {
    FloatSpinEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("0,00"));
    edit.setValue(1234.5);
    EXPECT_EQ(edit.text(), QStringLiteral("1234,50"));
    // Changing the decimals rewrites the text already shown, from 1234,50 to 1234,5000.
    edit.setDecimals(4);
    EXPECT_EQ(edit.text(), QStringLiteral("1234,5000"));
    // Rounded to four decimals this is zero, and the minus sign must go with it: "0,0000", not
    // "-0,0000".
    edit.setValue(-0.00001);
    EXPECT_EQ(edit.text(), QStringLiteral("0,0000"));
    edit.setDecimals(0);
    // A half is rounded up here, not to the nearest even digit, which would give 2. The value read
    // back is the rounded 3, so it agrees with what the user sees.
    edit.setValue(2.5);
    EXPECT_EQ(edit.text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(edit.value(), 3);
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
}

TEST_F(BasicControls, FloatSpinEditArrowKeysChangeNothing) {
    FloatSpinEdit edit;
    edit.setValue(5);
    // These keys step the value in an ordinary spin box; here an amount must not change by a stray
    // key press.
    for (auto key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
        QTest::keyClick(&edit, key);
        EXPECT_EQ(edit.text(), QStringLiteral("5,00"));
    }
    EXPECT_DOUBLE_EQ(edit.value(), 5);
}

TEST_F(BasicControls, FloatSpinEditTidiesItsTextWhenLeft) {
    FloatSpinEdit edit;
    FocusBench bench(edit);
    ASSERT_TRUE(bench.active);
    edit.setValue(7);

    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("1.234,5"));
    // Leaving turns the accepted text into the standard form: "1.234,5" is read as 1234.5 and
    // written with two decimals and no grouping, "1234,50".
    bench.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit.text(), QStringLiteral("1234,50"));
    EXPECT_DOUBLE_EQ(edit.value(), 1234.5);
}

TEST_F(BasicControls, FloatSpinEditSaysWhyItRefusesAndKeepsTheFocus) {
    tav::RecordingMessageService shown;
    tav::setMessageService(&shown);
    FloatSpinEdit edit;
    FocusBench bench(edit);
    ASSERT_TRUE(bench.active);
    // This is the last accepted value. None of the refused texts replaces it, and the field falls
    // back to it when it is disabled at the end.
    edit.setValue(7);

    for (const char* typed : {"1.234", "1,2,3", "-", "12 34"}) {
        shown.clear();
        edit.setFocus();
        edit.clear();
        QTest::keyClicks(&edit, QString::fromUtf8(typed));
        bench.other->setFocus(Qt::TabFocusReason);
        // Exactly one message per attempt: taking the focus back must not set off a second
        // refusal.
        ASSERT_EQ(shown.shown().size(), 1u) << typed;
        // The message is the one readNumber gives, so the field and the parser cannot drift apart
        // in what they tell the user.
        EXPECT_EQ(shown.lastText(), tav::fmt::readNumber(QString::fromUtf8(typed)).error);
        EXPECT_TRUE(edit.hasFocus()) << typed;
        EXPECT_EQ(edit.text(), QString::fromUtf8(typed)); // nothing reinterpreted
        EXPECT_THROW(edit.value(), std::runtime_error);
    }
    // A pasted amount with a currency gets in, and is refused when left.
    shown.clear();
    // setText bypasses the filter that stops letters at the key, as a paste would, so the check on
    // leaving has to catch this text.
    edit.setText(QStringLiteral("12zł"));
    bench.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(shown.lastText(), "„12zł” nie jest poprawną liczbą. Wpisz liczbę z przecinkiem "
                                "dziesiętnym, np. 1234,56 lub 1 234,56.");
    EXPECT_TRUE(edit.hasFocus());

    // A field the window switches off drops the edit without a word.
    shown.clear();
    // Qt takes the focus from a widget that is disabled. The refused "12zł" is still in the field
    // at that moment, yet this loss of focus must restore 7,00 without a message.
    edit.setEnabled(false);
    EXPECT_EQ(edit.text(), QStringLiteral("7,00"));
    EXPECT_TRUE(shown.shown().empty());
    tav::setMessageService(nullptr);
}
