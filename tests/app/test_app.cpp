// Start-up of the main window: first run, the connection retry loop, the size
// rules, tab switching, and the account-number formatting of the settings window.
#include "buildconfig.h"
#include "contractorstab.h"
#include "coststab.h"
#include "ecswitch.h"
#include "global.h"
#include "guiapp.h"
#include "handlers.h"
#include "salestab.h"
#include "stocktab.h"
#include "testdb.h"
#include "tform1.h"
#include "tform3.h"
#include "tform6.h"
#include "ui_salestab.h"
#include "ui_tform1.h"
#include "ui_tform3.h"
#include "ui_tform6.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using tav::TForm1;

// Each test runs in its own empty working directory, as a fresh start would.
class StartupTest : public ::testing::Test {
protected:
    // The database is loaded once for the whole suite. Rows that one test changes, such as the
    // renamed contractor or the new limit row, stay changed for the tests that run after it.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        settings_ = tav::test::freshDatabase("t_app");
        tav::test::loadSqlFile(settings_.database,
                               std::string(tav::build::kSourceDir) + "/sql/demo.sql");
    }

    // The settings are global and outlive a test. A size of 0 means that none was chosen, so the
    // window size comes from the monitor again and not from what an earlier test left.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        tav::settings().PScreenWidth = tav::settings().PScreenHeight = 0;
    }
    // The form goes first, while its working directory still exists, and then the global pointer
    // to it is cleared. The end-of-program state is reset because two tests set it, and it would
    // stop the connection of the next one. The old directory comes back before dir_ deletes the
    // temporary one.
    void TearDown() override {
        form_.reset();
        tav::Form1 = nullptr;
        tav::ui::resetProgramEnd();
        QDir::setCurrent(previous_);
    }

    // Settings that reach the test database, as the user would type them.
    static void pointAtTestDatabase(const QString& host = QStringLiteral("localhost")) {
        // This fills only the settings in memory. A test that needs them in config.dat calls
        // ZapiszDane afterwards; done before createForm, that also makes the start an ordinary
        // one, with PFirst false.
        tav::settings().PHost = host;
        tav::settings().PDatabase = QString::fromStdString(settings_.database);
        tav::settings().PUsername = QString::fromStdString(settings_.user);
        tav::settings().PPassword = QString::fromStdString(settings_.password);
    }

    // The form is made but not shown. Connecting starts with show(), so a test can still replace
    // openSystemSettings or set monitorOverride between the two.
    TForm1& createForm() {
        form_ = std::make_unique<TForm1>();
        tav::Form1 = form_.get();
        // These tests are about a server in the network; the database on
        // this computer has suites of its own.
        form_->chooseDatabase = [](QWidget*) { return tav::app::FirstStart::Network; };
        return *form_;
    }

    // A normal start on the test database, the queued connection made.
    TForm1& startConnected() {
        pointAtTestDatabase();
        tav::ZapiszDane();
        TForm1& form = createForm();
        form.show();
        runQueuedCalls();
        return form;
    }

    // A queued call may queue another one, so the events are processed in several passes. The
    // number is fixed: work done by another thread may need longer and has to be waited for by its
    // result, as the limit test does with qWaitFor.
    static void runQueuedCalls() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static tav::db::ConnectionSettings settings_;
    // Relative names such as config.dat, log.txt and pomoc/pomoc.pdf land in this directory, so no
    // test finds the files of another.
    QTemporaryDir dir_;
    QString previous_;
    std::unique_ptr<TForm1> form_;
    // Stands in for the real boxes: it records each one and gives the answer set by setNextAnswer,
    // so no test waits for a click.
    tav::test::RecordedMessages shown_;
};
tav::db::ConnectionSettings StartupTest::settings_;

// The working directory has no config.dat, which makes this a first run. The hook takes the place
// of the settings window and notes what was already true when it would have opened.
TEST_F(StartupTest, FirstRunShowsSystemSettingsBeforeConnecting) {
    TForm1& form = createForm();
    ASSERT_TRUE(tav::settings().PFirst);
    // Both flags start with the value the test must not find, so a hook that did not run cannot
    // pass for a good result.
    bool configExisted = false;
    bool connectedBefore = true;
    int opened = 0;
    form.openSystemSettings = [&](bool afterFailure) {
        ++opened;
        EXPECT_FALSE(afterFailure);
        configExisted = QFile::exists("config.dat");
        connectedBefore = form.ZConnection1.isOpen();
        // The user enters the data of the test database and saves.
        pointAtTestDatabase();
        tav::ZapiszDane();
    };
    form.show();
    runQueuedCalls();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(configExisted);
    EXPECT_FALSE(connectedBefore);
    EXPECT_TRUE(form.ZConnection1.isOpen());
    EXPECT_TRUE(shown_->shown().empty());
    // The first-run defaults reached the file before the window opened.
    EXPECT_EQ(QFile::permissions("config.dat") & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// The first attempt fails and the first settings visit changes nothing; the second attempt fails
// too, and the second visit corrects the host; the third attempt connects. That gives two visits
// and two error boxes.
TEST_F(StartupTest, WrongHostShowsErrorThenSettingsAndRetries) {
    pointAtTestDatabase(
        QStringLiteral("127.0.0.1")); // nothing listens there: the server has no TCP port
    tav::ZapiszDane();
    TForm1& form = createForm();
    ASSERT_FALSE(tav::settings().PFirst);
    int opened = 0;
    form.openSystemSettings = [&](bool afterFailure) {
        ++opened;
        EXPECT_TRUE(afterFailure);
        if (opened == 2) {
            pointAtTestDatabase();
            tav::ZapiszDane();
        }
    };
    form.show();
    runQueuedCalls();
    ASSERT_EQ(opened, 2);
    // Taken from the wrong host and the database name, as both boxes come from attempts made
    // before the host was corrected.
    const QString expected =
        "Błąd połączenia z bazą danych: 127.0.0.1/" + QString::fromStdString(settings_.database);
    ASSERT_EQ(shown_->shown().size(), 2u);
    for (const auto& box : shown_->shown()) {
        // The reason follows in Polish, the library's words in the details.
        EXPECT_EQ(box.text, expected + "\nSerwer bazy danych 127.0.0.1 nie działa: komputer "
                                       "odpowiada, ale nikt nie przyjmuje połączeń. Uruchom "
                                       "serwer bazy danych albo sprawdź jego adres w oknie "
                                       "„Ustawienia”.");
        EXPECT_TRUE(box.details.contains("127.0.0.1")) << box.details.toStdString();
    }
    EXPECT_TRUE(form.ZConnection1.isOpen());
}

// With no size set, 1300 x 700 is cut to the monitor: 1024 x 768 gives 1024 x 700, and 640 x 480
// gives 640 x 480. A set size of 500 x 400 is raised to 800 x 600, while 1000 x 650 lies between
// the limits and stays.
TEST_F(StartupTest, SizeRulesFollowTheMonitor) {
    struct Case {
        QSize monitor;
        int setupWidth, setupHeight;
        QSize window;
    } cases[] = {
        {{1920, 1080}, 0, 0, {1300, 700}},      {{1024, 768}, 0, 0, {1024, 700}},
        {{640, 480}, 0, 0, {640, 480}},         {{1920, 1080}, 500, 400, {800, 600}},
        {{1920, 1080}, 1000, 650, {1000, 650}},
    };
    for (const auto& c : cases) {
        // windowSizeFor also writes to these settings, so both are set anew for each case;
        // otherwise the result of one case would be the chosen size of the next.
        tav::settings().PScreenWidth = c.setupWidth;
        tav::settings().PScreenHeight = c.setupHeight;
        EXPECT_EQ(TForm1::windowSizeFor(c.monitor), c.window)
            << c.monitor.width() << "x" << c.monitor.height();
    }
    // 640 x 480 keeps the rules' 800 x 600 as the settings values.
    tav::settings().PScreenWidth = tav::settings().PScreenHeight = 0;
    TForm1::windowSizeFor({640, 480});
    EXPECT_EQ(tav::settings().PScreenWidth, 800);
    EXPECT_EQ(tav::settings().PScreenHeight, 600);

    // The same rules on a real window, with the monitor injected.
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    // The override has to be in place before FormCreate, which works out the window size from it.
    form.monitorOverride = QRect(0, 0, 1024, 768);
    tav::settings().PScreenWidth = tav::settings().PScreenHeight = 0;
    form.FormCreate();
    EXPECT_EQ(form.size(), QSize(1024, 700));
}

TEST_F(StartupTest, EveryTabFitsA1024By768ScreenWithClientAndAmountInView) {
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    form.monitorOverride = QRect(0, 0, 1024, 768);
    tav::settings().PScreenWidth = tav::settings().PScreenHeight = 0;
    form.FormCreate();
    form.show();
    runQueuedCalls();
    auto* pages = form.form()->PageControl1;
    for (int tab = 0; tab < pages->count(); ++tab) {
        pages->setCurrentIndex(tab);
        QApplication::processEvents();
        // A tab whose contents need more than 1024 pixels would push the window wider when it is
        // shown. The first check catches the need itself, the second a window that has already
        // grown.
        EXPECT_LE(form.minimumSizeHint().width(), 1024) << pages->tabText(tab).toStdString();
        EXPECT_EQ(form.width(), 1024) << pages->tabText(tab).toStdString();
    }
    pages->setCurrentIndex(0);
    QApplication::processEvents();
    auto* list = form.findChild<tav::sales::SalesTab*>()->form()->DBGrid1;
    const QHeaderView* header = list->horizontalHeader();
    for (const char* field : {"Klient", "Wartosc"}) {
        const int col = list->columnOfField(field);
        ASSERT_GE(col, 0) << field;
        // The left edge of the column in the viewport plus its width is its right edge. When that
        // is within the viewport, the user sees the whole column without scrolling to the right.
        EXPECT_LE(header->sectionViewportPosition(col) + header->sectionSize(col),
                  list->viewport()->width())
            << field;
    }
}

TEST_F(StartupTest, SwitchingTabsRunsTheirShowHandlers) {
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    form.show();
    runQueuedCalls();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    auto* sales = form.findChild<tav::sales::SalesTab*>();
    ASSERT_NE(sales, nullptr);
    // The list starts on its first row and the flags are set by hand, so the last row and the
    // cleared flags below can only come from the tab switches.
    sales->ZQuery1.first();
    form.FModified = form.FOczekujeZapisu = true;

    form.form()->PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(form.FModified);
    form.FModified = true;
    form.form()->PageControl1->setCurrentIndex(0);
    EXPECT_FALSE(form.FModified);
    EXPECT_FALSE(form.FOczekujeZapisu);
    // Rows count from 0, so this is the last one, where the sales tab puts the list each time it
    // is shown.
    EXPECT_EQ(sales->ZQuery1.row(), sales->ZQuery1.rowCount() - 1);
    EXPECT_FALSE(sales->form()->ECSwitch1->isChecked());
}

TEST_F(StartupTest, EveryTabAnswersTheUnsavedChangesQuestionAlike) {
    // One edit pattern behind all four lists: "Tak" holds the list until the
    // save, "Nie" drops the edits and moves, a closed box moves and asks again.
    TForm1& form = startConnected();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    struct Tab {
        const char* name;
        tav::db::DataSet* list;
    } tabs[] = {
        {"sprzedaż", &form.findChild<tav::sales::SalesTab*>()->ZQuery1},
        {"kontrahenci", &form.findChild<tav::contractors::ContractorsTab*>()->ZQuery3},
        {"magazyn", &form.findChild<tav::stock::StockTab*>()->ZQuery4},
        {"koszty", &form.findChild<tav::costs::CostsTab*>()->ZQuery5},
    };
    struct Case {
        tav::Answer answer;
        bool moves;
        bool stillModified;
        bool waitsForSave;
    } cases[] = {
        {tav::Answer::Yes, false, true, true},
        {tav::Answer::No, true, false, false},
        {tav::Answer::Closed, true, true, false},
    };
    // The page number indexes both the tab widget and the table above, so the table must keep the
    // order of the pages.
    for (int page = 0; page < 4; ++page) {
        const Tab& tab = tabs[page];
        form.form()->PageControl1->setCurrentIndex(page);
        runQueuedCalls();
        ASSERT_GE(tab.list->rowCount(), 2) << tab.name;
        for (const Case& c : cases) {
            // The "Tak" case leaves the list waiting for a save, and a waiting list refuses every
            // move. Without this the return to row 0 would fail in the next case.
            form.flags.clear();
            ASSERT_TRUE(tab.list->moveTo(0)) << tab.name;
            form.FModified = true;
            shown_->clear();
            shown_->setNextAnswer(c.answer);
            // Asked from row 0 with unsaved edits: "Tak" returns false and stays on 0, while "Nie"
            // and a closed box both reach row 1. Only "Nie" clears FModified.
            EXPECT_EQ(tab.list->moveTo(1), c.moves) << tab.name;
            EXPECT_EQ(tab.list->row(), c.moves ? 1 : 0) << tab.name;
            ASSERT_EQ(shown_->shown().size(), 1u) << tab.name;
            EXPECT_EQ(shown_->shown()[0].kind, tav::RecordingMessageService::Shown::Question);
            EXPECT_EQ(form.FModified, c.stillModified) << tab.name;
            EXPECT_EQ(form.FOczekujeZapisu, c.waitsForSave) << tab.name;
            // Waiting for the save: the list holds without asking again.
            if (c.waitsForSave) {
                EXPECT_FALSE(tab.list->moveTo(1)) << tab.name;
                EXPECT_EQ(shown_->shown().size(), 1u) << tab.name;
            }
        }
    }
    // The last case, a closed box, leaves FModified set; it is cleared so that no edit is pending
    // when the form is destroyed.
    form.flags.clear();
}

TEST_F(StartupTest, StartUpStandsOnTheNewestDocument) {
    TForm1& form = startConnected();
    auto* sales = form.findChild<tav::sales::SalesTab*>();
    ASSERT_NE(sales, nullptr);
    // With a single row the first and the last would be the same, and the next check would prove
    // nothing.
    ASSERT_GT(sales->ZQuery1.rowCount(), 1);
    EXPECT_EQ(sales->ZQuery1.row(), sales->ZQuery1.rowCount() - 1);
    // The second query takes its document from the parameter xid, so it must hold the id of the
    // row the list stands on and not that of the first row loaded.
    EXPECT_EQ(sales->ZQuery2.params().value("xid").toLongLong(),
              sales->ZQuery1.fieldByName("id").AsInteger());
}

TEST_F(StartupTest, SavedSettingsReopenEveryListOnTheNewDatabase) {
    // A second database that differs from the first by its newest document.
    const tav::db::ConnectionSettings second = tav::test::freshDatabase("t_app_second");
    tav::test::loadSqlFile(second.database, std::string(tav::build::kSourceDir) + "/sql/demo.sql");
    {
        // The block closes this connection before the program starts, so the form works only with
        // sessions of its own.
        tav::db::Connection db;
        db.open(second);
        db.execute("INSERT INTO tav_kontrahenci (id, nazwa) VALUES (9001, 'Druga Baza')");
        // The id and the number follow the highest ones present, and the date lies far ahead, so
        // this document is the newest by each of the three. It belongs to contractor 9001, whose
        // name then shows which database a list was read from.
        db.execute(
            "INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
            "termin_pl_liczba, forma_pl, nr_kontrahenta) "
            "SELECT MAX(id) + 1, MAX(nr_dok) + 1, 'f', '2099-01-01', '2099-01-01', 0, 1, 9001 "
            "FROM tav_sprzedaz");
    }
    TForm1& form = startConnected();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    auto* sales = form.findChild<tav::sales::SalesTab*>();
    auto* contractors = form.findChild<tav::contractors::ContractorsTab*>();
    ASSERT_TRUE(sales && contractors);
    // The name must be missing from the first database, or finding it later would not show that
    // the list was read again.
    ASSERT_FALSE(contractors->ZQuery3.locate("nazwa", "Druga Baza"));

    // The user opens the system settings from the menu, names the second
    // database and saves: the main window restarts as at program start.
    tav::test::ModalGuard guard;
    // The timer is set before the window opens, because the menu call returns only after the
    // window has closed. The lambda runs in the window's own event loop.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(tav::Form3, nullptr);
        tav::Form3->form()->EdDatabase->setText(QString::fromStdString(second.database));
        tav::Form3->form()->ButtonZapisz->click();
    });
    form.MenuItemOtworzForm3Click();
    runQueuedCalls();

    EXPECT_TRUE(shown_->shown().empty()) << shown_->lastText().toStdString();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    ASSERT_TRUE(sales->ZQuery1.active());
    // The restarted list stands on its last row, which in the second database is the document
    // added above.
    EXPECT_EQ(sales->ZQuery1.fieldByName("Klient").AsString(), "Druga Baza");
    EXPECT_TRUE(contractors->ZQuery3.locate("nazwa", "Druga Baza"));
}

TEST_F(StartupTest, EndingTheProgramInTheFirstRunWindowConnectsNowhere) {
    TForm1& form = createForm();
    ASSERT_TRUE(tav::settings().PFirst);
    tav::test::ModalGuard guard;
    // The real window: "Zakończ program" before the main loop runs.
    QTimer::singleShot(0, [] {
        ASSERT_NE(tav::Form3, nullptr);
        tav::Form3->form()->Button4->click();
    });
    form.show();
    // Checked before the queued calls run: the end must already be known when a queued connection
    // gets its turn, or it would still connect.
    EXPECT_TRUE(tav::ui::programEnding());
    EXPECT_EQ(tav::Form3, nullptr);
    runQueuedCalls();
    EXPECT_FALSE(form.ZConnection1.isOpen());
    EXPECT_TRUE(shown_->shown().empty());
}

TEST_F(StartupTest, EndingTheProgramAfterAFailedConnectionStopsTheRetries) {
    pointAtTestDatabase(QStringLiteral("127.0.0.1"));
    tav::ZapiszDane();
    TForm1& form = createForm();
    int opened = 0;
    form.openSystemSettings = [&](bool) {
        if (++opened == 1)
            tav::ui::endProgram(); // what "Zakończ program" does
        else
            pointAtTestDatabase(); // a loop that goes on is stopped here
    };
    form.show();
    runQueuedCalls();
    // Had the loop gone on, the second visit would have set the right host, giving a count of 2
    // and an open connection. The test would then fail instead of running forever.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shown_->shown().size(), 1u);
    EXPECT_FALSE(form.ZConnection1.isOpen());
}

// Both show() and the restart() inside the first window ask for a connection, yet only one attempt
// may follow. It fails once, and the one settings window after it supplies the right host.
TEST_F(StartupTest, FirstRunSaveWithAWrongHostStartsOneConnection) {
    TForm1& form = createForm();
    ASSERT_TRUE(tav::settings().PFirst);
    int failures = 0, depth = 0, deepest = 0;
    form.openSystemSettings = [&](bool afterFailure) {
        if (!afterFailure) {
            // "Zapisz" in the first-run window, with a host nobody listens on.
            pointAtTestDatabase(QStringLiteral("127.0.0.1"));
            tav::ZapiszDane();
            form.restart();
            return;
        }
        ++failures;
        // Depth counts the calls that are open at the same moment. A second connection started by
        // the queue below would fail and enter this hook again, taking deepest to 2.
        deepest = std::max(deepest, ++depth);
        // The window's own loop serves the queue while it is open.
        runQueuedCalls();
        pointAtTestDatabase();
        tav::ZapiszDane();
        form.restart();
        --depth;
    };
    form.show();
    runQueuedCalls();
    EXPECT_EQ(deepest, 1); // never a second settings window over the first
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(shown_->shown().size(), 1u);
    EXPECT_TRUE(form.ZConnection1.isOpen());
}

TEST_F(StartupTest, ClosingTheProgramSettingsRefreshesTheRemainingLimit) {
    TForm1& form = startConnected();
    ASSERT_TRUE(form.ZConnection1.isOpen());
    auto* sales = form.findChild<tav::sales::SalesTab*>();
    ASSERT_NE(sales, nullptr);
    // The month columns are named by two digits, so March is "03"; the name is put in backquotes
    // below because it consists of digits.
    const QString month = QStringLiteral("%1").arg(QDate::currentDate().month(), 2, 10, QChar('0'));
    const int year = QDate::currentDate().year();
    // Deleting and inserting the row gives the current year exactly one row with default amounts,
    // whatever was there before.
    form.ZConnection1.execute("DELETE FROM tav_limit WHERE rok = :rok", {{"rok", year}});
    form.ZConnection1.execute("INSERT INTO tav_limit (rok) VALUES (:rok)", {{"rok", year}});
    const QString before = sales->form()->DBText3->text();

    tav::test::ModalGuard guard;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(tav::Form6, nullptr);
        // Stands in for an amount typed into the limit grid.
        form.ZConnection1.execute(
            ("UPDATE tav_limit SET `" + month + "` = 123456 WHERE rok = :rok").toStdString(),
            {{"rok", year}});
        // Left without saving, so the new figure has to come from the closing of the window
        // itself.
        tav::Form6->reject();
    });
    form.MenuItem7Click();
    // The figures are read off the GUI thread and shown when they arrive.
    QTest::qWaitFor([&] { return sales->form()->DBText3->text().contains("123"); }, 5000);
    EXPECT_NE(sales->form()->DBText3->text(), before);
    // Only the first three digits are looked for, so the check holds whether 123456 is written
    // with or without a blank between the groups.
    EXPECT_TRUE(sales->form()->DBText3->text().contains("123"))
        << sales->form()->DBText3->text().toStdString();
}

TEST_F(StartupTest, OnlyChangedSystemSettingsStartTheMainWindowAgain) {
    TForm1& form = startConnected();
    // A new start opens a new session.
    auto session = [&] { return form.ZConnection1.query("SELECT CONNECTION_ID()").integer(0, 0); };
    // Opens a window with open, lets fill act in it through a timer that fires once the window's
    // loop runs, and tells whether the session changed. The number is read before the window opens
    // and again after the queued restart has had its turn.
    auto saveInWindow = [&](auto fill, auto open) {
        const qint64 before = session();
        tav::test::ModalGuard guard;
        QTimer::singleShot(0, fill);
        open();
        runQueuedCalls();
        EXPECT_TRUE(form.ZConnection1.isOpen());
        return session() != before;
    };

    // The local options of setup.dat only.
    EXPECT_FALSE(
        saveInWindow([] { tav::Form6->form()->Button1->click(); }, [&] { form.MenuItem7Click(); }));
    // The system settings saved as they are.
    EXPECT_FALSE(saveInWindow([] { tav::Form3->form()->ButtonZapisz->click(); },
                              [&] { form.MenuItemOtworzForm3Click(); }));
    // A new firm name is on every document: the window starts again with it.
    EXPECT_TRUE(saveInWindow(
        [] {
            // One changed field is enough for a restart; the two saves above changed no system
            // setting and kept their session.
            tav::Form3->form()->EdFirma2->setText(QStringLiteral("Oddział Łódź"));
            tav::Form3->form()->ButtonZapisz->click();
        },
        [&] { form.MenuItemOtworzForm3Click(); }));
    EXPECT_EQ(tav::settings().PFirma2, QStringLiteral("Oddział Łódź"));
}

// The test's directory is empty, so the relative path of the help file leads nowhere. The message
// goes to standard output and no box may open.
TEST_F(StartupTest, HelpFileMissingPrintsOnlyToStandardOutput) {
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    testing::internal::CaptureStdout();
    form.MenuItem3Click();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Plik nie istnieje: pomoc/pomoc.pdf\n");
    EXPECT_TRUE(shown_->shown().empty());
}

TEST_F(StartupTest, HelpWithoutAPdfViewerSaysSoAndWhereTheFileIs) {
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    ASSERT_TRUE(QDir().mkpath("pomoc"));
    // An empty file is enough, because the program only has to find it there before it looks for a
    // viewer.
    QFile help("pomoc/pomoc.pdf");
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    // An opener that finds no viewer (its exit status 3), then no opener at all.
    ASSERT_TRUE(QDir().mkpath("bin"));
    QFile opener("bin/xdg-open");
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 3\n");
    opener.close();
    // Without the right to execute, the script would not count as a program on the PATH, and the
    // first round would test the same as the second.
    opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The first directory holds the opener that gives up with status 3; the second has no xdg-open
    // directly in it. Both must lead to the same advice, with the full path of the file.
    for (const QString& dir :
         {QDir::current().absoluteFilePath("bin"), QDir::current().absolutePath()}) {
        qputenv("PATH", dir.toLocal8Bit());
        shown_->clear();
        testing::internal::CaptureStdout();
        form.MenuItem3Click();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(shown_->shown().size(), 1u) << dir.toStdString();
        EXPECT_TRUE(
            shown_->shown()[0].text.contains("brakuje programu do przeglądania plików PDF"));
        EXPECT_TRUE(
            shown_->shown()[0].text.contains(QDir::current().absoluteFilePath("pomoc/pomoc.pdf")));
        EXPECT_FALSE(shown_->shown()[0].details.isEmpty());
    }
    // PATH belongs to the whole process, so the tests that follow need the old value back.
    qputenv("PATH", path);
}

// The frequent actions by their keys, on the real main window, as the menu
// "Edycja" lists them.
TEST_F(StartupTest, KeyboardShortcutsReachTheShownTab) {
    TForm1& form = startConnected();
    // Qt delivers shortcuts only in the active window, so the test waits until the window is
    // active before it sends any key.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Ui::TForm1& ui = *form.form();
    EXPECT_EQ(ui.ActionNowyDokument->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(ui.ActionDrukuj->shortcut(), QKeySequence("Ctrl+P"));
    EXPECT_EQ(ui.ActionZapisz->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(ui.ActionEdycja->shortcut(), QKeySequence("F2"));
    EXPECT_EQ(ui.ActionSzukaj->shortcut(), QKeySequence("Ctrl+F"));
    // The key is part of the text here: what follows the tab stands in the shortcut column of the
    // menu.
    EXPECT_TRUE(ui.ActionAnuluj->text().endsWith("\tEsc"));

    // The key goes to the widget with the focus, as from a real keyboard, so a widget that
    // swallows a shortcut makes the test fail. Without a focus it goes to the form.
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        QTest::keyClick(target, Qt::Key(key), mods);
        QApplication::processEvents();
    };
    auto* salesSwitch = form.findChild<tav::ui::ECSwitch*>("ECSwitch1");
    ASSERT_NE(salesSwitch, nullptr);
    form.findChild<QWidget*>("DBGrid1")->setFocus();
    press(Qt::Key_F2);
    EXPECT_TRUE(salesSwitch->isChecked());
    press(Qt::Key_Escape);
    EXPECT_FALSE(salesSwitch->isChecked());

    // Ctrl+N opens the new document dialog from any tab.
    ui.PageControl1->setCurrentIndex(2);
    QString opened;
    {
        tav::test::ModalGuard guard;
        // Queued before the key is pressed, because press() returns only after the dialog has
        // closed. If no dialog opens, the name stays empty and the check below fails.
        QTimer::singleShot(0, [&] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName();
                static_cast<QDialog*>(w)->reject();
            }
        });
        press(Qt::Key_N, Qt::ControlModifier);
    }
    EXPECT_EQ(opened, "TForm2");
    // The command was given on page 2 and ends on page 0, the sales tab, where the new document
    // belongs.
    EXPECT_EQ(ui.PageControl1->currentIndex(), 0);

    // Ctrl+F goes to the shown tab's search; F2, typing and Ctrl+S store.
    // The closed dialog gave the activation back to the window system.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ui.PageControl1->setCurrentIndex(1);
    auto* search = form.findChild<QLineEdit*>("EdKontrSearch");
    form.findChild<QWidget*>("DBGrid3")->setFocus();
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), search);
    auto* contractors = form.findChild<tav::contractors::ContractorsTab*>();
    // The id is read before the edit, so the check afterwards finds the same row even if the new
    // name moves it in the list.
    const qint64 id = contractors->ZQuery3.fieldByName("id").AsInteger();
    auto* name = form.findChild<QLineEdit*>("Edit3");
    name->setFocus();
    press(Qt::Key_F2);
    ASSERT_TRUE(form.findChild<tav::ui::ECSwitch*>("ECSwitch2")->isChecked());
    // Everything is selected first, so the typed name replaces the old one instead of being added
    // to it.
    name->selectAll();
    QTest::keyClicks(name, "Nazwa z klawiatury");
    press(Qt::Key_S, Qt::ControlModifier);
    // Read from the database and not from the field, which would show the typed text even without
    // a save.
    EXPECT_EQ(
        form.ZConnection1.query("SELECT nazwa FROM tav_kontrahenci WHERE id = :id", {{"id", id}})
            .text(0, 0),
        "Nazwa z klawiatury");

    // F10 opens the menu.
    press(Qt::Key_F10);
    EXPECT_EQ(ui.MainMenu1->activeAction(), ui.MenuItem1->menuAction());
    // An open menu is a popup window that takes the keys, so Escape goes to it and closes it
    // before the form is destroyed.
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : &form,
                    Qt::Key_Escape);
}

TEST_F(StartupTest, LogAppendsDatedLines) {
    pointAtTestDatabase();
    tav::ZapiszDane();
    TForm1& form = createForm();
    form.Log("pierwszy");
    form.Log("drugi");
    QFile f("log.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The last line ends with a line break too; skipping empty parts keeps the text behind it from
    // counting as a third line.
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The second entry is the one checked: it has to stand behind the first, with a date and time
    // of its own.
    EXPECT_TRUE(QRegularExpression(R"(^\d{1,2}-\d{1,2}-\d\d \d\d:\d\d:\d\d - drugi$)")
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
}

// Anything but digits is dropped, then the digits are grouped as two and then by fours. Of the 30
// digits in the second case 26 remain, 2 + 6 * 4, the length of a Polish account number. A group
// that is not yet full is shown as it is: "123" gives "12 3".
TEST(SystemSettings, AccountNumberIsGroupedWhileTyping) {
    tav::test::guiApp();
    struct Case {
        QString typed, shown;
    } cases[] = {
        {"PL 12 3456-7890", "12 3456 7890"},
        {"123456789012345678901234567890", "12 3456 7890 1234 5678 9012 3456"},
        {"12", "12"},
        {"123", "12 3"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tav::TForm3::formatNrb(c.typed), c.shown) << c.typed.toStdString();

    tav::TForm3 window;
    auto* edit = window.form()->EdNrKonta;
    // Typed key by key, so the text is formatted again after each character and the cursor has to
    // stay behind the last digit, or the digits would change places.
    QTest::keyClicks(edit, "PL 12 3456-7890");
    EXPECT_EQ(edit->text(), "12 3456 7890");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Four Backspaces take the four digits of the last group, and the blank before them goes
    // without a key of its own.
    EXPECT_EQ(edit->text(), "12 3456");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "12 345");
}

// The weighted sum of 123456321 is 118, which leaves 8 when divided by 11. The last digit must
// therefore be 8: the number ending in 17 brings the question, the one ending in 18 is saved
// without it.
TEST_F(StartupTest, FirmNipIsSavedAsDigitsAndABadChecksumAsksFirst) {
    // A known old number, so the test can tell that a refused save left the setting as it was.
    tav::settings().PNIP = QStringLiteral("9449876543");
    {
        tav::TForm3 window;
        window.show();
        window.form()->EdNIP->setText(QStringLiteral("123-456-32-17"));
        window.form()->ButtonZapisz->click(); // no answer given: the default, "Nie"
        ASSERT_EQ(shown_->shown().size(), 1u);
        EXPECT_EQ(shown_->shown()[0].kind, tav::RecordingMessageService::Shown::Pytanie);
        EXPECT_EQ(shown_->lastText(),
                  "NIP 1234563217 jest niepoprawny (błędna suma kontrolna). Zapisać mimo to?");
        // After "Nie" the window stays open with the typed number, so the user can correct it.
        // Neither the setting nor the file has changed.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(tav::settings().PNIP, "9449876543");
        EXPECT_FALSE(QFile::exists("config.dat")) << "nothing saved";

        // The answer is set just before the second click, which asks the same question again and
        // this time saves and closes.
        shown_->setNextAnswer(tav::Answer::Yes);
        window.form()->ButtonZapisz->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(tav::settings().PNIP, "1234563217");
    }
    {
        tav::TForm3 window;
        window.show();
        // The questions of the first window are removed, so an empty list here means that the
        // valid number raised none.
        shown_->clear();
        window.form()->EdNIP->setText(QStringLiteral("123 456 32 18"));
        window.form()->ButtonZapisz->click();
        EXPECT_TRUE(shown_->shown().empty()) << shown_->lastText().toStdString();
        EXPECT_EQ(tav::settings().PNIP, "1234563218");
    }
}

TEST(SystemSettings, DrukFolderIsShownAsHomeDocuments) {
    tav::test::guiApp();
    // The setting is changed in memory only, and FormShow is called directly, so the fields are
    // filled without the window being shown.
    tav::settings().PDirectory = "druk";
    tav::TForm3 window;
    window.FormShow();
    QString home = QDir::homePath();
    // The slash is added only when it is missing: a home directory of "/" already ends with one
    // and would otherwise give "//Documenty".
    if (!home.endsWith('/'))
        home += '/';
    EXPECT_EQ(window.form()->EdDirectory->text(), home + "Documenty");
}

} // namespace
