// Connecting to a database whose tables do not match the program: empty,
// older (the first release's tables with data), newer, or a user who may not
// create tables.
#include "buildconfig.h"
#include "databasestart.h"
#include "guiapp.h"
#include "schema.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

using tav::Answer;
using tav::db::Connection;
using tav::db::SchemaState;

// HOME points into a temporary folder for the length of a test, so the dumps that automaticDumps()
// finds are this test's own. What the program would ask or tell the user goes to shown_, which
// also supplies the answer set beforehand.
class SchemaStartTest : public ::testing::Test {
protected:
    // The old HOME is read before it is overwritten, otherwise TearDown() would put the temporary
    // path back.
    void SetUp() override {
        tav::test::guiApp();
        ASSERT_TRUE(home_.isValid());
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toLocal8Bit());
    }
    // Runs after a failed ASSERT too, and before home_ is destroyed, so HOME never names a folder
    // already removed.
    void TearDown() override { qputenv("HOME", previousHome_); }

    // An empty database of the test user's own.
    static tav::db::ConnectionSettings emptyDatabase(const std::string& name) {
        // The connection is opened without a database name because the one asked for may not exist
        // yet. Dropping first lets a repeated run start from nothing. The name goes between
        // backticks as it is, so it must not contain one.
        Connection server;
        server.open(tav::test::privateServer(""));
        server.executeDirect("DROP DATABASE IF EXISTS `" + name + "`");
        server.executeDirect("CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
        return tav::test::privateServer(name);
    }

    // Gives bare file names, so a caller has to put the folder in front again. A folder that was
    // never created gives an empty list, the same as one without dumps.
    QStringList automaticDumps() const {
        return QDir(home_.path() + "/Dokumenty/backup_db")
            .entryList({"tav_db_automatyczna_*.sql"}, QDir::Files);
    }

    QTemporaryDir home_;
    QByteArray previousHome_;
    tav::test::RecordedMessages shown_;
};

TEST_F(SchemaStartTest, AnEmptyDatabaseIsOfferedTheTablesAndGetsThemOnlyOnYes) {
    Connection conn;
    conn.open(emptyDatabase("t_start_empty"));
    EXPECT_FALSE(tav::app::prepareSchema(nullptr, conn)); // the question's default is No
    EXPECT_EQ(tav::db::schemaState(conn), SchemaState::Empty);
    // Exactly one message means the refusal was not followed by a second one. It is an ASSERT
    // because the next line reads element 0.
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_TRUE(shown_->shown()[0].text.contains("jest pusta"));

    // The same connection is used again: the refusal above must leave it able to create the tables
    // on a later Yes.
    shown_->setNextAnswer(Answer::Yes);
    EXPECT_TRUE(tav::app::prepareSchema(nullptr, conn));
    EXPECT_EQ(tav::db::schemaState(conn), SchemaState::Current);
    EXPECT_TRUE(automaticDumps().isEmpty()) << "nothing to lose, nothing dumped";
}

TEST_F(SchemaStartTest, AnOlderDatabaseIsDumpedThenUpgradedWithItsDataKept) {
    if (tav::db::requiredSchemaVersion() < 2)
        GTEST_SKIP()
            << "the program has no upgrade step yet: the first release's tables are current";
    const auto settings = tav::test::firstReleaseDatabase("t_start_older");
    // The demo data go into the first release's tables, so demo.sql has to fit those as well as
    // the current ones.
    tav::test::loadSqlFile(settings.database,
                           std::string(tav::build::kSourceDir) + "/sql/demo.sql");
    Connection conn;
    conn.open(settings);
    ASSERT_EQ(tav::db::schemaState(conn), SchemaState::Older);
    // Counted before the upgrade for comparison afterwards. Without the check for more than zero,
    // 0 == 0 would pass for kept data.
    const qint64 documents = conn.query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0);
    const qint64 items = conn.query("SELECT COUNT(*) FROM tav_sprzedaz_poz").integer(0, 0);
    ASSERT_GT(documents, 0);

    shown_->setNextAnswer(Answer::Yes);
    ASSERT_TRUE(tav::app::prepareSchema(nullptr, conn));
    EXPECT_EQ(tav::db::schemaState(conn), SchemaState::Current);
    EXPECT_EQ(conn.query("SELECT COUNT(*) FROM tav_sprzedaz").integer(0, 0), documents);
    EXPECT_EQ(conn.query("SELECT COUNT(*) FROM tav_sprzedaz_poz").integer(0, 0), items);

    const QStringList dumps = automaticDumps();
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_TRUE(dumps[0].startsWith("tav_db_automatyczna_przed_aktualizacja_"));
    QFile dump(home_.path() + "/Dokumenty/backup_db/" + dumps[0]);
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // An INSERT shows that the dump holds the rows and not just the table definitions.
    EXPECT_TRUE(dump.readAll().contains("INSERT INTO `tav_sprzedaz`"));
    // The user is told where the dump is.
    EXPECT_TRUE(shown_->lastText().contains(dumps[0])) << shown_->lastText().toStdString();
}

TEST_F(SchemaStartTest, ANewerDatabaseIsRefusedAndLeftAlone) {
    const auto settings = tav::test::freshDatabase("t_start_newer");
    Connection conn;
    conn.open(settings);
    // Derived from the program's own version, so it stays one step ahead as upgrades are added: a
    // required 2 gives 3 here.
    const int future = tav::db::requiredSchemaVersion() + 1;
    conn.execute("INSERT INTO tav_wersja_schematu (wersja, plik, zastosowano) VALUES (:v, "
                 "'z_przyszlosci.sql', NOW())",
                 {{"v", future}});
    EXPECT_FALSE(tav::app::prepareSchema(nullptr, conn));
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_EQ(shown_->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_TRUE(shown_->shown()[0].text.contains("nowszej wersji programu"));
    // The version row still reads as inserted, so the refusal did not rewrite it.
    EXPECT_EQ(tav::db::schemaVersion(conn), future);
}

TEST_F(SchemaStartTest, AUserWithoutCreateRightsIsToldWhatToRunAndAsWhom) {
    const auto owner = emptyDatabase("t_start_rights");
    QTemporaryFile sql;
    ASSERT_TRUE(sql.open());
    // Accounts belong to the server and outlive a dropped database, so one left by an earlier run
    // would make CREATE USER fail.
    sql.write("DROP USER IF EXISTS 'tav_czyta'@'localhost';\n"
              "CREATE USER 'tav_czyta'@'localhost' IDENTIFIED BY 'czyta';\n"
              "GRANT SELECT ON `t_start_rights`.* TO 'tav_czyta'@'localhost';\n");
    // The loader opens the file by name, so text still in the write buffer would be missed.
    sql.flush();
    tav::test::loadSqlFile(owner.database, sql.fileName().toStdString());
    auto reader = owner;
    reader.user = "tav_czyta";
    reader.password = "czyta";
    Connection conn;
    conn.open(reader);
    // With Yes given, the refusal has to come from the missing rights and not from the default No.
    shown_->setNextAnswer(Answer::Yes);
    EXPECT_FALSE(tav::app::prepareSchema(nullptr, conn));
    const auto& last = shown_->shown().back();
    // The expected statement carries the database and the account of this very connection, ready
    // to be pasted.
    EXPECT_TRUE(last.text.contains("GRANT ALL PRIVILEGES ON `t_start_rights`.* TO "
                                   "'tav_czyta'@'localhost';"))
        << last.text.toStdString();
    EXPECT_TRUE(last.text.contains("Administrator serwera")) << last.text.toStdString();
    EXPECT_FALSE(last.details.isEmpty());
}

} // namespace
