/*
 * Checks modal boxes by answering them from inside their own event loop. A test queues an action
 * with a zero timer, then makes the blocking service call; the loop that call starts runs the
 * action, which finds the visible box, reads it and closes it, and the returned answer is
 * compared. The action must therefore be queued before the call that blocks. Boxes are found
 * through the application's list of top-level widgets, so the tests rely on one box being visible
 * at a time.
 */
#include "pytaniedialog.h"
#include "widgetmessageservice.h"
#include "widgets_basic_app.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using tav::Answer;
using tav::ui::PytanieDialog;
using tav::ui::WidgetMessageService;

namespace {

class MessageBoxes : public ::testing::Test {
protected:
    // Qt needs a QApplication before the first widget is constructed; later calls return the same
    // instance.
    void SetUp() override { tav::test::widgetsApp(); }
};

// Returns the first visible top-level widget of the given type, or null. Hidden ones are skipped
// because a closed dialog stays in the list until it is destroyed.
template <class Dialog> Dialog* shownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Runs `act` on the box once its modal loop is running (the box is shown
// before exec() starts the loop, so the first queued call finds it).
template <class Dialog> void whenShown(std::function<void(Dialog&)> act) {
    // The action is captured by value, since whenShown returns before the timer fires. Locals that
    // the action itself holds by reference stay alive because the caller is still inside the
    // blocking call.
    QTimer::singleShot(0, [act] {
        Dialog* d = shownDialog<Dialog>();
        // A failed ASSERT returns from this lambda only: it keeps act from running on null but
        // does not end the test.
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

// Drops the mnemonic marker, so "&Tak" compares equal to "Tak". The parameter is a copy because
// remove() edits in place.
QString plain(QString text) {
    return text.remove('&');
}

} // namespace

// ---------------------------------------------------------------- PytanieDialog

TEST_F(MessageBoxes, PytanieLayout) {
    PytanieDialog dialog(QStringLiteral("Czy na pewno chcesz usunąć 3?"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Pytanie"));
    EXPECT_EQ(dialog.size(), QSize(300, 120));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(dialog.label()->geometry(), QRect(10, 10, 280, 40));
    EXPECT_EQ(dialog.label()->text(), QStringLiteral("Czy na pewno chcesz usunąć 3?"));
    EXPECT_TRUE(dialog.label()->wordWrap());
    EXPECT_EQ(dialog.label()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(dialog.yesButton()->text(), QStringLiteral("Tak"));
    // The button pair is centred in the 300 pixel width: 60 left, 80 for Tak, a gap of 20, 80 for
    // Nie, 60 right.
    EXPECT_EQ(dialog.yesButton()->geometry(), QRect(60, 70, 80, 25));
    EXPECT_EQ(dialog.noButton()->text(), QStringLiteral("Nie"));
    EXPECT_EQ(dialog.noButton()->geometry(), QRect(160, 70, 80, 25));
}

TEST_F(MessageBoxes, PytanieStartsOnNieSoEnterAnswersNo) {
    PytanieDialog dialog(QStringLiteral("Wczytać plik?"));
    dialog.show();
    // focusWidget() is null until the window is active, and the key click below needs a real
    // target, hence ASSERT and not EXPECT.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.noButton());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.answeredYes());
}

TEST_F(MessageBoxes, PytanieAnswers) {
    struct Case {
        const char* what;
        std::function<void(PytanieDialog&)> act;
        bool yes;
    };
    const Case cases[] = {
        {"Tak clicked", [](PytanieDialog& d) { QTest::mouseClick(d.yesButton(), Qt::LeftButton); },
         true},
        {"Nie clicked", [](PytanieDialog& d) { QTest::mouseClick(d.noButton(), Qt::LeftButton); },
         false},
        {"Escape", [](PytanieDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
        {"closed", [](PytanieDialog& d) { d.close(); }, false},
    };
    WidgetMessageService service;
    for (const Case& c : cases) {
        whenShown<PytanieDialog>(c.act);
        EXPECT_EQ(service.pytaniePolskie(QStringLiteral("Wczytać plik?")), c.yes) << c.what;
        // A box still visible here could be picked up by the next case in place of its own.
        EXPECT_EQ(shownDialog<PytanieDialog>(), nullptr) << c.what;
    }
    // Each box was freed when its question returned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Looks at hidden widgets too, unlike shownDialog, so a box that was closed but not destroyed
    // fails the test.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<PytanieDialog*>(w), nullptr);
}

// ---------------------------------------------------------------- WidgetMessageService

TEST_F(MessageBoxes, QuestionTellsADismissedBoxFromNo) {
    // Escape and closing the window must both give Closed, a third answer apart from No.
    struct Case {
        const char* what;
        std::function<void(QMessageBox&)> act;
        Answer answer;
    };
    const Case cases[] = {
        {"Yes",
         [](QMessageBox& b) { QTest::mouseClick(b.button(QMessageBox::Yes), Qt::LeftButton); },
         Answer::Yes},
        {"No", [](QMessageBox& b) { QTest::mouseClick(b.button(QMessageBox::No), Qt::LeftButton); },
         Answer::No},
        {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, Answer::Closed},
        {"closed", [](QMessageBox& b) { b.close(); }, Answer::Closed},
    };
    WidgetMessageService service;
    for (const Case& c : cases) {
        QString caption;
        // The caption is copied out while the box is open, as the test has no pointer to it once
        // question() has returned.
        whenShown<QMessageBox>([&](QMessageBox& b) {
            caption = b.windowTitle();
            c.act(b);
        });
        EXPECT_EQ(service.question(QStringLiteral("Usuwasz rekord?")), c.answer) << c.what;
        EXPECT_EQ(caption, QStringLiteral("Pytanie")) << c.what;
    }
}

// Questions whose "Tak" records something (selling past the stock or the
// limit, writing over another desk's change) start on "Nie": a second Enter
// must not answer them.
TEST_F(MessageBoxes, EnterAnswersNoToACautiousQuestionAndYesToAPlainOne) {
    WidgetMessageService service;
    // The key goes to the box and not to a button, so QDialog passes it to the default button; the
    // answer then shows which button that is.
    const auto pressEnter = [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); };
    whenShown<QMessageBox>(pressEnter);
    EXPECT_EQ(service.questionNoByDefault(QStringLiteral("Sprzedać więcej, niż jest?"),
                                          QStringLiteral("Limit")),
              Answer::No);
    whenShown<QMessageBox>(pressEnter);
    EXPECT_EQ(service.question(QStringLiteral("Zapisać?")), Answer::Yes);
}

TEST_F(MessageBoxes, QuestionKeepsTheCallersCaption) {
    WidgetMessageService service;
    QString caption, text;
    whenShown<QMessageBox>([&](QMessageBox& b) {
        caption = b.windowTitle();
        text = b.text();
        // Ends the modal loop; without it the question below would not return.
        b.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(
        service.question(QStringLiteral("Usunąć kontrahenta?"), QStringLiteral("Kontrahenci")),
        Answer::No);
    EXPECT_EQ(caption, QStringLiteral("Kontrahenci"));
    EXPECT_EQ(text, QStringLiteral("Usunąć kontrahenta?"));
}

TEST_F(MessageBoxes, MessageAndErrorBoxes) {
    WidgetMessageService service;
    QString caption, text;
    // Starts at a value neither box should have, so a wrong or missing icon shows up in the first
    // check.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto record = [&](QMessageBox& b) {
        caption = b.windowTitle();
        text = b.text();
        icon = b.icon();
        QTest::keyClick(&b, Qt::Key_Return);
    };

    whenShown<QMessageBox>(record);
    service.message(QStringLiteral("Zapisano."));
    EXPECT_EQ(caption, QStringLiteral("Informacja"));
    EXPECT_EQ(text, QStringLiteral("Zapisano."));
    EXPECT_EQ(icon, QMessageBox::Information);

    // The second run overwrites all three recorded values, so the checks on the first box have to
    // come before it.
    whenShown<QMessageBox>(record);
    service.error(QStringLiteral("Błąd połączenia z bazą danych: localhost/tav"));
    EXPECT_EQ(caption, QStringLiteral("Błąd"));
    EXPECT_EQ(text, QStringLiteral("Błąd połączenia z bazą danych: localhost/tav"));
    EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(MessageBoxes, StandardButtonsReadPolishAfterLoadingTranslations) {
    // Loaded before the box is built, so that its standard buttons take their texts with the
    // translations in place.
    ASSERT_TRUE(tav::ui::installPolishTranslations(tav::test::widgetsApp()));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pytanie"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(plain(box.button(QMessageBox::Yes)->text()), QStringLiteral("Tak"));
    EXPECT_EQ(plain(box.button(QMessageBox::No)->text()), QStringLiteral("Nie"));
    EXPECT_EQ(plain(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Anuluj"));
}
