// The print button's steps and the two statement windows, with the desktop's
// opener replaced by a recorder.
#include "asynctask.h"
#include "dataset.h"
#include "global.h"
#include "guiapp.h"
#include "pdferror.h"
#include "printhelper.h"
#include "printingfixture.h"
#include "troczne_zkoszt.h"
#include "troczne_zsprz.h"
#include "ui_troczne_zkoszt.h"
#include "ui_troczne_zsprz.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace tav::pdftest;
using namespace tav::printingtest;

// The opener and the two panel callbacks write into one list, so comparing events_ checks the
// order of the steps as well as their presence. Messages are kept apart in shown_, which lets a
// test demand that nothing was reported.
class PrintHelperTest : public PrintingTest {
protected:
    void SetUp() override {
        PrintingTest::SetUp();
        // The recorder captures this fixture, so it has to be taken out again before the fixture
        // is destroyed.
        tav::pdf::setDocumentOpener([this](const QString& path) {
            events_.append(QStringLiteral("open ") + path);
            // Read when the opener is called, so a test can still switch it to false after SetUp.
            return openResult_;
        });
    }
    void TearDown() override {
        // An empty function drops the lambda that holds this fixture; left in place, a later print
        // would call into a destroyed object.
        tav::pdf::setDocumentOpener({});
        PrintingTest::TearDown();
    }

    std::function<void()> show() {
        return [this] { events_.append(QStringLiteral("show")); };
    }
    std::function<void()> hide() {
        return [this] { events_.append(QStringLiteral("hide")); };
    }

    // The columns of the sales list the print button reads.
    void openList(tav::db::DataSet& list, const QString& dateColumn) {
        // The date comes in as an SQL expression, not a column name, so a test can also pass a
        // literal that no row could hold as a date.
        list.setConnection(&db());
        // COALESCE turns a NULL document kind into empty text. The aliases are the names under
        // which the print button finds its values.
        list.setSql(QStringLiteral("SELECT COALESCE(rodz_dok, '') AS \"R.Dok\", id AS \"ID\", ") +
                    dateColumn + QStringLiteral(" AS \"Data wyst.\" FROM tav_sprzedaz"));
        list.open();
    }

    QStringList events_;
    bool openResult_ = true;
    tav::test::RecordedMessages shown_;
};

TEST_F(PrintHelperTest, PrintButtonWritesTheFileOfTheCurrentRowAndOpensIt) {
    addStandardBuyer();
    // The id and the number differ on purpose: the file is named after kind and id (r_42), while
    // the page prints the number (3/2025/R), so mixing them up would fail.
    addDocument({.id = 42, .nr = 3, .kind = QStringLiteral("r")});
    addItem(42, 1, QStringLiteral("Kora"), 1, 22);
    tav::db::DataSet list;
    openList(list, QStringLiteral("DATE_FORMAT(data, '%d.%m.%Y')"));

    tav::pdf::printSalesDocument(nullptr, db(), list, show(), hide());

    const QString file = QDir::currentPath() + QStringLiteral("/r_42_2025.pdf");
    // The panel is hidden before the file is opened, so the viewer never starts over a waiting
    // panel.
    EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide"),
                                    QStringLiteral("open ") + file}));
    EXPECT_TRUE(pageText(file).contains(QStringLiteral("Rachunek 3/2025/R")));
    EXPECT_TRUE(shown_->shown().empty());
}

TEST_F(PrintHelperTest, FailedGenerationHidesThePanelAndOpensNothing) {
    addDocument({.id = 5});
    // Without its fonts the generator must fail. The path is relative, so this removes the folder
    // under the current directory.
    ASSERT_TRUE(QDir(QStringLiteral("fonts")).removeRecursively());
    EXPECT_THROW(tav::pdf::printSalesDocument(nullptr, db(), QStringLiteral("f"), 5,
                                              QDate(2025, 3, 5), show(), hide()),
                 tav::pdf::PdfError);
    // The exception reaches the caller, but the hide step still has to run on the way out, or the
    // panel would stay up.
    EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
}

TEST_F(PrintHelperTest, UnreadableDateOrEmptyListStopsBeforeAnything) {
    // No document has been added yet, so the list has no current row to read. Only the fact of an
    // error is checked here, not its type.
    tav::db::DataSet empty;
    openList(empty, QStringLiteral("DATE_FORMAT(data, '%d.%m.%Y')"));
    EXPECT_ANY_THROW(tav::pdf::printSalesDocument(nullptr, db(), empty, show(), hide()));

    addDocument({.id = 5});
    tav::db::DataSet list;
    // Every row gets the same unparsable text. The document added above matters: without a row
    // this would repeat the empty-list case.
    openList(list, QStringLiteral("'00.00.0000'"));
    try {
        tav::pdf::printSalesDocument(nullptr, db(), list, show(), hide());
        // ADD_FAILURE records the failure and goes on, so the checks after the catch still run;
        // FAIL would leave the test here.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("„00.00.0000” nie jest poprawną datą"));
    }
    // Covers both attempts above: neither reached the panel, the opener or the disk.
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_TRUE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

TEST_F(PrintHelperTest, MissingFileIsReportedAndNotOpened) {
    const QString file = path(QStringLiteral("nigdy.pdf"));
    // The generator succeeds without writing anything, so success has to be judged by the file on
    // disk and not by the lack of an exception.
    EXPECT_FALSE(tav::pdf::generateAndOpen(
        nullptr, file, [] {}, show(), hide()));
    EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(shown_->lastText(), QStringLiteral("Plik nie istnieje: ") + file);
}

TEST_F(PrintHelperTest, RefusedOpeningIsReported) {
    // The result is still true below: it tells that the file was produced, while a refused opening
    // is only reported as a message.
    openResult_ = false;
    const QString file = path(QStringLiteral("jest.pdf"));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which is
    // enough because only its existence counts. The empty callbacks in the call below must be
    // accepted too.
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_TRUE(tav::pdf::generateAndOpen(nullptr, file, [] {}, {}, {}));
    EXPECT_EQ(shown_->lastText(), QStringLiteral("Nie można otworzyć pliku: ") + file);
}

TEST_F(PrintHelperTest, MissingDocumentsFolderIsCreatedByTheFirstPrint) {
    addStandardBuyer();
    addDocument({.id = 7});
    addItem(7, 1, QStringLiteral("Kora"), 1, 22);
    // Two nested levels that the test does not create itself, so making only the last one would
    // not be enough.
    tav::settings().PDirectory = QDir::currentPath() + QStringLiteral("/Dokumenty/wydruki");

    tav::pdf::printSalesDocument(nullptr, db(), QStringLiteral("f"), 7, QDate(2025, 3, 5), show(),
                                 hide());

    const QString file = tav::settings().PDirectory + QStringLiteral("/f_7_2025.pdf");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide"),
                                    QStringLiteral("open ") + file}));
    EXPECT_TRUE(shown_->shown().empty());
}

// The generator runs on another thread while the GUI thread keeps serving
// its timers; "Przerwij" leaves no file behind and opens nothing.
TEST_F(PrintHelperTest, GenerationLeavesTheGuiThreadAndPrzerwijDropsTheFile) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Przerwij" : "to the end");
        // Both passes share one fixture, so the events of the first would otherwise show up in the
        // second.
        events_.clear();
        const QString file =
            path(stop ? QStringLiteral("przerwany.pdf") : QStringLiteral("caly.pdf"));
        // The generator fills this from its own thread through a reference. Reading it later
        // without a lock relies on generateAndOpen returning only when the generator has ended.
        Qt::HANDLE generatorThread = nullptr;
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        if (stop) {
            // This fires inside the event loop that runs while generateAndOpen waits. The test has
            // no pointer to the busy window, so it searches the visible top-level widgets for the
            // button by object name.
            QTimer::singleShot(100, [] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* b = w->findChild<QPushButton*>("BusyCancel"); b && w->isVisible())
                        b->click();
            });
        }
        const auto generate = [&] {
            generatorThread = QThread::currentThreadId();
            // Long enough for the click at 100 ms to land while the generator is still working,
            // and for the 10 ms ticker to fire many times.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            QFile(file).open(QIODevice::WriteOnly);
        };
        if (stop) {
            // Cancelling arrives as an exception, not as a false result, and the panel is hidden
            // all the same.
            EXPECT_THROW(tav::pdf::generateAndOpen(nullptr, file, generate, show(), hide()),
                         tav::ui::Cancelled);
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
        } else {
            EXPECT_TRUE(tav::pdf::generateAndOpen(nullptr, file, generate, show(), hide()));
            EXPECT_EQ(events_, (QStringList{QStringLiteral("show"), QStringLiteral("hide"),
                                            QStringLiteral("open ") + file}));
        }
        EXPECT_NE(generatorThread, QThread::currentThreadId());
        // About 40 ticks fit into 400 ms; asking for 10 leaves room for a slow machine, yet a
        // blocked GUI thread would give almost none.
        EXPECT_GE(ticks, 10);
        EXPECT_TRUE(shown_->shown().empty());
    }
}

TEST_F(PrintHelperTest, FolderThatCannotBeCreatedIsReportedBeforeAnything) {
    // An ordinary file stands where a folder is needed, so creating plik/wydruki fails whatever
    // rights the user running the test has.
    QFile blocker(path(QStringLiteral("plik")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = path(QStringLiteral("plik/wydruki/f_7_2025.pdf"));
    bool generated = false;
    EXPECT_FALSE(tav::pdf::generateAndOpen(
        nullptr, file, [&] { generated = true; }, show(), hide()));
    // The folder is dealt with first: on failure the generator does not run and the panel is not
    // even shown.
    EXPECT_FALSE(generated);
    EXPECT_TRUE(events_.isEmpty());
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_EQ(shown_->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_EQ(shown_->lastText(), QStringLiteral("Nie można utworzyć folderu wydruków: ") +
                                      path(QStringLiteral("plik/wydruki")));
}

// The desktop's own opener, xdg-open, stood in by a script on PATH.
struct OpenerCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* script; // empty: no xdg-open at all
    bool reported;
};

class DesktopOpenerTest : public PrintHelperTest, public testing::WithParamInterface<OpenerCase> {};

TEST_P(DesktopOpenerTest, NoProgramForTheFileIsReportedWithItsName) {
    // SetUp installed the recorder; an empty function brings the desktop's opener back for these
    // cases.
    tav::pdf::setDocumentOpener({});
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString log = bin.filePath(QStringLiteral("opened.txt"));
    if (*GetParam().script) {
        QFile script(bin.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script saves its first argument without a trailing newline and then runs the line of
        // the case. The shell's built-in printf is enough, which matters because PATH will hold
        // nothing but this folder.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n")
                         .arg(log, QString::fromUtf8(GetParam().script))
                         .toUtf8());
        script.close();
        // Without the execute right the script would not be found as a program on PATH.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is replaced, not extended, so an xdg-open installed on the machine cannot step in,
    // least of all in the NoOpener case.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const QString file = path(QStringLiteral("f_1_2025.pdf"));
    QFile(file).open(QIODevice::WriteOnly);

    // True in all three cases, since the file exists; a missing viewer only leads to a message.
    EXPECT_TRUE(tav::pdf::generateAndOpen(nullptr, file, [] {}, {}, {}));
    qputenv("PATH", oldPath);

    const QString expected =
        QStringLiteral("Nie znaleziono programu do otwarcia pliku PDF.\nPlik został zapisany: ") +
        file;
    if (GetParam().reported) {
        // The exit code is known only after the script ends, which may be after the call has
        // returned, so the wait keeps serving events until the message comes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown_->shown().empty(); }, 5000));
        EXPECT_EQ(shown_->lastText(), expected);
    } else {
        // Success gives no signal of its own. The log proves that the script ran, and the extra
        // 200 ms give an unwanted message time to appear.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 5000));
        QTest::qWait(200);
        EXPECT_TRUE(shown_->shown().empty()) << shown_->lastText().toStdString();
    }
    // The opener must receive the plain path, not a file URL, and unchanged to the last character.
    if (*GetParam().script) {
        QFile opened(log);
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.exists(); }, 5000));
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(opened.readAll()), file);
    }
}

INSTANTIATE_TEST_SUITE_P(Openers, DesktopOpenerTest,
                         testing::Values(OpenerCase{"ViewerFound", "exit 0", false},
                                         OpenerCase{"NoViewer", "exit 3", true},
                                         OpenerCase{"NoOpener", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the statement windows ---------------------------------------------------

TEST_F(PrintHelperTest, SalesStatementWindowWritesOpensAndCloses) {
    addStandardBuyer();
    // The year typed below has to match this date for the document to be listed.
    addDocument({.issued = QDate(2024, 4, 1)});
    addItem(1, 1, QStringLiteral("Kora"), 1, 22);
    tav::TRoczneZSprz window(nullptr, db());
    window.show();
    auto* form = window.form();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Roczne zestawienie sprzedaży"));
    EXPECT_EQ(window.size(), QSize(386, 154));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("Podaj rok"));
    EXPECT_EQ(form->Button1->text(), QStringLiteral("Generuj zestawienie"));
    EXPECT_EQ(form->Button2->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(form->Edit1->text(), QString::number(QDate::currentDate().year()));
    EXPECT_FALSE(form->PanelWait->isVisible());

    // Only digits, at most four.
    form->Edit1->clear();
    // The letter is refused, leaving the digits 2, 0, 2, 4, 5; the fifth no longer fits, so 2024
    // remains.
    QTest::keyClicks(form->Edit1, QStringLiteral("2a0245"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("2024"));

    // The whole run happens inside the click, so the results can be checked as soon as it returns.
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const QString file = QDir::currentPath() + QStringLiteral("/RZS_2024.pdf");
    // No show or hide entries here: the window uses its own panel instead of the fixture's
    // callbacks.
    EXPECT_EQ(events_, QStringList{QStringLiteral("open ") + file});
    EXPECT_TRUE(pageText(file).contains(QStringLiteral("1/2024/F")));
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(form->PanelWait->isVisible());
    EXPECT_TRUE(shown_->shown().empty());
}

TEST_F(PrintHelperTest, EmptyYearIsAnErrorAndTheWindowStays) {
    tav::TRoczneZKoszt window(nullptr, db());
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Roczne zestawienie kosztów"));
    // Empty text is not read as year 0; the conversion fails and the message quotes the empty
    // input.
    window.form()->Edit1->clear();
    QTest::mouseClick(window.form()->Button1, Qt::LeftButton);
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_EQ(shown_->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_EQ(shown_->lastText(), QStringLiteral("„” nie jest poprawną liczbą całkowitą"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(events_.isEmpty());
    EXPECT_TRUE(QDir().entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
}

TEST_F(PrintHelperTest, FailedStatementIsShownAndTheWindowStaysOpen) {
    // The same failure that printSalesDocument passes on as an exception is caught by the window
    // and turned into one message naming the font file.
    ASSERT_TRUE(QDir(QStringLiteral("fonts")).removeRecursively());
    tav::TRoczneZKoszt window(nullptr, db());
    window.show();
    window.form()->Edit1->setText(QStringLiteral("2024"));
    QTest::mouseClick(window.form()->Button1, Qt::LeftButton);
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_TRUE(shown_->lastText().contains(QStringLiteral("FreeMono.ttf")))
        << shown_->lastText().toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.form()->PanelWait->isVisible());
    EXPECT_TRUE(events_.isEmpty());
}

TEST_F(PrintHelperTest, WaitPanelIsCentredInTheWindow) {
    tav::TRoczneZSprz window(nullptr, db());
    window.show();
    window.ShowWaitPanel();
    QWidget* panel = window.form()->PanelWait;
    EXPECT_TRUE(panel->isVisible());
    // For the 386 x 154 window and the 200 x 80 panel this gives a left edge of 93 and a top edge
    // of 37.
    EXPECT_EQ(panel->geometry(), QRect((386 - 200) / 2, (154 - 80) / 2, 200, 80));
    window.HideWaitPanel();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PrintHelperTest, CancelClosesTheWindow) {
    tav::TRoczneZSprz window(nullptr, db());
    window.show();
    QTest::mouseClick(window.form()->Button2, Qt::LeftButton);
    // Rejected lets a caller tell this apart from a finished statement, which ends as Accepted.
    EXPECT_EQ(window.result(), QDialog::Rejected);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
