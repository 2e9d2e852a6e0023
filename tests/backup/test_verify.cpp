// Verifying a dump by restoring it next to the live database.
#include "backuptest.h"
#include "sqldump.h"
#include "verify.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using tav::backup::VerifyResult;
using tav::db::Connection;
using namespace tav::test;

namespace {

class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        conn.open(freshDatabase("t_verify"));
        conn.executeDirect("INSERT INTO tav_jm VALUES (99, 'próba', 'O''Neil \\\\ \\n')");
        conn.executeDirect("CREATE TABLE t_float (id INT PRIMARY KEY, f FLOAT, d DOUBLE)");
        conn.executeDirect("INSERT INTO t_float VALUES (1, 0.1, 1e-300), (2, NULL, -2.5)");
        conn.executeDirect("CREATE VIEW v_jm AS SELECT id, nazwa FROM tav_jm WHERE id > 1");
        conn.executeDirect("CREATE PROCEDURE p_count() BEGIN SELECT COUNT(*) FROM tav_jm; END");
        conn.executeDirect("CREATE FUNCTION f_two() RETURNS INT DETERMINISTIC RETURN 2");
        conn.executeDirect("CREATE TRIGGER t_jm BEFORE INSERT ON tav_jm FOR EACH ROW "
                           "SET NEW.nazwa_pelna = CONCAT(NEW.nazwa_pelna, '')");
        conn.executeDirect("CREATE EVENT e_daily ON SCHEDULE EVERY 1 DAY "
                           "STARTS '2030-01-01 00:00:00' DISABLE DO DELETE FROM t_float WHERE id < 0");
        dump = dir.filePath("kopia.sql");
        tav::backup::dumpDatabase(conn, dump);
    }

    QStringList scratchDatabases() {
        const auto rs = conn.executeDirect("SHOW DATABASES LIKE 'tav\\_verify\\_%'");
        QStringList names;
        for (size_t r = 0; r < rs.rowCount(); ++r)
            names << rs.text(r, 0);
        return names;
    }

    QTemporaryDir dir;
    Connection conn;
    QString dump;
};

TEST_F(VerifyTest, FreshDumpIsEqualAndTheScratchDatabaseIsDropped) {
    qint64 lastRead = -1, total = -1;
    const VerifyResult r = tav::backup::verifyDump(conn, dump, [&](qint64 read, qint64 all) {
        lastRead = read;
        total = all;
    });
    EXPECT_EQ(r.status, VerifyResult::Equal) << r.message().toStdString();
    // Every table, however many the schema's upgrades have added.
    EXPECT_EQ(r.tablesCompared,
              conn.query("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                   "AND TABLE_TYPE = 'BASE TABLE'").integer(0, 0));
    EXPECT_EQ(r.objectsCompared, 5);
    EXPECT_TRUE(r.message().startsWith("Kopia jest zgodna z bazą danych t_verify: " + dump + "\n"))
        << r.message().toStdString();
    EXPECT_EQ(total, QFileInfo(dump).size());
    EXPECT_EQ(lastRead, total);
    EXPECT_TRUE(scratchDatabases().isEmpty()) << scratchDatabases().join(' ').toStdString();
}

TEST_F(VerifyTest, NamesEveryDifference) {
    conn.executeDirect("UPDATE tav_jm SET nazwa = 'zmian' WHERE id = 99");
    conn.executeDirect("CREATE OR REPLACE VIEW v_jm AS SELECT id FROM tav_jm");
    conn.executeDirect("DROP PROCEDURE p_count");
    conn.executeDirect("CREATE TABLE t_new (id INT)");
    conn.executeDirect("ALTER TABLE t_float MODIFY d DOUBLE NOT NULL DEFAULT 0");
    const VerifyResult r = tav::backup::verifyDump(conn, dump);
    EXPECT_EQ(r.status, VerifyResult::Different);
    EXPECT_EQ(r.differences, QStringList({"procedura `p_count`: jest w kopii, nie ma w bazie danych",
                                          "tabela `t_float`: inna definicja",
                                          "tabela `t_new`: brak w kopii",
                                          "tabela `tav_jm`: inne dane",
                                          "widok `v_jm`: inna definicja"}));
    EXPECT_TRUE(r.message().startsWith("Kopia różni się od bazy danych t_verify: " + dump + "\n"));
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

TEST_F(VerifyTest, CopyThatDoesNotRestoreIsReportedAndDropped) {
    QString text = readText(dump);
    text.replace("INSERT INTO `tav_jm`", "INSERT INTO `brak_tabeli`");
    writeText(dump, text.toUtf8());
    const VerifyResult r = tav::backup::verifyDump(conn, dump);
    EXPECT_EQ(r.status, VerifyResult::NotRestored);
    EXPECT_TRUE(r.message().startsWith("Kopii nie da się odtworzyć: " + dump + "\nBłąd w zapytaniu nr "))
        << r.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

// The server's own tool's file of one database restores to the same database.
TEST_F(VerifyTest, MariadbDumpFileOfTheDatabaseIsEqual) {
    const ProcessResult tool = runClient("mariadb-dump", "t_verify", {"--routines", "--events"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    const QString file = dir.filePath("mariadb-dump.sql");
    writeText(file, tool.out);
    const VerifyResult r = tav::backup::verifyDump(conn, file);
    EXPECT_EQ(r.status, VerifyResult::Equal) << r.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

TEST_F(VerifyTest, RefusesFilesThatCouldReachOtherDatabases) {
    struct Case {
        const char* sql;
        const char* reason; // empty: the file may be restored
    };
    const Case cases[] = {
        {"USE `t_verify`;\n", "w wierszu 1 zmienia bazę danych poleceniem USE"},
        {"SET @a = 1; use other;\n", "w wierszu 1 zmienia bazę danych poleceniem USE"},
        {"-- kopia\n/*!40000 USE x */;\n", "w wierszu 2 zmienia bazę danych poleceniem USE"},
        {"CREATE DATABASE /*!32312 IF NOT EXISTS*/ `x`;\n",
         "w wierszu 1 tworzy, usuwa lub zmienia bazę danych (CREATE DATABASE)"},
        {"CREATE OR REPLACE SCHEMA x;\n",
         "w wierszu 1 tworzy, usuwa lub zmienia bazę danych (CREATE SCHEMA)"},
        {"INSERT INTO `t_verify`.`tav_jm` VALUES (1);\n",
         "w wierszu 1 odwołuje się wprost do bazy danych t_verify"},
        {"DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nUSE x$$\n",
         "w wierszu 3 zmienia bazę danych poleceniem USE"},
        // Text and comments are no statements.
        {"INSERT INTO t VALUES ('a\n; USE x; t_verify.x', \"USE\");\n", ""},
        {"/* USE x;\nDROP DATABASE t_verify; */ SELECT 1;\n-- USE x\n# USE x\n", ""},
        {"INSERT INTO `a``USE` VALUES ('it''s; USE x', 'c:\\\\'); SELECT `t_verify`;\n", ""},
        {"CREATE TABLE `database` (id INT); DROP TABLE IF EXISTS schemat;\n", ""},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath("plik.sql");
        writeText(file, c.sql);
        EXPECT_EQ(tav::backup::reasonNotToRestore(file, "t_verify"), QString::fromUtf8(c.reason))
            << c.sql;
    }

    // A real multi-database file of the server's own tool: refused before anything runs.
    const ProcessResult tool = runClient("mariadb-dump", "t_verify", {"--databases"});
    ASSERT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    const QString file = dir.filePath("mariadb-dump.sql");
    writeText(file, tool.out);
    const VerifyResult r = tav::backup::verifyDump(conn, file);
    EXPECT_EQ(r.status, VerifyResult::Refused);
    EXPECT_TRUE(r.message().contains("(CREATE DATABASE)")) << r.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

} // namespace
