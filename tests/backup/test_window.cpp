// The backup window driven through its controls, found by their names.
#include "backup.h"
#include "backuptest.h"
#include "guiapp.h"
#include "sqldump.h"
#include "sqlimport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using tav::TBackup;
using tav::db::Connection;
using namespace tav::test;

namespace {

// GoogleTest builds a new fixture for each test, so the recorded messages and the temporary folder
// start empty every time, while the databases are picked by name inside the tests. The windows are
// locals of the test bodies and therefore die before shown and dir do.
class BackupWindowTest : public ::testing::Test {
protected:
    // Qt cannot construct widgets without a QApplication, so this runs once before the first test
    // builds a window.
    static void SetUpTestSuite() { guiApp(); }

    // The lookup goes by object name and widget class together, so a control that was renamed or
    // given another class comes back as null, and the expectation prints the name that was sought.
    template <class W> W* find(TBackup& w, const char* name) {
        W* widget = w.findChild<W*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    // mouseClick delivers press and release before it returns, which lets the tests check
    // messages, files and visibility on the very next line.
    void click(TBackup& w, const char* button) {
        QTest::mouseClick(find<QPushButton>(w, button), Qt::LeftButton);
    }
    // setText replaces the whole content at once and sends no key events; a test must not expect
    // anything that hangs on single keystrokes.
    void type(TBackup& w, const char* edit, const QString& text) {
        find<QLineEdit>(w, edit)->setText(text);
    }

    // Answers must be set with setNextAnswer before the click that raises the question, because
    // click comes back only after the handler has finished with it.
    RecordedMessages shown;
    QTemporaryDir dir;
};

TEST_F(BackupWindowTest, DumpsIntoTheChosenFolderAndImportsTheFile) {
    Connection conn;
    conn.open(freshDatabase("t_backup_window"));
    // The Polish letters and the colon make the round trip through the file sensitive to encoding
    // and quoting.
    conn.executeDirect("INSERT INTO tav_jm VALUES (99, 'próba', 'jednostka: próbna')");
    // Taken after the extra row goes in; the import at the end has to bring the database back to
    // exactly these values.
    const auto before = checksums(conn);

    TBackup w(nullptr, &conn);
    EXPECT_EQ(w.windowTitle(), "Backup");
    EXPECT_EQ(w.size(), QSize(603, 383));
    EXPECT_EQ(find<QLineEdit>(w, "Edit1")->text(),
              qEnvironmentVariable("HOME") + "/Dokumenty/backup_db");
    EXPECT_TRUE(find<QLineEdit>(w, "Edit2")->text().isEmpty());
    w.show();
    QPushButton* import = find<QPushButton>(w, "BitBtn1");
    EXPECT_TRUE(import->font().bold());
    EXPECT_EQ(import->palette().color(QPalette::ButtonText), QColor(Qt::red));

    // A typed folder that does not exist is made only after "Tak": "Nie"
    // writes nothing and the window stays.
    type(w, "Edit1", dir.filePath("brak"));
    shown->setNextAnswer(tav::Answer::No);
    click(w, "Button2");
    EXPECT_EQ(shown->lastText(),
              "Folder " + dir.filePath("brak") + "\nnie istnieje!\nCzy utworzyć ten folder?");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("brak")));
    EXPECT_TRUE(w.isVisible());

    // The folder chooser starts in Edit1's folder and fills it.
    QString startedIn;
    // The hook gets the dialog already set up, so it can read the start folder, and its return
    // value plays the user's choice. A dialog of another name gets an empty string, which the
    // check of Edit1 below would catch.
    w.runDialog = [&](QFileDialog& d) {
        startedIn = d.directory().absolutePath();
        return d.objectName() == "SelectDirectoryDialog1" ? dir.path() : QString();
    };
    type(w, "Edit1", QDir::tempPath());
    click(w, "Button1");
    EXPECT_EQ(startedIn, QDir(QDir::tempPath()).absolutePath());
    EXPECT_EQ(find<QLineEdit>(w, "Edit1")->text(), dir.path());

    click(w, "Button2");
    const QStringList files = QDir(dir.path()).entryList({"*.sql"});
    // Fatal, because files[0] is read next.
    ASSERT_EQ(files.size(), 1);
    // Two groups of two digits, one of four, then three of two: tav_db_11-22-3333-44-55-66.sql
    // matches, while a single-digit group without its leading zero does not.
    EXPECT_TRUE(QRegularExpression(R"(^tav_db_\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d\.sql$)")
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();
    const QString dump = dir.filePath(files[0]);
    EXPECT_EQ(shown->lastText(), "Eksport zakończony: " + dump);
    QProgressBar* bar = find<QProgressBar>(w, "ProgressBar1");
    // The WHERE clause keeps other databases on the same server out of the count.
    // information_schema.TABLES lists views as well, so they would count here too.
    const int tables = int(conn.executeDirect("SELECT COUNT(*) FROM information_schema.TABLES "
                                              "WHERE TABLE_SCHEMA = DATABASE()")
                               .integer(0, 0));
    EXPECT_EQ(bar->maximum(), tables); // one step per table
    EXPECT_EQ(bar->value(), tables);
    EXPECT_FALSE(w.isVisible()); // the window closes after a dump

    // The first window closed itself after the dump, so the import half of the test runs in a
    // second one on the same connection.
    TBackup again(nullptr, &conn);
    again.show();
    shown->clear();
    click(again, "BitBtn1");
    EXPECT_EQ(shown->lastText(), "Nie wybrano pliku!");
    type(again, "Edit2", dir.filePath("brak.sql"));
    click(again, "BitBtn1");
    EXPECT_EQ(shown->lastText(), "Plik " + dir.filePath("brak.sql") + "\nnie istnieje!");

    again.runDialog = [&](QFileDialog& d) {
        EXPECT_EQ(d.objectName(), "OpenDialog1");
        EXPECT_EQ(d.defaultSuffix(), "sql");
        return dump;
    };
    click(again, "Button3");
    EXPECT_EQ(find<QLineEdit>(again, "Edit2")->text(), dump);

    // Emptying the table makes the database differ from the dump: after "Nie" the count must still
    // be 0, and after "Tak" the rows must be back.
    conn.executeDirect("DELETE FROM tav_jm");
    shown->clear();
    shown->setNextAnswer(tav::Answer::No);
    click(again, "BitBtn1");
    // One message means the question alone was shown, with no import report after it.
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Pytanie);
    EXPECT_EQ(shown->shown()[0].text,
              "Czy na pewno chcesz wczytać kopię danych?\nBieżące dane zostaną nadpisane!");
    EXPECT_EQ(conn.query("SELECT COUNT(*) FROM tav_jm").integer(0, 0), 0);

    shown->setNextAnswer(tav::Answer::Yes);
    click(again, "BitBtn1");
    // Only the start and the end of the report are compared, since the number of statements
    // between them follows the schema and its data.
    EXPECT_TRUE(shown->lastText().startsWith("Import zakończony. Wykonano "))
        << shown->lastText().toStdString();
    EXPECT_TRUE(shown->lastText().endsWith(" zapytań.\nSzczegóły: " +
                                           tav::backup::importLogFileName(dump)));
    // Equal checksums show that the dump and the import together restored the data, row 99
    // included.
    EXPECT_EQ(checksums(conn), before);
    EXPECT_EQ(find<QProgressBar>(again, "ProgressBar2")->value(), 100);
    EXPECT_TRUE(again.isVisible()); // the window stays after an import

    click(again, "Button4");
    EXPECT_FALSE(again.isVisible());
}

TEST_F(BackupWindowTest, FailedDumpIsReportedAndClosesTheWindow) {
    // Never opened, so the dump cannot succeed; the window must report an Error and then close, as
    // it does after a good dump.
    Connection closed;
    TBackup w(nullptr, &closed);
    w.show();
    type(w, "Edit1", dir.path());
    click(w, "Button2");
    ASSERT_FALSE(shown->shown().empty());
    EXPECT_EQ(shown->shown().back().kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_EQ(shown->lastText(), "Brak połączenia z bazą danych");
    EXPECT_FALSE(w.isVisible());
}

TEST_F(BackupWindowTest, ChecksTheChosenCopyWithoutTouchingTheData) {
    Connection conn;
    conn.open(freshDatabase("t_backup_window"));
    const QString dump = dir.filePath("kopia.sql");
    // Written directly rather than through a window, so this test depends on the window for the
    // comparison alone.
    tav::backup::dumpDatabase(conn, dump);

    TBackup w(nullptr, &conn);
    w.show();
    QPushButton* check = find<QPushButton>(w, "Button5");
    EXPECT_EQ(check->text(), "Sprawdź kopię");
    click(w, "Button5");
    EXPECT_EQ(shown->lastText(), "Nie wybrano pliku!");

    type(w, "Edit2", dump);
    click(w, "Button5");
    // The first message is left from the click with an empty Edit2, and the comparison adds
    // exactly one.
    ASSERT_EQ(shown->shown().size(), 2u); // no question: the data stay as they are
    EXPECT_EQ(shown->shown().back().kind, tav::RecordingMessageService::Shown::Message);
    EXPECT_TRUE(shown->lastText().startsWith(
        "Kopia jest zgodna z bazą danych t_backup_window: " + dump + "\n"))
        << shown->lastText().toStdString();
    EXPECT_EQ(find<QProgressBar>(w, "ProgressBar2")->value(), 100);

    conn.executeDirect("DELETE FROM tav_jm");
    // Taken after the DELETE, so the equality at the end proves that the check did not put the
    // missing rows back.
    const auto after = checksums(conn);
    click(w, "Button5");
    EXPECT_EQ(shown->shown().back().kind, tav::RecordingMessageService::Shown::Error);
    // The whole text is compared, so tav_jm must be the one table listed as different.
    EXPECT_EQ(shown->lastText(), "Kopia różni się od bazy danych t_backup_window: " + dump +
                                     "\ntabela `tav_jm`: inne dane");
    EXPECT_EQ(checksums(conn), after);
    EXPECT_TRUE(w.isVisible());
}

// The writer's own words reach the user whole.
TEST_F(BackupWindowTest, DumpFailureShowsTheWritersText) {
    // A session cannot outlive its own KILL, hence the second connection: killer ends the session
    // of conn from outside, and conn meets the loss when the dump uses it.
    Connection conn, killer;
    conn.open(freshDatabase("t_backup_window"));
    killer.open(privateServer("t_backup_window"));
    // The id is asked through conn itself, so it names the right session; an id of 57 gives "KILL
    // 57".
    killer.executeDirect("KILL " + std::string(conn.query("SELECT CONNECTION_ID()").raw(0, 0)));

    TBackup w(nullptr, &conn);
    w.show();
    type(w, "Edit1", dir.path());
    click(w, "Button2");
    ASSERT_FALSE(shown->shown().empty());
    EXPECT_EQ(shown->shown().back().kind, tav::RecordingMessageService::Shown::Error);
    try {
        // A second dump on the same lost connection supplies the expected wording, so no server
        // text is fixed in the test.
        tav::backup::dumpDatabase(conn, dir.filePath("again.sql"));
        ADD_FAILURE() << "the dump on a lost connection succeeded";
    } catch (const std::exception& e) {
        EXPECT_EQ(shown->lastText(), QString::fromUtf8(e.what()));
    }
    EXPECT_FALSE(shown->lastText().contains("Unknown error"));
}

// On a new account the proposed folder is not there yet: the first backup
// makes it without a question; a typed one is made after "Tak".
TEST_F(BackupWindowTest, MakesTheProposedFolderAndATypedOneOnRequest) {
    Connection conn;
    conn.open(freshDatabase("t_backup_window_folder"));
    const QByteArray home = qgetenv("HOME");
    // HOME has to change before the window is built, because Edit1 already holds the proposed
    // folder when the constructor returns.
    qputenv("HOME", dir.path().toLocal8Bit());
    {
        TBackup w(nullptr, &conn);
        w.show();
        click(w, "Button2");
        // A single message is the final report, which proves that no question came before it.
        ASSERT_EQ(shown->shown().size(), 1u) << shown->lastText().toStdString();
        EXPECT_TRUE(shown->lastText().startsWith("Eksport zakończony: "));
        // The temporary folder starts empty, so both levels, Dokumenty and backup_db, had to be
        // made.
        EXPECT_EQ(QDir(dir.filePath("Dokumenty/backup_db")).entryList({"*.sql"}).size(), 1);
    }
    {
        TBackup w(nullptr, &conn);
        w.show();
        type(w, "Edit1", dir.filePath("inne/kopie"));
        shown->setNextAnswer(tav::Answer::Yes);
        click(w, "Button2");
        EXPECT_EQ(QDir(dir.filePath("inne/kopie")).entryList({"*.sql"}).size(), 1);
        EXPECT_TRUE(shown->lastText().startsWith("Eksport zakończony: "))
            << shown->lastText().toStdString();
    }
    // The environment belongs to the whole process, so later tests would otherwise see the
    // temporary folder as HOME.
    qputenv("HOME", home);
}

// The import runs behind "Proszę czekać"; "Przerwij" stops it between
// statements, and the statements before the stop stay.
TEST_F(BackupWindowTest, PrzerwijStopsTheImportBetweenStatements) {
    Connection conn;
    conn.open(emptyDatabase("t_backup_window_stop"));
    const QString file = dir.filePath("wolna.sql");
    // Four statements. The click comes after about 200 ms, during the one-second sleep, which
    // still runs to its end; three statements are then done and the second INSERT is not.
    writeText(file, "CREATE TABLE a (x INT PRIMARY KEY, KEY kx (x));\nINSERT INTO a VALUES (1);\n"
                    "DO SLEEP(1);\nINSERT INTO a VALUES (2);\n");
    TBackup w(nullptr, &conn);
    w.show();
    type(w, "Edit2", file);
    shown->setNextAnswer(tav::Answer::Yes);
    bool clicked = false;
    // Armed before the click on BitBtn1, since that click returns only when the import is over.
    // The timer fires from the event loop that runs meanwhile.
    QTimer::singleShot(200, [&] {
        // The test holds no pointer to the waiting box, so it is found among the top-level windows
        // by the name of its button.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* stop = top->findChild<QPushButton*>("BusyCancel"); stop && top->isVisible()) {
                QTest::mouseClick(stop, Qt::LeftButton);
                clicked = true;
            }
    });
    click(w, "BitBtn1");
    // Tells a box that never appeared from a stop that did not work.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(shown->lastText(),
              "Import przerwany. Wykonano 3 pierwszych zapytań pliku, każda tabela ma swoje "
              "indeksy; dalszych zapytań nie wykonano.\nAby mieć wszystkie dane, wczytaj kopię "
              "ponownie.");
    EXPECT_EQ(conn.query("SELECT COUNT(*) FROM a").integer(0, 0), 1);
    EXPECT_NE(find<QProgressBar>(w, "ProgressBar2")->value(), 100);
}

// An import over data keeps them first, in a dump named as automatic, and
// says where; into an empty database nothing is dumped.
TEST_F(BackupWindowTest, ImportOverDataWritesAnAutomaticDumpFirstAndSaysWhere) {
    Connection conn;
    conn.open(freshDatabase("t_backup_window_safety"));
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    conn.executeDirect("INSERT INTO tav_jm VALUES (98, 'stara', 'jednostka sprzed importu')");
    const QString dump = tav::backup::dumpDatabase(conn, dir.filePath("kopia.sql"));
    // The copy holds 'stara' and the database now 'nowa', so the automatic dump and the imported
    // state can be told apart by this one value.
    conn.executeDirect("UPDATE tav_jm SET nazwa = 'nowa' WHERE id = 98");
    const QDir automatic(dir.filePath("Dokumenty/backup_db"));
    {
        TBackup w(nullptr, &conn);
        w.show();
        type(w, "Edit2", dump);
        shown->setNextAnswer(tav::Answer::Yes);
        click(w, "BitBtn1");
    }
    const QStringList files = automatic.entryList({"tav_db_automatyczna_przed_wczytaniem_*.sql"});
    ASSERT_EQ(files.size(), 1);
    QFile safety(automatic.filePath(files[0]));
    ASSERT_TRUE(safety.open(QIODevice::ReadOnly));
    EXPECT_TRUE(safety.readAll().contains("'nowa'")) << "the data the import replaced";
    bool told = false;
    // Which message names the file is left open; one of them has to.
    for (const auto& box : shown->shown())
        told = told || box.text.contains(automatic.filePath(files[0]));
    EXPECT_TRUE(told);
    EXPECT_EQ(conn.query("SELECT nazwa FROM tav_jm WHERE id = 98").text(0, 0), "stara");

    // Nothing there: nothing to keep.
    conn.open(firstReleaseDatabase("t_backup_window_empty"));
    // With these rows gone the tables exist but hold nothing, which must count as an empty
    // database.
    for (const char* t : {"tav_jm", "tav_pl_forma"}) // the rows the schema brings
        conn.executeDirect(std::string("DELETE FROM ") + t);
    {
        TBackup w(nullptr, &conn);
        w.show();
        type(w, "Edit2", dump);
        shown->setNextAnswer(tav::Answer::Yes);
        click(w, "BitBtn1");
    }
    // Still the one file of the first import. The wide pattern would also catch a second dump
    // under another name.
    EXPECT_EQ(automatic.entryList({"*.sql"}).size(), 1);
    qputenv("HOME", home);
}

} // namespace
