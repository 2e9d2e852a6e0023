// The import's statement assembly, its stop at the first failure and what it
// reports, also when INSERTs travel to the server in batches.
#include "backuptest.h"
#include "sqlimport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using tav::db::Connection;
using namespace tav::backup;
using namespace tav::test;

namespace {

class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        conn_ = std::make_unique<Connection>();
        conn_->open(emptyDatabase("t_backup_import"));
    }
    static void TearDownTestSuite() { conn_.reset(); }

    void SetUp() override {
        conn_->executeDirect("DROP TABLE IF EXISTS t, u, v, m, slad; DROP PROCEDURE IF EXISTS p");
        conn_->executeDirect("CREATE TABLE t (a INT PRIMARY KEY, s VARCHAR(100))");
    }

    ImportResult run(const QByteArray& content, const QString& name = "kopia.sql") {
        file = dir.filePath(name);
        writeText(file, content);
        return importDump(*conn_, file);
    }

    QStringList column(const char* sql) {
        QStringList values;
        const auto rs = conn_->query(sql);
        for (size_t r = 0; r < rs.rowCount(); ++r)
            values << (rs.isNull(r, 0) ? QString("NULL") : rs.text(r, 0));
        return values;
    }

    long long rows(const char* table) {
        return conn_->query(std::string("SELECT COUNT(*) FROM ") + table).integer(0, 0);
    }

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
    EXPECT_EQ(r.queryCount, 2);
    const QString error = "Table 't_backup_import.brak' doesn't exist";
    EXPECT_EQ(r.serverError, error);
    EXPECT_EQ(r.message(), "Błąd w zapytaniu nr 3:\nINSERT INTO brak VALUES (3)\n" + error +
                               "\nSzczegóły zapisano do: " + logFile());
    EXPECT_EQ(readText(logFile()), "✗ BŁĄD: " + error + "\nINSERT INTO brak VALUES (3)\n---\n");
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"1", "2"}));
}

TEST_F(ImportTest, FailureDeepInsideABatchKeepsEverythingBefore) {
    QByteArray dump = "CREATE TABLE u (a INT PRIMARY KEY);\n";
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
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM u").integer(0, 0), 1700);
}

// Rows of several statements may share one INSERT only where a failing INSERT
// leaves nothing behind; elsewhere a failure must not store a row twice or
// lose one, whatever engine or trigger the table has.
TEST_F(ImportTest, FailureKeepsExactlyTheRowsBeforeItOnAnyTable) {
    struct Case {
        const char* name;
        const char* create;
    };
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
        conn_->executeDirect("DROP TABLE IF EXISTS v, slad");
        QByteArray dump = QByteArray(c.create).replace(";", ";\n") + ";\n";
        for (int i = 1; i <= 300; ++i) {
            if (i % 50 == 0) { // other forms of INSERT between the plain ones
                dump += "INSERT INTO v (a, s) VALUES (" + QByteArray::number(i) + ", 'kolumny');\n";
            } else {
                dump += "INSERT INTO `v` VALUES (" + QByteArray::number(i == 240 ? 7 : i) +
                        ", 'wiersz; (" + QByteArray::number(i) + ")'), (" +
                        QByteArray::number(1000 + i) + ", NULL);\n";
            }
        }
        const int created = QByteArray(c.create).count(';') + 1;
        const ImportResult r = run(dump);
        ASSERT_EQ(r.status, ImportResult::Failed) << c.name;
        EXPECT_EQ(r.queryCount, created + 239) << c.name;
        EXPECT_EQ(r.failedStatement, "INSERT INTO `v` VALUES (7, 'wiersz; (240)'), (1240, NULL)")
            << c.name;
        EXPECT_EQ(r.serverError, "Duplicate entry '7' for key 'PRIMARY'") << c.name;
        // 239 statements before it: 235 of two rows, 4 of one.
        EXPECT_EQ(rows("v"), 235 * 2 + 4) << c.name;
        EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM v WHERE a > 1239").integer(0, 0), 0) << c.name;
        if (QByteArray(c.create).contains("slad")) {
            EXPECT_EQ(rows("slad"), 235 * 2 + 4) << c.name;
        }
    }
}

TEST_F(ImportTest, SyntaxErrorInsideABatchQuotesOnlyItsStatement) {
    const QByteArray bad = "INSERT INTO t VALUES (3, 'c'), (4";
    Connection probe;
    probe.open(privateServer("t_backup_import"));
    std::string alone;
    try {
        probe.executeDirect(bad.toStdString());
    } catch (const tav::db::DbError& e) {
        alone = e.what();
    }
    ASSERT_FALSE(alone.empty());

    const ImportResult r = run("INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b');\n" +
                               bad + ";\nINSERT INTO t VALUES (5, 'e');\n");
    ASSERT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(r.queryCount, 2);
    EXPECT_EQ(r.serverError.toStdString(), alone);
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"1", "2"}));
}

TEST_F(ImportTest, AssemblesStatementsFromLines) {
    const ImportResult r = run("\xEF\xBB\xBF-- Dump wygenerowany: 5-3-25 14:07:09\n"
                               "SET FOREIGN_KEY_CHECKS=0;\r\n"
                               "/*!40101 SET NAMES utf8mb4 */;\n"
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
    EXPECT_EQ(r.queryCount, 8);
    EXPECT_EQ(column("SELECT s FROM t ORDER BY a"),
              QStringList({"trzy linie — żółw", "godz. 10:30 :IdDok; -- nie komentarz", "a", "b",
                           "z procedury"}));
    EXPECT_EQ(conn_
                  ->query("SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES "
                          "WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'p'")
                  .text(0, 0),
              "BEGIN\n  INSERT INTO t VALUES (5, 'z procedury');\nEND");
    conn_->executeDirect("SET FOREIGN_KEY_CHECKS=1");
}

TEST_F(ImportTest, EmptyFileReportsNothingExecuted) {
    const ImportResult r = run("");
    EXPECT_EQ(r.status, ImportResult::Done);
    EXPECT_EQ(r.message(), "Import zakończony. Wykonano 0 zapytań.\nSzczegóły: " + logFile());
    EXPECT_TRUE(QFileInfo(logFile()).isFile());
    EXPECT_EQ(QFileInfo(logFile()).size(), 0);
}

TEST_F(ImportTest, LastStatementWithoutDelimiterIsNotExecuted) {
    const ImportResult r = run("INSERT INTO t VALUES (1, 'a');\nINSERT INTO t VALUES (2, 'b')");
    EXPECT_EQ(r.status, ImportResult::Done);
    EXPECT_EQ(r.queryCount, 1);
    EXPECT_EQ(rows("t"), 1);
}

TEST_F(ImportTest, NextRunEmptiesTheLog) {
    EXPECT_EQ(run("INSERT INTO brak VALUES (1);\n").status, ImportResult::Failed);
    EXPECT_FALSE(readText(logFile()).isEmpty());
    EXPECT_EQ(run("INSERT INTO t VALUES (1, 'a');\n").status, ImportResult::Done);
    EXPECT_TRUE(readText(logFile()).isEmpty());
}

TEST_F(ImportTest, MissingFile) {
    const ImportResult r = importDump(*conn_, dir.filePath("brak.sql"));
    EXPECT_EQ(r.status, ImportResult::MissingFile);
    EXPECT_EQ(r.message(), "Plik nie istnieje: " + dir.filePath("brak.sql"));
    EXPECT_FALSE(QFileInfo(dir.filePath("brak.import_log.txt")).exists());
}

TEST_F(ImportTest, UnwritableLogStopsBeforeAnyStatement) {
    // A folder in the log's place cannot be opened for writing, not even by root.
    QDir().mkpath(logFile());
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
    EXPECT_EQ(r.queryCount, 9);
    EXPECT_EQ(column("SELECT a FROM t ORDER BY a"), QStringList({"4", "5"}));
}

TEST_F(ImportTest, BackslashesFollowTheSessionMode) {
    const ImportResult r =
        run("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
            "INSERT INTO t VALUES (1, 'C:\\');\nINSERT INTO t VALUES (2, 'x');\n"
            "SET SESSION sql_mode = DEFAULT;\n"
            "INSERT INTO t VALUES (3, 'a\\'b');\nINSERT INTO t VALUES (4, 'y');\n");
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    EXPECT_EQ(column("SELECT s FROM t ORDER BY a"), QStringList({"C:\\", "x", "a'b", "y"}));
}

} // namespace
