// The command line for scheduled backups, run as its own process without a
// display, with config.dat in its working directory.
#include "backuptest.h"
#include "global.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        const auto s = privateServer("t_backup_cli");
        tav::PHost = "localhost";
        tav::PDatabase = "t_backup_cli";
        tav::PUsername = QString::fromStdString(s.user);
        tav::PPassword = QString::fromStdString(s.password);
        const QString here = QDir::currentPath();
        QDir::setCurrent(work.path());
        tav::ZapiszDane();
        QDir::setCurrent(here);
        socket = QString::fromStdString(s.socket);
    }

    ProcessResult cli(const QStringList& args, const QString& cwd = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(display);
        env.insert("MYSQL_UNIX_PORT", socket);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(cwd.isEmpty() ? work.path() : cwd);
        p.start(TAV_BACKUP_CLI, args);
        if (!p.waitForFinished(120'000))
            throw std::runtime_error("the command line did not finish");
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }

    long long units() { return conn_->query("SELECT COUNT(*) FROM tav_jm").integer(0, 0); }

    static inline std::unique_ptr<Connection> conn_;
    QTemporaryDir work;
    QString socket;
};

TEST_F(CommandLineTest, DumpAndImportWithExitStatus) {
    const QString out = work.filePath("kopie");
    QDir().mkpath(out);
    ProcessResult r = cli({"--dump", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList files = QDir(out).entryList({"tav_db_*.sql"});
    ASSERT_EQ(files.size(), 1);
    const QString dump = out + "/" + files[0];
    EXPECT_EQ(QString::fromUtf8(r.out), "Eksport zakończony: " + dump + "\n");

    const long long before = units();
    conn_->executeDirect("DELETE FROM tav_jm");

    r = cli({"--import", dump});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).contains("--yes")) << r.err.toStdString();
    EXPECT_EQ(units(), 0);

    r = cli({"--import", dump, "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(r.out).startsWith("Import zakończony. Wykonano "))
        << r.out.toStdString();
    EXPECT_EQ(units(), before);

    const QString bad = work.filePath("zla.sql");
    writeText(bad, "INSERT INTO brak VALUES (1);\n");
    r = cli({"--yes", "--import", bad});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith(
        "Błąd w zapytaniu nr 1:\nINSERT INTO brak VALUES (1)\n"))
        << r.err.toStdString();
}

TEST_F(CommandLineTest, RefusesWhatItCannotDo) {
    struct Case {
        QStringList args;
        int status;
        QString err;
    };
    const QString missing = work.filePath("brak");
    const Case cases[] = {
        {{}, 3, ""}, // no backup option: the windows would start
        {{"--dump"}, 2, "Użycie:"},
        {{"--dump", work.path(), "--yes"}, 2, "Użycie:"},
        {{"--import", "a.sql", "--dump", "b"}, 2, "Użycie:"},
        {{"--dump", missing}, 1, "Folder " + missing + "\nnie istnieje!"},
        {{"--import", missing, "--yes"}, 1, "Plik " + missing + "\nnie istnieje!"},
        {{"--import", "", "--yes"}, 1, "Nie wybrano pliku!"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(c.err.isEmpty() || QString::fromUtf8(r.err).startsWith(c.err))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }

    QTemporaryDir elsewhere;
    const ProcessResult r = cli({"--dump", work.path()}, elsewhere.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.err).startsWith("Brak pliku config.dat"))
        << r.err.toStdString();
}

} // namespace
