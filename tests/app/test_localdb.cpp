// The database on this computer end to end: the program's own server is
// created, started, shared, stopped, restarted and recovered after a kill,
// in a data folder of the test's own (XDG_DATA_HOME points into a
// temporary folder), and the command line sets it up from a fresh HOME.
#include "autodump.h"
#include "buildconfig.h"
#include "global.h"
#include "guiapp.h"
#include "localdatabase.h"
#include "privateserver.h"
#include "salestab.h"
#include "schema.h"
#include "sqldump.h"
#include "tform1.h"
#include "twyborbazy.h"
#include "ui_twyborbazy.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <utility>

namespace {

using tav::db::Connection;
using tav::db::PrivateServer;

class LocalDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A short path: the socket beside the data must fit a socket address.
        dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tavlocal-XXXXXX"));
        ASSERT_TRUE(dir_->isValid());
        previousXdg_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", (dir_->path() + "/share").toLocal8Bit());
    }
    void TearDown() override {
        // Whatever a test left running is stopped, so no server outlives it.
        PrivateServer server;
        if (server.isRunning())
            server.stop();
        qputenv("XDG_DATA_HOME", previousXdg_);
    }

    static qint64 serverPid(const PrivateServer& s) {
        QFile f(s.pidFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QByteArray previousXdg_;
};

TEST_F(LocalDatabaseTest, CreatedStartedSharedStoppedAndStartedAgainWithTheDataKept) {
    PrivateServer server;
    EXPECT_EQ(server.root(), dir_->path() + "/share/tavola");
    EXPECT_EQ(server.dataFolder(), dir_->path() + "/share/tavola/baza");
    ASSERT_FALSE(server.isInitialised());

    const tav::LocalDatabase db = tav::setUpLocalDatabase(true);
    ASSERT_TRUE(server.isInitialised());
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(db.database, "tav");
    EXPECT_EQ(db.password.size(), 48u);
    EXPECT_EQ((QFile::permissions(server.root()) & (QFile::ReadOther | QFile::ReadGroup)), 0);

    // A second copy shares the running server instead of starting one.
    EXPECT_FALSE(PrivateServer().start());

    {
        Connection conn;
        conn.open(server.settingsFor(db.database, db.user, db.password));
        EXPECT_EQ(tav::db::schemaState(conn), tav::db::SchemaState::Current);
        EXPECT_GT(conn.query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0), 0);
        EXPECT_TRUE(tav::backup::databaseHoldsData(conn));
        const QString dump = tav::backup::dumpDatabase(conn, dir_->path() + "/kopia.sql");
        EXPECT_GT(QFile(dump).size(), 10000);
        // The copy still working keeps the server running.
        EXPECT_FALSE(server.stopIfUnused());
        EXPECT_TRUE(server.isRunning());
    }
    // The ordinary client reaches it through the socket, with no TCP port.
    QProcess client;
    client.start("mariadb", {"--no-defaults", "--socket=" + server.socketPath(), "-utav",
                             "-p" + QString::fromStdString(db.password), "tav", "-N", "-e",
                             "SELECT COUNT(*) FROM tav_kontrahenci; SELECT @@skip_networking"});
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const QStringList lines =
        QString::fromUtf8(client.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_GT(lines[0].toInt(), 0);
    EXPECT_EQ(lines[1], "1");

    // The last one out stops it; files a stop leaves do not linger.
    EXPECT_TRUE(server.stopIfUnused());
    EXPECT_FALSE(server.isRunning());
    EXPECT_FALSE(QFile::exists(server.socketPath()));

    // Setting up again keeps what the database holds and gives a new password.
    const tav::LocalDatabase again = tav::setUpLocalDatabase(true);
    EXPECT_NE(again.password, db.password);
    Connection conn;
    conn.open(server.settingsFor(again.database, again.user, again.password));
    EXPECT_EQ(conn.query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0),
              conn.query("SELECT MAX(id) FROM tav_sprzedaz").integer(0, 0))
        << "the demo data were loaded once";
}

TEST_F(LocalDatabaseTest, AKilledServersPidFileAndSocketDoNotBlockTheNextStart) {
    const tav::LocalDatabase db = tav::setUpLocalDatabase(false);
    PrivateServer server;
    const qint64 pid = serverPid(server);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++i)
        QThread::msleep(100);
    ASSERT_FALSE(server.isRunning());
    // What the kill left behind, plus a pid file naming a living process that
    // is not our server (a number reused after a reboot).
    ASSERT_TRUE(QFile::exists(server.socketPath()));
    {
        QFile f(server.pidFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(QCoreApplication::applicationPid()));
    }
    EXPECT_TRUE(server.start());
    ASSERT_TRUE(server.isRunning());
    EXPECT_NE(serverPid(server), QCoreApplication::applicationPid());
    Connection conn;
    conn.open(server.settingsFor(db.database, db.user, db.password));
    EXPECT_EQ(tav::db::schemaState(conn), tav::db::SchemaState::Current);
}

TEST_F(LocalDatabaseTest, CommandLineSetsUpFromAFreshHomeAndDumps) {
    const QString home = dir_->path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    const QString work = dir_->path() + "/praca";
    ASSERT_TRUE(QDir().mkpath(work));
    auto run = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", dir_->path() + "/share");
        env.remove("MYSQL_UNIX_PORT");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(work);
        p.start(QStringLiteral(TAV_EXECUTABLE), args);
        EXPECT_TRUE(p.waitForFinished(240000));
        return std::make_pair(
            p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const auto setup = run({"--setup-local", "--demo"});
    ASSERT_EQ(setup.first, 0) << setup.second.toStdString();
    EXPECT_TRUE(setup.second.contains("jest gotowa")) << setup.second.toStdString();
    EXPECT_TRUE(QFile::exists(work + "/config.dat"));
    // The run that started the server stopped it when it left.
    EXPECT_FALSE(PrivateServer().isRunning());

    const auto dump = run({"--dump", dir_->path()});
    ASSERT_EQ(dump.first, 0) << dump.second.toStdString();
    EXPECT_TRUE(dump.second.contains("Eksport zakończony")) << dump.second.toStdString();
    EXPECT_FALSE(PrivateServer().isRunning());

    EXPECT_EQ(run({"--setup-local", "--cos"}).first, 2);
}

// The first start as a new user has it: the question where the data live,
// "Baza danych na tym komputerze (zalecane)" with the demo data, and the
// main window on them.
TEST_F(LocalDatabaseTest, FirstStartChoosingThisComputerLeadsToTheMainWindowWithTheDemo) {
    tav::test::guiApp();
    tav::test::RecordedMessages shown;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_->path()));
    QString asked;
    {
        tav::TForm1 form;
        tav::Form1 = &form;
        tav::test::ModalGuard guard(120000);
        QTimer::singleShot(0, [&] {
            ASSERT_NE(tav::WyborBazy, nullptr);
            auto* f = tav::WyborBazy->form();
            asked = f->ButtonLocal->text();
            f->CheckDemo->setChecked(true);
            f->ButtonLocal->click();
        });
        form.show();
        for (int i = 0; i < 20 && !form.ZConnection1.isOpen(); ++i) {
            QApplication::processEvents();
            QThread::msleep(50);
        }
        EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
        ASSERT_TRUE(form.ZConnection1.isOpen());
        EXPECT_EQ(tav::settings().PHost, tav::kLocalDatabaseHost);
        auto* sales = form.findChild<tav::sales::SalesTab*>();
        ASSERT_NE(sales, nullptr);
        EXPECT_GT(sales->ZQuery1.rowCount(), 10);
        form.closeConnection();
        tav::Form1 = nullptr;
    }
    EXPECT_EQ(asked, "&Baza danych na tym komputerze (zalecane)");
    tav::leaveLocalDatabase();
    EXPECT_FALSE(PrivateServer().isRunning()) << "the last one out stops the server";
    QDir::setCurrent(previous);
}

} // namespace
