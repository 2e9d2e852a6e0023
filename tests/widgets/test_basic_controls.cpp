#include "dateedit.h"
#include "ecswitch.h"
#include "floatspinedit.h"
#include "widgets_basic_app.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using tav::ui::DateEdit;
using tav::ui::ECSwitch;
using tav::ui::FloatSpinEdit;

namespace {

class BasicControls : public ::testing::Test {
protected:
    void SetUp() override { tav::test::widgetsApp(); }
};

// A shown, active window with the control under test and a neighbour that can
// take the focus from it.
struct FocusBench {
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    QWidget& control;
    bool active = false;

    explicit FocusBench(QWidget& c) : control(c) {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(&control);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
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

    sw.setChecked(true);
    sw.setChecked(true);
    sw.setChecked(false);
    sw.setChecked(false);

    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_FALSE(sw.isChecked());
}

TEST_F(BasicControls, SwitchToggledByClickAndSpace) {
    ECSwitch sw(QStringLiteral("Edycja"));
    sw.resize(sw.sizeHint());
    QSignalSpy spy(&sw, &ECSwitch::changed);

    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw.isChecked());
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw.isChecked());
    QTest::keyClick(&sw, Qt::Key_Space);
    EXPECT_TRUE(sw.isChecked());
    QTest::mouseClick(&sw, Qt::RightButton);
    EXPECT_TRUE(sw.isChecked());
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(BasicControls, SwitchReleasedOutsideDoesNotToggle) {
    ECSwitch sw(QStringLiteral("Edycja"));
    sw.resize(sw.sizeHint());
    QTest::mousePress(&sw, Qt::LeftButton, {}, QPoint(5, 5));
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

    sw.setChecked(true);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(BasicControls, SwitchLeavesRoomForItsCaptionOnTheLeft) {
    ECSwitch bare;
    ECSwitch captioned(QStringLiteral("Edycja"));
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
    edit.setDate(QDate(2025, 3, 7));
    EXPECT_EQ(edit.text(), QStringLiteral("07.03.2025"));
    EXPECT_EQ(edit.date(), QDate(2025, 3, 7));

    edit.setDate(QDate());
    EXPECT_TRUE(edit.text().isEmpty());
}

TEST_F(BasicControls, DateEditReadsTypedText) {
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
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(edit.date(), c.date) << c.text;
    }
}

TEST_F(BasicControls, DateEditSignalsADifferentDateOnly) {
    DateEdit edit;
    QSignalSpy spy(&edit, &DateEdit::dateChanged);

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
    ASSERT_TRUE(edit.lineEdit()->hasFocus());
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
    QSignalSpy finished(&edit, &DateEdit::editingFinished);
    edit.setFocus();

    QTest::mouseClick(edit.calendarButton(), Qt::LeftButton);
    QCalendarWidget* calendar = edit.calendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_EQ(calendar->selectedDate(), QDate(2025, 3, 7));

    calendar->setSelectedDate(QDate(2025, 5, 20));
    auto* view = calendar->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key_Return);

    EXPECT_EQ(edit.text(), QStringLiteral("20.05.2025"));
    EXPECT_FALSE(calendar->isVisible());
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
    edit.showCalendar();
    EXPECT_EQ(edit.calendar(), nullptr);
}

// ---------------------------------------------------------------- FloatSpinEdit

TEST_F(BasicControls, FloatSpinEditReadsCommaAndPoint) {
    struct Case {
        const char* typed;
        const char* shown;
        double value;
    };
    const Case cases[] = {
        {"12,5", "12,5", 12.5},          {"12.5", "12,5", 12.5}, {"-3,25", "-3,25", -3.25},
        {"0,0001", "0,0001", 0.0001},    {"1a2b", "12", 12}, // letters are refused at the key
        {"1,2,3", "1,23", 1.23},                             // one separator only
        {"1000000", "1000000", 1000000},                     // no upper limit
    };
    FloatSpinEdit edit;
    for (const Case& c : cases) {
        edit.clear();
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown)) << c.typed;
        EXPECT_DOUBLE_EQ(edit.value(), c.value) << c.typed;
    }
}

TEST_F(BasicControls, FloatSpinEditShowsTheSetDecimals) {
    FloatSpinEdit edit;
    EXPECT_EQ(edit.text(), QStringLiteral("0,00"));
    edit.setValue(1234.5);
    EXPECT_EQ(edit.text(), QStringLiteral("1234,50"));
    edit.setDecimals(4);
    EXPECT_EQ(edit.text(), QStringLiteral("1234,5000"));
    edit.setValue(-0.00001);
    EXPECT_EQ(edit.text(), QStringLiteral("0,0000"));
    edit.setDecimals(0);
    edit.setValue(2.5);
    EXPECT_EQ(edit.text(), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(edit.value(), 3);
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
}

TEST_F(BasicControls, FloatSpinEditArrowKeysChangeNothing) {
    FloatSpinEdit edit;
    edit.setValue(5);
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
    QTest::keyClicks(&edit, QStringLiteral("2.5"));
    bench.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit.text(), QStringLiteral("2,50"));

    edit.setFocus();
    edit.clear();
    QTest::keyClicks(&edit, QStringLiteral("-"));
    EXPECT_DOUBLE_EQ(edit.value(), 2.5); // not a number yet: the last one counts
    bench.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit.text(), QStringLiteral("2,50"));
}
