// The command line for scheduled backups, run as its own process without a
// display, with config.dat in its working directory.
#include "backuptest.h"
#include "cli.h"
#include "global.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

using tav::db::Connection;
using namespace tav::test;

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        conn_ = std::make_unique<Connection>();
        conn_->open(freshDatabase("t_backup_cli"));
    }
    static void TearDownTestSuite() { conn_.reset(); }

    // Prepares the work folder as a scheduled job would find it. Only the tested program reads the
    // config.dat written here; conn_ has its own settings.
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        const auto s = privateServer("t_backup_cli");
        tav::settings().PHost = "localhost";
        tav::settings().PDatabase = "t_backup_cli";
        tav::settings().PUsername = QString::fromStdString(s.user);
        tav::settings().PPassword = QString::fromStdString(s.password);
        const QString here = QDir::currentPath();
        // ZapiszDane() writes config.dat to the current directory, so the test process steps into
        // the work folder for the call and back again afterwards.
        QDir::setCurrent(work.path());
        tav::ZapiszDane();
        QDir::setCurrent(here);
        socket = QString::fromStdString(s.socket);
    }

    // Runs the program to its end and returns its exit status and both output streams. An empty
    // cwd means the work folder, where config.dat lies; a crash gives exit code -1. The program
    // parameter lets a test start the command line through another program.
    ProcessResult cli(const QStringList& args, const QString& cwd = {},
                      const QString& program = TAV_BACKUP_CLI) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without these variables the program has no display to open a window on, as under cron.
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(display);
        // The settings saved in SetUp() name only the host, so the private server's socket has to
        // come from the environment.
        env.insert("MYSQL_UNIX_PORT", socket);
        env.insert("HOME", work.path()); // automatic dumps stay in the test's folder
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.isEmpty() ? work.path() : cwd);
        p.start(program, args);
        if (!p.waitForFinished(120'000))
            throw std::runtime_error("the command line did not finish");
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // The row count of tav_jm serves as a marker: it shows whether an import really ran or left
    // the database alone.
    long long units() { return conn_->query("SELECT COUNT(*) FROM tav_jm").integer(0, 0); }

    static inline std::unique_ptr<Connection> conn_;
    QTemporaryDir work;
    QString socket;
};

// Takes one dump through its whole life: written, refused without --yes, then imported. A broken
// file follows, to show how a failing statement is reported.
TEST_F(CommandLineTest, DumpAndImportWithExitStatus) {
    const QString out = work.filePath("kopie");
    QDir().mkpath(out);
    ProcessResult r = cli({"--dump", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The dump picks its own file name inside the given folder, so the test finds it by pattern.
    const QStringList files = QDir(out).entryList({"tav_db_*.sql"});
    ASSERT_EQ(files.size(), 1);
    const QString dump = out + "/" + files[0];
    EXPECT_EQ(QString::fromUtf8(r.out), "Eksport zakończony: " + dump + "\n");

    const long long before = units();
    // Emptying the table makes the next checks meaningful: 0 rows means nothing was imported, and
    // the old count means the dump was restored.
    conn_->executeDirect("DELETE FROM tav_jm");

    r = cli({"--import", dump});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("--yes")) << r.err.toStdString();
    // Still 0, so the refusal came before any statement of the dump restored the rows.
    EXPECT_EQ(units(), 0);

    r = cli({"--import", dump, "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // What the import replaced went to an automatic dump first, and the user is told where.
    const QString said = QString::fromUtf8(r.out);
    EXPECT_TRUE(said.startsWith("Bieżące dane zapisano w automatycznej kopii: " +
                                work.filePath("Dokumenty/backup_db/tav_db_automatyczna_"
                                              "przed_wczytaniem_")))
        << r.out.toStdString();
    EXPECT_TRUE(said.contains("\nImport zakończony. Wykonano ")) << r.out.toStdString();
    EXPECT_EQ(units(), before);

    const QString bad = work.filePath("zla.sql");
    writeText(bad, "INSERT INTO brak VALUES (1);\n");
    // Here --yes stands before --import, which shows that the order of the options does not
    // matter. The table brak does not exist, so the very first statement fails and is quoted in
    // the message with its number.
    r = cli({"--yes", "--import", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith(
        "Błąd w zapytaniu nr 1:\nINSERT INTO brak VALUES (1)\n"))
        << r.err.toStdString();
}

TEST_F(CommandLineTest, RefusesWhatItCannotDo) {
    // One command line with the exit status it must give and the start of its error text. An empty
    // err means that the text is not checked.
    struct Case {
        QStringList args;
        int status;
        QString err;
    };
    const QString missing = work.filePath("brak");
    // Status 2 goes with a wrong combination of options, such as --yes beside --dump or --verify,
    // and prints the usage. Status 1 means that the options were understood but the folder or file
    // cannot be used. Status 3 comes from the test's own main() when no backup option was handled.
    const Case cases[] = {
        {{}, 3, ""}, // no backup option: the windows would start
        {{"--dump"}, 2, "Użycie:"},
        {{"--dump", work.path(), "--yes"}, 2, "Użycie:"},
        {{"--import", "a.sql", "--dump", "b"}, 2, "Użycie:"},
        {{"--dump", missing}, 1, "Folder " + missing + "\nnie istnieje!"},
        {{"--import", missing, "--yes"}, 1, "Plik " + missing + "\nnie istnieje!"},
        {{"--import", "", "--yes"}, 1, "Nie wybrano pliku!"},
        {{"--verify", "a.sql", "--yes"}, 2, "Użycie:"},
        {{"--verify", missing}, 1, "Plik " + missing + "\nnie istnieje!"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(c.err.isEmpty() || QString::fromUtf8(r.err).startsWith(c.err))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }

    // The same valid --dump command, started from an empty folder, fails because config.dat is
    // looked for in the working directory.
    QTemporaryDir elsewhere;
    const ProcessResult r = cli({"--dump", work.path()}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith("Brak pliku config.dat"))
        << r.err.toStdString();
}

// Checks a fresh dump twice, before and after one change in the database, so that both verdicts
// and their exit statuses are seen.
TEST_F(CommandLineTest, VerifiesADumpAgainstTheDatabase) {
    const QString out = work.filePath("kopie");
    QDir().mkpath(out);
    ASSERT_EQ(cli({"--dump", out}).exitCode, 0);
    const QString dump = out + "/" + QDir(out).entryList({"tav_db_*.sql"}).value(0);

    ProcessResult r = cli({"--verify", dump});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith(
        "Kopia jest zgodna z bazą danych t_backup_cli: " + dump + "\n"))
        << r.out.toStdString();
    // No terminal: no progress line in a cron job's mail.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // One changed name is enough: the row count stays the same, so only a comparison of the data
    // can notice it.
    conn_->executeDirect("UPDATE tav_jm SET nazwa_pelna = 'inna' WHERE id = 1");
    r = cli({"--verify", dump});
    EXPECT_EQ(r.exitCode, 1);
    // The whole text is compared, so a second table reported as different would fail the test as
    // well.
    EXPECT_EQ(QString::fromUtf8(r.err), "Kopia różni się od bazy danych t_backup_cli: " + dump +
                                            "\ntabela `tav_jm`: inne dane\n");

    // On a terminal the import and the check show how far the file is read.
    const QString command = QString("%1 --verify %2").arg(TAV_BACKUP_CLI, dump);
    // script runs the command on a pseudo-terminal, which makes the program believe that a user is
    // watching. Its -e option passes on the command's exit status, here still 1 because of the
    // changed row, and /dev/null takes the recording. The terminal merges both output streams, so
    // the progress text is looked for in r.out.
    r = cli({"-q", "-e", "-c", command, "/dev/null"}, {}, "script");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.out).contains("Wczytano 100% kopii (0 z 0 MB)"))
        << r.out.toStdString();
}

// A file with the dump's header but without its closing line was cut off:
// nothing of it runs, and the exit status says so.
TEST_F(CommandLineTest, CutOffDumpIsNotImported) {
    // The first line has the form of a real dump's header, which is what makes the missing closing
    // line count as a cut-off. A plain SQL file, such as zla.sql in the test above, is run without
    // one.
    const QString cut = work.filePath("cut.sql");
    writeText(cut, "-- Dump wygenerowany: 1-2-25 10:00:00\nSET FOREIGN_KEY_CHECKS=0;\n"
                   "CREATE TABLE cut_ran (id INT);\n");
    ProcessResult r = cli({"--import", cut, "--yes"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
    // The CREATE is complete and valid, so the table would exist if the file had been run up to
    // its end.
    EXPECT_EQ(conn_->query("SHOW TABLES LIKE 'cut_ran'").rowCount(), 0u);
    // Clears the shared database for later tests in case the check above failed.
    conn_->executeDirect("DROP TABLE IF EXISTS cut_ran");
    // The verification refuses the same file, but with its own message that names the file.
    r = cli({"--verify", cut});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith("Kopii nie da się odtworzyć: " + cut + "\n"))
        << r.err.toStdString();
}

// The command line has nobody to set the program up again: a damaged or
// incomplete config.dat stops it before it connects, and the file stays.
TEST_F(CommandLineTest, BadSettingsStopBeforeConnecting) {
    const QString config = work.filePath("config.dat");
    const QString dump = work.filePath("d.sql");
    // If this file were imported after all, it would empty tav_jm, and the row count at the end of
    // the test would show it.
    writeText(dump, "DELETE FROM tav_jm;\n");
    const QStringList commands[] = {
        {"--dump", work.path()}, {"--import", dump, "--yes"}, {"--verify", dump}};
    // Replaces the valid config.dat from SetUp() with text that cannot be read as settings.
    writeText(config, "to nie jest zaszyfrowany JSON\n");
    for (const QStringList& args : commands) {
        const ProcessResult r = cli(args);
        EXPECT_EQ(r.exitCode, 1) << args[0].toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).startsWith("Błąd odczytu pliku: "))
            << r.err.toStdString();
        // The damaged file must survive as it is; new default settings written over it would
        // destroy what the user could still recover.
        EXPECT_EQ(readText(config), "to nie jest zaszyfrowany JSON\n");
    }

    // The second round uses a config.dat that is readable but incomplete: host and password stay,
    // user and database are empty. The message has to name just these two.
    tav::settings().PUsername.clear();
    tav::settings().PDatabase.clear();
    const QString here = QDir::currentPath();
    QDir::setCurrent(work.path());
    tav::ZapiszDane();
    QDir::setCurrent(here);
    for (const QStringList& args : commands) {
        const ProcessResult r = cli(args);
        EXPECT_EQ(r.exitCode, 1) << args[0].toStdString();
        EXPECT_EQ(QString::fromUtf8(r.err),
                  "Plik config.dat nie podaje danych połączenia (brak: użytkownik, baza danych). "
                  "Uzupełnij je w oknie „Ustawienia” programu.\n");
    }
    // Neither round may have had an effect: the import did not delete the rows, and --dump left no
    // file in the work folder.
    EXPECT_GT(units(), 0);
    EXPECT_TRUE(QDir(work.path()).entryList({"tav_db_*.sql"}).isEmpty());
}

} // namespace

namespace {

// A cron job's time-out sends SIGTERM, a user presses Ctrl-C: the check stops
// at its next statement, says so, and leaves no scratch copy behind.
TEST_F(CommandLineTest, VerifyStoppedBySignalLeavesNoScratchCopy) {
    // The three-second sleep holds the verification in its second statement, which gives the test
    // time to send the signal. The INSERT after it is the statement at which the check should
    // stop.
    const QString file = work.filePath("wolna.sql");
    writeText(file, "CREATE TABLE a (x INT);\nDO SLEEP(3);\nINSERT INTO a VALUES (1);\n");
    // Each signal gets a run of its own, and SCOPED_TRACE adds its number to a failure message.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MYSQL_UNIX_PORT", socket);
        env.insert("HOME", work.path()); // automatic dumps stay in the test's folder
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work.path());
        p.start(TAV_BACKUP_CLI, {"--verify", file});
        ASSERT_TRUE(p.waitForStarted());
        // The copy is being restored once the scratch database exists.
        for (int i = 0; i < 200 && conn_
                                       ->executeDirect("SELECT SCHEMA_NAME FROM "
                                                       "information_schema.SCHEMATA WHERE "
                                                       "SCHEMA_NAME LIKE 'tav\\_verify\\_%'")
                                       .empty();
             ++i)
            QThread::msleep(20);
        ::kill(static_cast<pid_t>(p.processId()), signal);
        ASSERT_TRUE(p.waitForFinished(30'000));
        // A process killed by the signal itself would be reported as a crash, so a normal exit
        // shows that the program caught it and ended by its own path.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_TRUE(p.readAllStandardError().contains("Sprawdzanie kopii przerwane"));
        // The underscores are escaped because LIKE would otherwise take them for any character.
        EXPECT_TRUE(conn_->executeDirect("SHOW DATABASES LIKE 'tav\\_verify\\_%'").empty());
        // The check also looks for an account with the scratch prefix, since dropping the database
        // alone would leave such a user on the server.
        EXPECT_TRUE(conn_
                        ->executeDirect("SELECT User FROM mysql.user WHERE User LIKE "
                                        "'tav\\_verify\\_%'")
                        .empty());
    }
}

// Work on documents from a cron line needs this version's tables: an older
// database is upgraded by the window (after its automatic dump), never
// unasked by the command line, and the user is told so in Polish.
TEST_F(CommandLineTest, DocumentCommandsWaitForTheWindowToUpgradeAnOlderDatabase) {
    // Calls the connecting function in the test process itself and not through cli(), so the
    // exception and the state of the connection can be examined.
    firstReleaseDatabase("t_backup_cli_old");
    const QString here = QDir::currentPath();
    QDir::setCurrent(work.path());
    // Puts the working directory back by its destructor, because FAIL() returns from the middle of
    // the test and an exception may leave it too.
    struct Back {
        QString dir;
        ~Back() { QDir::setCurrent(dir); }
    } back{here};
    // The counterpart first: with the config.dat from SetUp() the current database is accepted, so
    // the refusal below is due to the older structure alone.
    Connection current;
    EXPECT_NO_THROW(tav::connectWithWorkingDirectorySettings(current));

    tav::settings().PDatabase = "t_backup_cli_old";
    // The current directory is still the work folder, so this overwrites the config.dat that the
    // next call reads.
    tav::ZapiszDane();
    Connection old;
    try {
        tav::connectWithWorkingDirectorySettings(old);
        FAIL() << "an older database was taken as it is";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("starszą wersję struktury"), std::string::npos)
            << e.what();
    }
    // The connection stays open although the call threw, so it can be used to look for the version
    // table. A count of 0 means that no upgrade was begun.
    EXPECT_EQ(old.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                        "TABLE_SCHEMA = 't_backup_cli_old' AND TABLE_NAME = 'tav_wersja_schematu'")
                  .integer(0, 0),
              0); // left as it was found
}

} // namespace
