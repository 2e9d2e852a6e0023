// The import's statement assembly, its stop at the first failure and what it
// reports, also when INSERTs travel to the server in batches.
#include "backuptest.h"
#include "dumpformat.h"
#include "sqlimport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

using tav::db::Connection;
using namespace tav::backup;
using namespace tav::test;

namespace {

// One connection serves the whole suite, while each test gets a fresh table t and its own
// temporary folder. Session settings therefore outlive a test: one that changes them on conn_ has
// to put them back itself, or the next test starts under them.
class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        conn_ = std::make_unique<Connection>();
        conn_->open(emptyDatabase("t_backup_import"));
    }
    static void TearDownTestSuite() { conn_.reset(); }

    void SetUp() override {
        // SetUp clears tables by name, not by dropping the database. A test that creates a table
        // under a name not listed here would make a later CREATE TABLE of that name fail. IF
        // EXISTS lets the first test pass through on the still empty database.
        conn_->executeDirect("DROP TABLE IF EXISTS t, u, v, w, m, slad, ai, lg, sq, pk, balast; "
                             "DROP PROCEDURE IF EXISTS p");
        conn_->executeDirect("CREATE TABLE t (a INT PRIMARY KEY, s VARCHAR(100))");
    }

    // Writes the content as a file in the test's folder and imports it over the shared connection.
    // The path stays in `file`, so that a test can build the message it expects from it. logFile()
    // fits the default name only: a test that passes another name has to work out the log's path
    // itself.
    ImportResult run(const QByteArray& content, const QString& name = "kopia.sql") {
        file = dir.filePath(name);
        writeText(file, content);
        return importDump(*conn_, file);
    }

    // Reads the first column as text, with SQL NULL turned into the word NULL so that it can stand
    // in an expected list. Row order is the query's own, so a check of several rows needs an ORDER
    // BY.
    QStringList column(const char* sql) {
        QStringList values;
        const auto rs = conn_->query(sql);
        for (size_t r = 0; r < rs.rowCount(); ++r)
            values << (rs.isNull(r, 0) ? QString("NULL") : rs.text(r, 0));
        return values;
    }

    // Counts over conn_, the session the imports mostly run on, so rows that session has not
    // committed are counted too. A test that must prove a commit has to ask from a second
    // connection.
    long long rows(const char* table) {
        return conn_->query(std::string("SELECT COUNT(*) FROM ") + table).integer(0, 0);
    }

    // The log lies beside the dump, with the .sql ending replaced: kopia.sql gives
    // kopia.import_log.txt.
    QString logFile() const { return dir.filePath("kopia.import_log.txt"); }

    static std::unique_ptr<Connection> conn_;
    QTemporaryDir dir;
    QString file;
};
std::unique_ptr<Connection> ImportTest::conn_;

TEST_F(ImportTest, ThirdStatementFailing) {
    const ImportResult r = run("INSERT INTO t VALUES (1, 'a');\n"
                               "INSERT INTO t VALUES (2, 'b');\n"
                               "INSERT INTO brak VALUES (3);\n"
                               "INSERT INTO t VALUES (4, 'd');\n");
    ASSERT_EQ(r.status, ImportResult::Failed);
    // queryCount holds the statements that succeeded, so with two done the failing one is number 3
    // in the message.
    EXPECT_EQ(r.queryCount, 2);
    const QString error = "Table 't_backup_import.brak' doesn't exist";
    // The server puts the database's name into this text, so it has to match the name given in
    // SetUpTestSuite.
    EXPECT_EQ(r.serverError, error);
    EXPECT_EQ(r.message(), "Błąd w zapytaniu nr 3:\nINSERT INTO brak VALUES (3)\n" + error +
                               "\nSzczegóły zapisano do: " + logFile());
    // The log takes the error first and the statement after it, the reverse of the message. Both
    // quote the statement without its semicolon.
    EXPECT_EQ(readText(logFile()), "✗ BŁĄD: " + error + "\nINSERT INTO brak VALUES (3)\n---\n");
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"1", "2"}));
}

// The import runs on the program's own connection: a dump that stops before
// its last lines must not leave that session set up for the dump.
TEST_F(ImportTest, DumpStoppedPartWayGivesTheSessionBack) {
    // The last two values matter as much as the settings: SET autocommit=0 makes the dump's INSERT
    // open a transaction, which has to be closed before the session is handed back.
    const char* session =
        "SELECT CONCAT_WS(' ', @@time_zone, @@sql_mode, @@foreign_key_checks, "
        "@@unique_checks, @@character_set_client, @@autocommit, @@in_transaction)";
    const QStringList before = column(session);
    const ImportResult r =
        run("SET TIME_ZONE='+05:00';\nSET SQL_MODE='NO_AUTO_VALUE_ON_ZERO';\n"
            "SET FOREIGN_KEY_CHECKS=0;\nSET UNIQUE_CHECKS=0;\nSET NAMES latin1;\n"
            "SET autocommit=0;\nINSERT INTO t VALUES (1, 'a');\n"
            "INSERT INTO brak VALUES (3);\n");
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(column(session), before);
    // Read together with @@in_transaction above: the transaction is over and its row is still
    // here, so it was committed and not rolled back.
    EXPECT_EQ(column("SELECT a FROM t"), QStringList({"1"})) << "the rows before stay";
}

TEST_F(ImportTest, FailureDeepInsideABatchKeepsEverythingBefore) {
    QByteArray dump = "CREATE TABLE u (a INT PRIMARY KEY);\n";
    // INSERT number 1700 repeats key 5. The CREATE TABLE is statement 1, so this INSERT is
    // statement 1701 of the file, and 1 + 1699 statements succeed before it.
    for (int i = 1; i <= 2500; ++i)
        dump += "INSERT INTO u VALUES (" + QByteArray::number(i == 1700 ? 5 : i) + ");\n";
    const ImportResult r = run(dump);
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(r.queryCount, 1 + 1699);
    EXPECT_TRUE(r.message().startsWith("Błąd w zapytaniu nr 1701:\nINSERT INTO u VALUES (5)\n"
                                       "Duplicate entry '5' for key 'PRIMARY'\n"))
        << r.message().toStdString();
    EXPECT_EQ(rows("u"), 1699);
    EXPECT_EQ(conn_->query("SELECT MAX(a) FROM u").integer(0, 0), 1699);
    // The session is back in auto-commit mode: another session sees new rows at once.
    EXPECT_EQ(conn_->query("SELECT @@autocommit").integer(0, 0), 1);
    conn_->executeDirect("INSERT INTO u VALUES (9999)");
    Connection other;
    other.open(privateServer("t_backup_import"));
    // 1699 imported rows and the one just added. A second session sees them only if both the
    // import's rows and the new row are committed.
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM u").integer(0, 0), 1700);
}

// Rows of several statements may share one INSERT only where a failing INSERT
// leaves nothing behind; elsewhere a failure must not store a row twice or
// lose one, whatever engine or trigger the table has.
TEST_F(ImportTest, FailureKeepsExactlyTheRowsBeforeItOnAnyTable) {
    // `create` may hold several statements separated by semicolons; the loop below puts each on
    // its own line and counts them.
    struct Case {
        const char* name;
        const char* create;
    };
    // MyISAM and Aria cannot roll back, so an INSERT of several rows that hits a duplicate keeps
    // the rows it wrote before it. In the last case the InnoDB rows do roll back, but what the
    // trigger wrote to the MyISAM table stays.
    const Case cases[] = {
        {"InnoDB", "CREATE TABLE v (a INT PRIMARY KEY, s VARCHAR(20)) ENGINE=InnoDB"},
        {"MyISAM", "CREATE TABLE v (a INT PRIMARY KEY, s VARCHAR(20)) ENGINE=MyISAM"},
        {"Aria", "CREATE TABLE v (a INT PRIMARY KEY, s VARCHAR(20)) ENGINE=Aria"},
        {"InnoDB with a trigger writing to MyISAM",
         "CREATE TABLE slad (a INT) ENGINE=MyISAM;"
         "CREATE TABLE v (a INT PRIMARY KEY, s VARCHAR(20)) ENGINE=InnoDB;"
         "CREATE TRIGGER v_slad AFTER INSERT ON v FOR EACH ROW INSERT INTO slad VALUES (NEW.a)"},
    };
    for (const Case& c : cases) {
        // Each case creates v anew, and SetUp runs once for the whole test, not once per case.
        conn_->executeDirect("DROP TABLE IF EXISTS v, slad");
        QByteArray dump = QByteArray(c.create).replace(";", ";\n") + ";\n";
        for (int i = 1; i <= 300; ++i) {
            if (i % 50 == 0) { // other forms of INSERT between the plain ones
                dump += "INSERT INTO v (a, s) VALUES (" + QByteArray::number(i) + ", 'kolumny');\n";
            } else {
                // Statement 240 carries key 7 again and 1240 as its second row. The duplicate
                // comes first, so even MyISAM stores neither row when the statement runs alone.
                // The semicolon and bracket inside the text would mislead a reader that looks for
                // the end of a row or statement without minding quotes.
                dump += "INSERT INTO `v` VALUES (" + QByteArray::number(i == 240 ? 7 : i) +
                        ", 'wiersz; (" + QByteArray::number(i) + ")'), (" +
                        QByteArray::number(1000 + i) + ", NULL);\n";
            }
        }
        // One statement more than there are semicolons, as the last one has none in `create`: 1
        // for the plain tables, 3 for the case with the trigger.
        const int created = QByteArray(c.create).count(';') + 1;
        const ImportResult r = run(dump);
        ASSERT_EQ(r.status, ImportResult::Failed) << c.name;
        EXPECT_EQ(r.queryCount, created + 239) << c.name;
        EXPECT_EQ(r.failedStatement, "INSERT INTO `v` VALUES (7, 'wiersz; (240)'), (1240, NULL)")
            << c.name;
        EXPECT_EQ(r.serverError, "Duplicate entry '7' for key 'PRIMARY'") << c.name;
        // 239 statements before it: 235 of two rows, 4 of one.
        EXPECT_EQ(rows("v"), 235 * 2 + 4) << c.name;
        // Keys from 1240 up belong to the failing statement and to those after it. With the total
        // above also right, no row was lost and none came from further on.
        EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM v WHERE a > 1239").integer(0, 0), 0) << c.name;
        if (QByteArray(c.create).contains("slad")) {
            // The trigger writes one row for each row inserted into v and MyISAM keeps it whatever
            // happens to v, so rows tried in a batch and then inserted again would show here as a
            // surplus.
            EXPECT_EQ(rows("slad"), 235 * 2 + 4) << c.name;
        }
    }
}

TEST_F(ImportTest, SyntaxErrorInsideABatchQuotesOnlyItsStatement) {
    // The statement breaks off inside its second row. A syntax error quotes the text that follows
    // the fault, so if the server were shown the next statement too, the message would quote that
    // as well.
    const QByteArray bad = "INSERT INTO t VALUES (3, 'c'), (4";
    Connection probe;
    probe.open(privateServer("t_backup_import"));
    std::string alone;
    // The expected text comes from the server itself, given the same statement alone on another
    // session, and so does not depend on the server's wording.
    try {
        probe.executeDirect(bad.toStdString());
    } catch (const tav::db::DbError& e) {
        alone = e.what();
    }
    // Without an error there would be an empty text to compare with, and the check below would say
    // nothing about the message.
    ASSERT_FALSE(alone.empty());

    const ImportResult r = run("INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');\n" +
                               bad + ";\nINSERT INTO t VALUES (5, 'e');\n");
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(r.queryCount, 2);
    EXPECT_EQ(r.serverError.toStdString(), alone);
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"1", "2"}));
}

TEST_F(ImportTest, AssemblesStatementsFromLines) {
    // What has to be cut apart here: a byte order mark, a CRLF line end, version comments that
    // count as statements, a statement over three lines, two statements on one line, and a
    // semicolon and comment marks inside a text. The last INSERT has no semicolon before the
    // closing line, so it is left out without an error.
    const ImportResult r = run("\xEF\xBB\xBF-- Dump wygenerowany: 5-3-25 14:07:09\n"
                               "SET FOREIGN_KEY_CHECKS=0;\r\n"
                               "/*!40101 SET NAMES utf8mb4 */;\n"
                               "/*!999999 SELECT 'for a newer server' */;\n"
                               "   -- Tabela: t\n"
                               "\n"
                               "INSERT INTO t\n"
                               "   VALUES (1,\n"
                               "   'trzy linie — żółw');   \n"
                               "INSERT INTO t VALUES (2, 'godz. 10:30 :IdDok; -- nie komentarz');\n"
                               "INSERT INTO t VALUES (3, 'a'); INSERT INTO t VALUES (4, 'b');\n"
                               "DELIMITER $$\n"
                               "CREATE PROCEDURE p()\n"
                               "BEGIN\n"
                               "  INSERT INTO t VALUES (5, 'z procedury');\n"
                               "END $$\n"
                               "DELIMITER ;\n"
                               "CALL p();\n"
                               "INSERT INTO t VALUES (6, 'bez średnika')\n"
                               "-- Koniec kopii Tavola\n");
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    // Two SETs, one of them in a version comment, the comment for a newer server, four INSERTs,
    // CREATE PROCEDURE and CALL. DELIMITER lines are instructions to the reader of the file and
    // are not counted, nor is the unfinished INSERT.
    EXPECT_EQ(r.queryCount, 9);
    EXPECT_EQ(column("SELECT s FROM t ORDER BY a"),
              QStringList({"trzy linie — żółw", "godz. 10:30 :IdDok; -- nie komentarz", "a", "b",
                           "z procedury"}));
    EXPECT_EQ(conn_
                  ->query("SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                          "WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'p'")
                  .text(0, 0),
              "BEGIN\n  INSERT INTO t VALUES (5, 'z procedury');\nEND");
    // The dump switched foreign key checks off; the tests after this one share the session and
    // need them on.
    conn_->executeDirect("SET FOREIGN_KEY_CHECKS=1");
}

TEST_F(ImportTest, EmptyFileReportsNothingExecuted) {
    // An empty file has no header of ours, so no closing line is asked for: the import is done
    // after 0 statements, and the log exists but is empty.
    const ImportResult r = run("");
    EXPECT_EQ(r.status, ImportResult::Done);
    EXPECT_EQ(r.message(), "Import zakończony. Wykonano 0 zapytań.\nSzczegóły: " + logFile());
    EXPECT_TRUE(QFileInfo(logFile()).isFile());
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
}

TEST_F(ImportTest, LastStatementWithoutDelimiterIsNotExecuted) {
    // Text left over after the last delimiter is neither run nor reported, and the status is still
    // Done. Only a file that begins with our header is refused for a missing end.
    const ImportResult r = run("INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b')");
    EXPECT_EQ(r.status, ImportResult::Done);
    EXPECT_EQ(r.queryCount, 1);
    EXPECT_EQ(rows("t"), 1);
}

TEST_F(ImportTest, NextRunEmptiesTheLog) {
    EXPECT_EQ(run("INSERT INTO brak VALUES (1);\n").status, ImportResult::Failed);
    EXPECT_FALSE(readText(logFile()).isEmpty());
    // Same path, so same log. A successful run writes nothing into it, which leaves the emptying
    // at the start of the run as the only thing that can remove the earlier error.
    EXPECT_EQ(run("INSERT INTO t VALUES (1, 'a');\n").status, ImportResult::Done);
    EXPECT_TRUE(readText(logFile()).isEmpty());
}

TEST_F(ImportTest, MissingFile) {
    // Calls importDump directly, because run() would create the file first. A missing dump is
    // answered with a status, and no log is made for it.
    const ImportResult r = importDump(*conn_, dir.filePath("brak.sql"));
    EXPECT_EQ(r.status, ImportResult::MissingFile);
    EXPECT_EQ(r.message(), "Plik nie istnieje: " + dir.filePath("brak.sql"));
    EXPECT_FALSE(QFileInfo(dir.filePath("brak.import_log.txt")).exists());
}

TEST_F(ImportTest, UnwritableLogStopsBeforeAnyStatement) {
    // A folder in the log's place cannot be opened for writing, not even by root.
    QDir().mkpath(logFile());
    // A log that cannot be opened throws instead of giving a result. The row count below shows
    // that this happens before the first statement reaches the server.
    EXPECT_THROW(run("INSERT INTO t VALUES (1, 'a');\n"), std::runtime_error);
    EXPECT_EQ(rows("t"), 0);
}

// A transaction the dump opens itself is left to the dump: rows inserted in it
// are not committed behind its back.
TEST_F(ImportTest, TransactionOfTheDumpIsLeftToIt) {
    const ImportResult r = run("START TRANSACTION;\n"
                               "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');\n"
                               "INSERT INTO t VALUES (3, 'c');\n"
                               "ROLLBACK;\n"
                               "LOCK TABLES t WRITE;\n"
                               "INSERT INTO t VALUES (4, 'd');\nINSERT INTO t VALUES (5, 'e');\n"
                               "UNLOCK TABLES;\n");
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    // START TRANSACTION, three INSERTs, ROLLBACK, LOCK TABLES, two INSERTs and UNLOCK TABLES. Had
    // a batch committed rows 1 to 3 by itself, ROLLBACK would have had nothing to undo and they
    // would appear below.
    EXPECT_EQ(r.queryCount, 9);
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"4", "5"}));
}

// A batch keeps the dump's LOCK TABLES: a table it did not lock stays out of reach.
TEST_F(ImportTest, BatchKeepsTheDumpsTableLocks) {
    conn_->executeDirect("CREATE TABLE u (a INT PRIMARY KEY)");
    const ImportResult r = run("LOCK TABLES t WRITE;\n"
                               "INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');\n"
                               "INSERT INTO u VALUES (1);\nUNLOCK TABLES;\n");
    // The import stopped before the file's own UNLOCK TABLES. This frees any locks still held by
    // the shared session, and it stands before the ASSERT, which leaves the test when it fails.
    conn_->executeDirect("UNLOCK TABLES");
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(r.queryCount, 3);
    EXPECT_EQ(r.serverError, "Table 'u' was not locked with LOCK TABLES");
}

TEST_F(ImportTest, BackslashesFollowTheSessionMode) {
    // The first text in the file is 'C:\'. Under NO_BACKSLASH_ESCAPES the backslash is an ordinary
    // character and the quote after it ends the text; in the default mode \' is a quote inside the
    // text. Finding where a statement ends therefore depends on the mode, which changes in the
    // middle of the file.
    const ImportResult r =
        run("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
            "INSERT INTO t VALUES (1, 'C:\\');\nINSERT INTO t VALUES (2, 'x');\n"
            "SET SESSION sql_mode = DEFAULT;\n"
            "INSERT INTO t VALUES (3, 'a\\'b');\nINSERT INTO t VALUES (4, 'y');\n");
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    EXPECT_EQ(column("SELECT s FROM t ORDER BY a"), QStringList({"C:\\", "x", "a'b", "y"}));
}

// A file of ours is complete only with its closing line; a cut-off one runs nothing.
TEST_F(ImportTest, CutOffDumpOfOursRunsNothing) {
    struct Case {
        const char* name;
        QByteArray content;
        ImportResult::Status status;
        long long rows;
    };
    // The first line marks the file as ours, and that is what makes the closing line compulsory.
    // The last case has another first line and is imported without one.
    const QByteArray head =
        "-- Dump wygenerowany: 5-3-25 14:07:09\nINSERT INTO t VALUES (1, 'a');\n"
        "INSERT INTO t VALUES (2, 'b');\n";
    // The closing line has to be the last thing in the file apart from white space: blank lines
    // after it, or no line end at all, are accepted, while another statement after it makes the
    // file incomplete.
    const Case cases[] = {
        {"cut after a complete line", head, ImportResult::Incomplete, 0},
        {"cut inside a line", head + "INSERT INTO t VALU", ImportResult::Incomplete, 0},
        {"closing line not last", head + "-- Koniec kopii Tavola\nINSERT INTO t VALUES (3, 'c');\n",
         ImportResult::Incomplete, 0},
        {"complete", head + "-- Koniec kopii Tavola", ImportResult::Done, 2},
        {"complete, blank lines after, byte order mark, CRLF",
         "\xEF\xBB\xBF" + QByteArray(head).replace("\n", "\r\n") +
             "-- Koniec kopii Tavola\r\n\r\n  \n",
         ImportResult::Done, 2},
        {"not ours: no closing line needed", "-- MariaDB dump\nINSERT INTO t VALUES (1, 'a');\n",
         ImportResult::Done, 1},
    };
    for (const Case& c : cases) {
        conn_->executeDirect("DELETE FROM t");
        // Left in place, the log of an earlier case would fail the check that an incomplete file
        // makes none.
        QFile::remove(logFile());
        const ImportResult r = run(c.content);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(rows("t"), c.rows) << c.name;
        if (c.status == ImportResult::Incomplete) {
            EXPECT_EQ(r.message(), "Kopia jest niekompletna (urwana przed końcem): " + file +
                                       "\nNie wczytano żadnych danych.")
                << c.name;
            EXPECT_FALSE(QFileInfo::exists(logFile())) << c.name;
        }
    }
}

TEST_F(ImportTest, RoutineBodyStaysWhole) {
    // The comment and the text each contain a line that ends in a semicolon, a line that starts
    // with two dashes and a DELIMITER line. The text even holds $$, the delimiter in force while
    // the body is read. None of them may end the statement, be dropped or change the delimiter.
    const QByteArray body = "BEGIN\n"
                            "  /* Uwaga;\n"
                            "-- to nie jest linia komentarza\n"
                            "DELIMITER ;\n"
                            "  */\n"
                            "  INSERT INTO t VALUES (1, 'pierwsza;\n"
                            "-- druga\n"
                            "DELIMITER $$');\n"
                            "END";
    auto definition = [&] {
        return conn_
            ->query("SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                    "WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'p'")
            .text(0, 0);
    };
    // The body as the server keeps it when given directly.
    conn_->executeDirect("CREATE PROCEDURE p()\n" + body.toStdString());
    const QString direct = definition();
    conn_->executeDirect("DROP PROCEDURE p");

    const ImportResult r = run("DELIMITER $$\nCREATE PROCEDURE p()\n" + body +
                               " $$\nDELIMITER ;\nCALL p();\nINSERT INTO t VALUES (2, 'po');\n");
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    // CREATE PROCEDURE, CALL and the INSERT after them. That INSERT ends with a plain semicolon,
    // so it also shows that the real DELIMITER line after the body took effect.
    EXPECT_EQ(r.queryCount, 3);
    EXPECT_EQ(column("SELECT s FROM t ORDER BY a"),
              QStringList({"pierwsza;\n-- druga\nDELIMITER $$", "po"}));
    EXPECT_EQ(definition(), direct);
    // Makes sure the body used for comparison still has its comment. If the server had dropped it,
    // the two definitions could agree even though the import had lost those lines.
    EXPECT_TRUE(direct.startsWith("BEGIN\n  /* Uwaga;\n-- to nie jest linia komentarza\n"));
}

namespace {

// The definitions of the database's views, routines, triggers and events,
// with its name replaced so that two databases compare.
QStringList definitions(Connection& c, const QString& database) {
    QStringList out;
    auto add = [&](const char* sql) {
        const auto rs = c.query(sql);
        for (size_t r = 0; r < rs.rowCount(); ++r)
            out << QString(rs.text(r, 0) + ": " + rs.text(r, 1)).replace(database, "DB");
    };
    add("SELECT TABLE_NAME, VIEW_DEFINITION FROM information_schema.VIEWS "
        "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1");
    add("SELECT ROUTINE_NAME, CONCAT(ROUTINE_DEFINITION, ' ', SQL_MODE) FROM "
        "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() ORDER BY 1");
    add("SELECT TRIGGER_NAME, CONCAT(ACTION_STATEMENT, ' ', SQL_MODE) FROM "
        "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() ORDER BY 1");
    add("SELECT EVENT_NAME, CONCAT(EVENT_DEFINITION, ' ', INTERVAL_VALUE, STARTS) FROM "
        "information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() ORDER BY 1");
    return out;
}

} // namespace

// A file of the server's own dump tool restores everything, runs an event's
// body as the event only, and keeps TIMESTAMPs whatever the session's zone.
TEST_F(ImportTest, MariadbDumpFileRestoresEverything) {
    Connection source;
    source.open(emptyDatabase("t_backup_import_src"));
    // The awkward parts: a trigger that would fill slad a second time if it existed before the
    // rows were loaded, a function whose || joins texts only under PIPES_AS_CONCAT, texts and
    // comments that look like delimiters, and an event whose body would empty k if its statements
    // ran on their own.
    source.executeDirect(
        "CREATE TABLE k (id INT AUTO_INCREMENT PRIMARY KEY, netto DECIMAL(10,2), "
        "brutto DECIMAL(10,2) AS (netto * 1.23) VIRTUAL, kiedy TIMESTAMP NULL, opis TEXT);"
        "CREATE TABLE slad (n INT);"
        "CREATE TRIGGER k_ai AFTER INSERT ON k FOR EACH ROW BEGIN\n"
        "  -- ślad; każdego wiersza\n  INSERT INTO slad VALUES (NEW.id);\nEND;"
        "INSERT INTO k (netto, kiedy, opis) VALUES (10, '2024-03-31 01:30:00', 'a'), "
        "(20.5, '2024-10-27 02:30:00', 'b\\n-- c\\nDELIMITER ;'), (NULL, NULL, NULL);"
        "SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT');"
        "CREATE FUNCTION f(x VARCHAR(40)) RETURNS VARCHAR(50) DETERMINISTIC RETURN x || '!';"
        "SET SESSION sql_mode = DEFAULT;"
        "CREATE VIEW v AS SELECT id, f(opis) AS wykrzyknik, brutto FROM k;"
        "CREATE PROCEDURE p() BEGIN\n  /* wiele linii;\n-- x\nDELIMITER $$\n  */\n"
        "  SELECT COUNT(*) FROM k;\nEND;"
        "CREATE EVENT e ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DO BEGIN\n"
        "  INSERT INTO slad VALUES (-1);\n  DELETE FROM k;\nEND");
    const ProcessResult dump = runClient(
        "mariadb-dump", "t_backup_import_src",
        {"--routines", "--events", "--triggers", "--result-file=" + dir.filePath("m.sql")});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();

    Connection target;
    target.open(emptyDatabase("t_backup_import_dst"));
    // TIMESTAMPs come back equal only if the file's own time zone line runs.
    target.executeDirect("SET time_zone = '+05:00'");
    const ImportResult r = importDump(target, dir.filePath("m.sql"));
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    EXPECT_EQ(checksums(target), checksums(source));
    EXPECT_EQ(programObjects(target), programObjects(source));
    EXPECT_EQ(definitions(target, "t_backup_import_dst"),
              definitions(source, "t_backup_import_src"));
    // Two values for three rows: the third opis is NULL, so f returns NULL and GROUP_CONCAT skips
    // it. The exclamation marks appear only if f kept the mode it was created in.
    EXPECT_EQ(target.query("SELECT GROUP_CONCAT(wykrzyknik ORDER BY id) FROM v").text(0, 0),
              "a!,b\n-- c\nDELIMITER ;!");
}

// Whatever travels in one batch, the outcome is that of one statement at a time.
TEST_F(ImportTest, BatchesChangeNoOutcome) {
    struct Case {
        const char* name;
        QByteArray dump;
        const char* check;
        QStringList expected;
        long long inserts; // statements the server ran as INSERTs
    };
    // 100 statements of two rows, with keys such as 1 and -1e3, that is -1000, so all 200 are
    // distinct. A character set prefix, a minus sign and an exponent still count as literal values
    // and do not keep the statements apart.
    QByteArray literal = "CREATE TABLE v (a INT PRIMARY KEY, s VARCHAR(20));\n";
    for (int i = 1; i <= 100; ++i)
        literal += "INSERT INTO v VALUES (" + QByteArray::number(i) + ", _utf8mb4'x'), (-" +
                   QByteArray::number(i) + "e3, NULL);\n";
    // LAST_INSERT_ID() gives the first id that the latest INSERT generated: 3 when the three rows
    // go in one by one, but 1 if they shared an INSERT. With quoted ids, '7' and '12' generate
    // nothing and share one; '0' generates 13 and goes alone, which with the INSERT into lg makes
    // 3.
    const Case cases[] = {
        {"rows of literal values share one INSERT", literal, "SELECT COUNT(*) FROM v", {"200"}, 1},
        {"generated ids leave LAST_INSERT_ID() as alone",
         "CREATE TABLE ai (id INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(5));\n"
         "CREATE TABLE lg (v INT);\n"
         "INSERT INTO ai VALUES (NULL, 'a');\nINSERT INTO ai VALUES (0, 'b');\n"
         "INSERT INTO ai VALUES (NULL, 'c');\nINSERT INTO lg VALUES (LAST_INSERT_ID());\n",
         "SELECT v FROM lg",
         {"3"},
         4},
        {"ids quoted as our dumps write them generate nothing and share an INSERT",
         "CREATE TABLE ai (id INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(5));\n"
         "CREATE TABLE lg (v INT);\n"
         "INSERT INTO ai VALUES ('7', 'a');\nINSERT INTO ai VALUES ('12', 'b');\n"
         "INSERT INTO ai VALUES ('0', 'c');\nINSERT INTO lg VALUES (LAST_INSERT_ID());\n",
         "SELECT v FROM lg",
         {"13"},
         3},
        {"a subquery reads the rows before it",
         "CREATE TABLE sq (a INT, n INT);\n"
         "INSERT INTO sq VALUES (1, (SELECT COUNT(*) FROM sq AS x));\n"
         "INSERT INTO sq VALUES (2, (SELECT COUNT(*) FROM sq AS x));\n"
         "INSERT INTO sq VALUES (3, (SELECT COUNT(*) FROM sq AS x));\n",
         "SELECT n FROM sq ORDER BY a",
         {"0", "1", "2"},
         3},
        {"variables and functions are read row by row",
         "CREATE TABLE sq (a INT, n INT);\nSET @k = 0;\n"
         "INSERT INTO sq VALUES (1, @k := @k + 1);\nINSERT INTO sq VALUES (2, @k := @k * 10);\n"
         "INSERT INTO sq VALUES (3, ROW_COUNT());\n",
         "SELECT n FROM sq ORDER BY a",
         {"1", "10", "1"},
         3},
    };
    for (const Case& c : cases) {
        conn_->executeDirect("DROP TABLE IF EXISTS v, ai, lg, sq");
        // Com_insert counts INSERT statements of this session since it began, however many rows
        // each has, so only the difference around the import tells how many were sent. The number
        // is in the second column of SHOW STATUS.
        const long long before =
            conn_->query("SHOW SESSION STATUS LIKE 'Com_insert'").integer(0, 1);
        const ImportResult r = run(c.dump);
        ASSERT_EQ(r.status, ImportResult::Done) << c.name << ": " << r.message().toStdString();
        EXPECT_EQ(column(c.check), c.expected) << c.name;
        EXPECT_EQ(conn_->query("SHOW SESSION STATUS LIKE 'Com_insert'").integer(0, 1) - before,
                  c.inserts)
            << c.name;
    }
}

TEST_F(ImportTest, BatchesStayUnderThePacketLimit) {
    Connection admin;
    admin.open(privateServer(""));
    const long long original = admin.query("SELECT @@global.max_allowed_packet").integer(0, 0);
    // A session takes its packet limit from the global value when it connects. `small` is opened
    // while that is 65536 and keeps it; the global value goes back right after, so sessions opened
    // later are not affected.
    admin.executeDirect("SET GLOBAL max_allowed_packet = 65536");
    Connection small;
    small.open(privateServer("t_backup_import"));
    admin.executeDirect("SET GLOBAL max_allowed_packet = " + std::to_string(original));

    QByteArray dump = "CREATE TABLE pk (a INT PRIMARY KEY, s VARCHAR(200));\n";
    // About 550 KB of INSERTs, more than eight times what one packet may hold, so the rows cannot
    // travel in a single batch.
    for (int i = 1; i <= 3000; ++i)
        dump += "INSERT INTO pk VALUES (" + QByteArray::number(i) + ", '" + QByteArray(150, 'x') +
                "');\n";
    file = dir.filePath("kopia.sql");
    writeText(file, dump);
    const ImportResult r = importDump(small, file);
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().left(300).toStdString();
    EXPECT_EQ(r.queryCount, 3001);
    EXPECT_EQ(rows("pk"), 3000);
}

// A second session holds the row the batch's third statement needs; once the
// import waits for it, that session asks for a row the import holds.
ImportResult importAgainstDeadlock(Connection& conn, const QString& file) {
    // The import starts only after row 100 is taken; otherwise it could insert that row first and
    // no deadlock would arise.
    std::promise<void> locked;
    std::thread other([&] {
        Connection o;
        o.open(privateServer("t_backup_import"));
        // The heavier transaction: the server rolls the import's back.
        o.executeDirect("START TRANSACTION; INSERT INTO balast SELECT seq FROM seq_1_to_2000; "
                        "INSERT INTO u VALUES (100)");
        locked.set_value();
        // The server refreshes that table only when nobody read it for 0.1 s.
        do
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (o.query("SELECT COUNT(*) FROM information_schema.INNODB_TRX "
                       "WHERE trx_state = 'LOCK WAIT'")
                   .integer(0, 0) == 0);
        // This closes the circle: the import holds row 1 of w and waits for row 100 of u, which is
        // held here. The server ends the import's transaction, this INSERT goes through, and the
        // ROLLBACK clears the way for another attempt.
        o.executeDirect("INSERT INTO w VALUES (1)");
        o.executeDirect("ROLLBACK");
    });
    locked.get_future().wait();
    const ImportResult r = importDump(conn, file);
    other.join();
    return r;
}

TEST_F(ImportTest, DeadlockInsideABatchRunsItAgain) {
    conn_->executeDirect("CREATE TABLE w (a INT PRIMARY KEY); CREATE TABLE u (a INT PRIMARY KEY); "
                         "CREATE TABLE balast (a INT)");
    file = dir.filePath("kopia.sql");
    writeText(file, "INSERT INTO w VALUES (1);\nINSERT INTO w VALUES (2);\n"
                    "INSERT INTO u VALUES (100);\nINSERT INTO u VALUES (101);\n");
    const ImportResult r = importAgainstDeadlock(*conn_, file);
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    EXPECT_EQ(r.queryCount, 4);
    // A deadlock rolls back the whole transaction, rows 1 and 2 of w included, although it struck
    // at the third statement. They are here only because the batch was repeated from its start,
    // and queryCount still counts each statement once.
    EXPECT_EQ(column("SELECT a FROM w ORDER BY a"), QStringList({"1", "2"}));
    EXPECT_EQ(column("SELECT a FROM u ORDER BY a"), QStringList({"100", "101"}));
}

// In a transaction of the dump's own the deadlock takes the dump's rows with
// it, as it would one statement at a time: the import stops there.
TEST_F(ImportTest, DeadlockInTheDumpsTransactionStopsTheImport) {
    conn_->executeDirect("CREATE TABLE w (a INT PRIMARY KEY); CREATE TABLE u (a INT PRIMARY KEY); "
                         "CREATE TABLE balast (a INT)");
    file = dir.filePath("kopia.sql");
    writeText(file, "START TRANSACTION;\nINSERT INTO w VALUES (1);\nINSERT INTO w VALUES (2);\n"
                    "INSERT INTO u VALUES (100);\nINSERT INTO u VALUES (101);\nCOMMIT;\n");
    const ImportResult r = importAgainstDeadlock(*conn_, file);
    ASSERT_EQ(r.status, ImportResult::Failed);
    // START TRANSACTION and the two INSERTs into w succeeded and are counted, although the
    // deadlock then took their rows away.
    EXPECT_EQ(r.queryCount, 3);
    EXPECT_EQ(r.failedStatement, "INSERT INTO u VALUES (100)");
    EXPECT_TRUE(r.serverError.startsWith("Deadlock found")) << r.serverError.toStdString();
    EXPECT_EQ(rows("w"), 0);
    EXPECT_EQ(rows("u"), 0);
}

TEST_F(ImportTest, LockWaitTimeoutKeepsTheStatementsBeforeIt) {
    conn_->executeDirect("CREATE TABLE w (a INT PRIMARY KEY); CREATE TABLE u (a INT PRIMARY KEY)");
    Connection other;
    other.open(privateServer("t_backup_import"));
    other.executeDirect("START TRANSACTION; INSERT INTO u VALUES (100)");
    // Unlike a deadlock, a lock wait that runs out undoes only the waiting statement under the
    // server's default settings, so the rows already in w can stay. The short limit keeps the wait
    // to about a second.
    const ImportResult r = run("SET SESSION innodb_lock_wait_timeout = 1;\n"
                               "INSERT INTO w VALUES (1);\nINSERT INTO w VALUES (2);\n"
                               "INSERT INTO u VALUES (100);\nINSERT INTO u VALUES (101);\n");
    other.executeDirect("ROLLBACK");
    // The shared session gets its usual limit back before the ASSERT, which would leave the test
    // on failure.
    conn_->executeDirect("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(r.queryCount, 3);
    EXPECT_EQ(r.failedStatement, "INSERT INTO u VALUES (100)");
    EXPECT_TRUE(r.serverError.startsWith("Lock wait timeout")) << r.serverError.toStdString();
    EXPECT_EQ(column("SELECT a FROM w ORDER BY a"), QStringList({"1", "2"}));
    EXPECT_EQ(rows("u"), 0);
}

TEST_F(ImportTest, ProgressFollowsTheFile) {
    QByteArray dump;
    // Just over 2.5 million bytes: two full MiB and a shorter rest, so the file is read in three
    // pieces.
    for (int i = 1; dump.size() < 2'500'000; ++i)
        dump += "INSERT INTO t VALUES (" + QByteArray::number(i) + ", '" + QByteArray(80, 'p') +
                "');\n";
    file = dir.filePath("kopia.sql");
    writeText(file, dump);
    std::vector<std::pair<qint64, qint64>> calls;
    const ImportResult r = importDump(
        *conn_, file, [&](qint64 done, qint64 total) { calls.emplace_back(done, total); });
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().left(300).toStdString();
    // The pieces end at 1048576, at 2097152 and at the file's size; the call at the end repeats
    // the size.
    const qint64 size = dump.size();
    // One call per MiB read and one at the end.
    EXPECT_EQ(calls, (std::vector<std::pair<qint64, qint64>>{
                         {1 << 20, size}, {2 << 20, size}, {size, size}, {size, size}}));
}

} // namespace

namespace {

// A row a single INSERT is refused for (NULL into NOT NULL outside strict
// mode) is only a warning inside an INSERT of several rows: the import must
// still stop at that statement, as the server's own client does, whether the
// rows arrive in a fresh table or an existing one and whatever the mode.
TEST_F(ImportTest, RowRefusedAloneStopsTheImportInsideABatch) {
    struct Case {
        const char* name;
        bool fresh;
        const char* mode;
    };
    const Case cases[] = {{"fresh table, no mode", true, ""},
                          {"existing table, no mode", false, ""},
                          {"fresh table, strict", true, "STRICT_TRANS_TABLES"},
                          {"existing table, strict", false, "STRICT_TRANS_TABLES"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn_->executeDirect("DROP TABLE IF EXISTS u");
        const char* create = "CREATE TABLE u (a INT PRIMARY KEY, s VARCHAR(10) NOT NULL)";
        // The mode is set by the dump itself, so the import has to cope with it as it finds it.
        // This line is a statement too, which is why the count below starts at 2 with the CREATE
        // TABLE in the file and at 1 without it.
        QByteArray dump = "SET SESSION sql_mode = '" + QByteArray(c.mode) + "';\n";
        if (c.fresh)
            dump += QByteArray(create) + ";\n";
        else
            conn_->executeDirect(create);
        for (int i = 1; i <= 3000; ++i)
            dump += "INSERT INTO u VALUES (" + QByteArray::number(i) + ", " +
                    (i == 2000 ? QByteArray("NULL") : "'w" + QByteArray::number(i) + "'") + ");\n";
        const ImportResult r = run(dump);
        conn_->executeDirect("SET SESSION sql_mode = DEFAULT");
        ASSERT_EQ(r.status, ImportResult::Failed) << r.message().toStdString();
        EXPECT_EQ(r.failedStatement, "INSERT INTO u VALUES (2000, NULL)");
        EXPECT_EQ(r.serverError, "Column 's' cannot be null");
        EXPECT_EQ(r.queryCount, (c.fresh ? 2 : 1) + 1999);
        EXPECT_EQ(rows("u"), 1999);
        // Outside strict mode an INSERT of several rows turns the NULL into an empty text and goes
        // on. Such a row would mean that row 2000 got in with a batch.
        EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM u WHERE s = ''").integer(0, 0), 0);
    }
}

} // namespace

namespace {

// A file of our dump writer: the import defers a big table's indexes only there.
QByteArray ours(const QByteArray& body) {
    return QByteArray(kDumpHeaderPrefix) + "16-12-26 01:00:00\n" + body + kDumpClosingLine + "\n";
}

// Besides the primary key the table has two ordinary indexes, kb and ks, for the import to put
// off. failingRow gets key 1 again and so has to be above 1 to collide; the default 0 matches no
// row, as counting starts at 1.
QByteArray bigTable(const char* name, int rows, int failingRow = 0) {
    QByteArray dump = "CREATE TABLE " + QByteArray(name) +
                      " (a INT PRIMARY KEY, b INT, s VARCHAR(20), KEY kb (b), KEY ks (s, b));\n";
    for (int i = 1; i <= rows; ++i)
        dump += "INSERT INTO " + QByteArray(name) + " VALUES (" +
                QByteArray::number(i == failingRow ? 1 : i) + ", " + QByteArray::number(i % 97) +
                ", 'wiersz " + QByteArray::number(i) + "');\n";
    return dump;
}

// A stop between statements leaves exactly the statements before it, every
// table with the indexes its CREATE TABLE gave it, and says how many ran.
TEST_F(ImportTest, StopLeavesExactlyTheStatementsBeforeIt) {
    conn_->executeDirect("DROP TABLE IF EXISTS u");
    file = dir.filePath("kopia.sql");
    writeText(file, ours(bigTable("u", 60000) + "CREATE TABLE w (a INT);\n"));
    std::stop_source stop;
    int chunks = 0; // a stop after the second chunk of the file, well inside the rows
    // The rows come to nearly 3 MB and the second progress call falls at 2 MiB, roughly 42,000
    // rows in. The test does not rely on the exact place, only on the limits checked below.
    const ImportResult r = importDump(
        *conn_, file, [&](qint64, qint64) { (void)(++chunks == 2 && stop.request_stop()); },
        stop.get_token());
    ASSERT_EQ(r.status, ImportResult::Stopped) << r.message().toStdString();
    EXPECT_GT(r.queryCount, 1000);
    EXPECT_LT(r.queryCount, 60000);
    // CREATE TABLE u is the first statement, so n statements mean n - 1 rows. With the highest key
    // equal to the row count, the keys run from 1 without a gap.
    EXPECT_EQ(rows("u"), r.queryCount - 1);
    EXPECT_EQ(conn_->query("SELECT MAX(a) FROM u").integer(0, 0), r.queryCount - 1);
    // The stop comes while rows are still being loaded, so indexes put off until after them have
    // to be built on this way out too.
    EXPECT_TRUE(conn_->query("SHOW CREATE TABLE u").text(0, 1).contains("KEY `ks` (`s`,`b`)"));
    EXPECT_EQ(conn_
                  ->query("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                          "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'w'")
                  .integer(0, 0),
              0);
    EXPECT_TRUE(r.message().startsWith("Import przerwany. Wykonano " +
                                       QString::number(r.queryCount) + " pierwszych zapytań"))
        << r.message().toStdString();
}

// A row refused deep inside a large fresh table: nothing after it exists,
// the table keeps its indexes and exactly the rows before.
TEST_F(ImportTest, FailureInALargeTableLeavesNothingAfterIt) {
    conn_->executeDirect("DROP TABLE IF EXISTS u, w");
    const ImportResult r = run(ours(bigTable("u", 40000, 30000) + "CREATE TABLE w (a INT);\n" +
                                    "INSERT INTO w VALUES (1);\n"));
    ASSERT_EQ(r.status, ImportResult::Failed);
    // The CREATE TABLE and 29999 rows. Row 30000 repeats key 1, and its b is 30000 % 97 = 27, as
    // the failed statement shows.
    EXPECT_EQ(r.queryCount, 1 + 29999);
    EXPECT_EQ(r.failedStatement, "INSERT INTO u VALUES (1, 27, 'wiersz 30000')");
    EXPECT_EQ(rows("u"), 29999);
    EXPECT_TRUE(conn_->query("SHOW CREATE TABLE u").text(0, 1).contains("KEY `kb` (`b`)"));
    EXPECT_EQ(conn_
                  ->query("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                          "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'w'")
                  .integer(0, 0),
              0);
}

// The indexes of a large table come back after its rows; when they cannot
// (here another session holds the table and the wait runs out), the report
// names the table's CREATE TABLE from the file and says what is left, never
// a statement the file does not hold.
TEST_F(ImportTest, IndexesThatCannotComeBackAreReported) {
    conn_->executeDirect("DROP TABLE IF EXISTS u");
    std::atomic<bool> holding{false};
    std::promise<void> release;
    // Watches the table from a second session and, once kb is missing from its definition, opens a
    // transaction that reads it. That blocks changes to the table's structure but not the INSERTs,
    // so the rows keep coming in and only the rebuilding of the indexes gets stuck.
    std::thread holder([&] {
        Connection other;
        other.open(privateServer("t_backup_import"));
        // Once the rows are coming in without the table's ordinary indexes.
        for (int i = 0; i < 5000 && !holding; ++i) {
            try {
                if (!other.query("SHOW CREATE TABLE u").text(0, 1).contains("KEY `kb`")) {
                    other.executeDirect("START TRANSACTION");
                    // No row has key 0, and none is needed: reading the table inside a transaction
                    // holds its definition until the transaction ends.
                    other.query("SELECT COUNT(*) FROM u WHERE a = 0");
                    holding = true;
                    break;
                }
            } catch (const tav::db::DbError&) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Keeps the transaction open until the import has given up, so that neither the indexes
        // nor the removal of the table can get through.
        release.get_future().wait();
        other.executeDirect("ROLLBACK");
    });
    // lock_wait_timeout limits the wait for a table's definition, not for rows. At one second the
    // import soon gives up on the table that the other session holds.
    const ImportResult r = run(ours("SET SESSION lock_wait_timeout = 1;\n" + bigTable("u", 45000)));
    // Release before join, or the two threads would wait for each other. Both come before the
    // first ASSERT, since leaving the test with the thread still running would end the whole
    // program.
    release.set_value();
    holder.join();
    conn_->executeDirect("SET SESSION lock_wait_timeout = DEFAULT");
    // If the other session never caught the table without kb, nothing stood in the import's way
    // and the checks below would prove nothing.
    ASSERT_TRUE(holding);
    ASSERT_EQ(r.status, ImportResult::Failed) << r.message().toStdString();
    // Only the SET counts. The CREATE TABLE is the statement reported as failed, because the table
    // did not get all its indexes, so neither it nor the rows after it are counted.
    EXPECT_EQ(r.queryCount, 1);
    EXPECT_TRUE(r.failedStatement.startsWith("CREATE TABLE u ("))
        << r.failedStatement.toStdString();
    EXPECT_TRUE(r.serverError.startsWith("Nie udało się odbudować indeksów tabeli u"))
        << r.serverError.toStdString();
    EXPECT_TRUE(r.serverError.contains("tabeli nie udało się też usunąć"))
        << r.serverError.toStdString();
}

} // namespace
