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

// Every test gets a new t_verify with a table of its own and one view, procedure, function,
// trigger and event, and a dump of that state. A test then changes either the database or the file
// and checks what verifyDump says about the two.
class VerifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running, so no test works with a
        // folder that does not exist.
        ASSERT_TRUE(dir.isValid());
        conn.open(freshDatabase("t_verify"));
        // After C++ and SQL unescaping the stored text is O'Neil, one backslash and a line feed,
        // so the dump has to escape all three to restore equal.
        conn.executeDirect("INSERT INTO tav_jm VALUES (99, 'próba', 'O''Neil \\\\ \\n')");
        conn.executeDirect("CREATE TABLE t_float (id INT PRIMARY KEY, f FLOAT, d DOUBLE)");
        conn.executeDirect("INSERT INTO t_float VALUES (1, 0.1, 1e-300), (2, NULL, -2.5)");
        conn.executeDirect("CREATE VIEW v_jm AS SELECT id, nazwa FROM tav_jm WHERE id > 1");
        conn.executeDirect("CREATE PROCEDURE p_count() BEGIN SELECT COUNT(*) FROM tav_jm; END");
        conn.executeDirect("CREATE FUNCTION f_two() RETURNS INT DETERMINISTIC RETURN 2");
        // Appending an empty string leaves the value as it is, so the rows are the same whether or
        // not the trigger fires while they are restored.
        conn.executeDirect("CREATE TRIGGER t_jm BEFORE INSERT ON tav_jm FOR EACH ROW "
                           "SET NEW.nazwa_pelna = CONCAT(NEW.nazwa_pelna, '')");
        // Disabled, starting in 2030 and matching no row of t_float, the event cannot change data
        // while a test compares it.
        conn.executeDirect(
            "CREATE EVENT e_daily ON SCHEDULE EVERY 1 DAY "
            "STARTS '2030-01-01 00:00:00' DISABLE DO DELETE FROM t_float WHERE id < 0");
        // The dump comes last: whatever a test runs on conn afterwards is missing from the file
        // and counts as a difference.
        dump = dir.filePath("kopia.sql");
        tav::backup::dumpDatabase(conn, dump);
    }

    // An underscore is a wildcard in LIKE, so it is escaped to match only names that really start
    // with tav_verify_. An empty list means that the check left no scratch database behind.
    QStringList scratchDatabases() {
        const auto rs = conn.executeDirect("SHOW DATABASES LIKE 'tav\\_verify\\_%'");
        QStringList names;
        for (size_t r = 0; r < rs.rowCount(); ++r)
            names << rs.text(r, 0);
        return names;
    }

    // Declared first and so destroyed last; its folder is removed then, with the dump and all
    // other files the test wrote there.
    QTemporaryDir dir;
    Connection conn;
    QString dump;
};

TEST_F(VerifyTest, FreshDumpIsEqualAndTheScratchDatabaseIsDropped) {
    // -1 can be no file size, so the check of total below fails if the callback was never called.
    qint64 lastRead = -1, total = -1;
    const VerifyResult r = tav::backup::verifyDump(conn, dump, [&](qint64 read, qint64 all) {
        lastRead = read;
        total = all;
    });
    EXPECT_EQ(r.status, VerifyResult::Equal) << r.message().toStdString();
    // Every base table of the schema, and the test's own t_float.
    EXPECT_EQ(r.tablesCompared,
              int(conn.executeDirect("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                     "TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'")
                      .integer(0, 0)));
    // The five are v_jm, p_count, f_two, t_jm and e_daily; tables are counted apart.
    EXPECT_EQ(r.objectsCompared, 5);
    EXPECT_TRUE(r.message().startsWith("Kopia jest zgodna z bazą danych t_verify: " + dump + "\n"))
        << r.message().toStdString();
    EXPECT_EQ(total, QFileInfo(dump).size());
    EXPECT_EQ(lastRead, total);
    EXPECT_TRUE(scratchDatabases().isEmpty()) << scratchDatabases().join(' ').toStdString();
}

TEST_F(VerifyTest, NamesEveryDifference) {
    // One change for each kind of difference: changed rows, a changed view, an object only in the
    // copy, a table only in the database and a changed table definition. No row of t_float has a
    // NULL in d, so the last ALTER succeeds and leaves the data alone.
    conn.executeDirect("UPDATE tav_jm SET nazwa = 'zmian' WHERE id = 99");
    conn.executeDirect("CREATE OR REPLACE VIEW v_jm AS SELECT id FROM tav_jm");
    conn.executeDirect("DROP PROCEDURE p_count");
    conn.executeDirect("CREATE TABLE t_new (id INT)");
    conn.executeDirect("ALTER TABLE t_float MODIFY d DOUBLE NOT NULL DEFAULT 0");
    const VerifyResult r = tav::backup::verifyDump(conn, dump);
    EXPECT_EQ(r.status, VerifyResult::Different);
    // The list is compared whole, so an object that did not change must not appear. Its order is
    // that of the texts, not that of the changes above.
    EXPECT_EQ(r.differences,
              QStringList({"procedura `p_count`: jest w kopii, nie ma w bazie danych",
                           "tabela `t_float`: inna definicja", "tabela `t_new`: brak w kopii",
                           "tabela `tav_jm`: inne dane", "widok `v_jm`: inna definicja"}));
    EXPECT_TRUE(r.message().startsWith("Kopia różni się od bazy danych t_verify: " + dump + "\n"));
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

TEST_F(VerifyTest, CopyThatDoesNotRestoreIsReportedAndDropped) {
    QString text = readText(dump);
    // The INSERT now names a table the dump never creates, so the restore breaks off after the
    // scratch database was made, and that database still has to be dropped.
    text.replace("INSERT INTO `tav_jm`", "INSERT INTO `brak_tabeli`");
    writeText(dump, text.toUtf8());
    const VerifyResult r = tav::backup::verifyDump(conn, dump);
    EXPECT_EQ(r.status, VerifyResult::NotRestored);
    EXPECT_TRUE(
        r.message().startsWith("Kopii nie da się odtworzyć: " + dump + "\nBłąd w zapytaniu nr "))
        << r.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

// The server's own tool's file of one database restores to the same database.
TEST_F(VerifyTest, MariadbDumpFileOfTheDatabaseIsEqual) {
    // mariadb-dump writes triggers by default but routines and events only on request; without the
    // two options p_count, f_two and e_daily would be reported as missing from the copy.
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

// Files a text check cannot prove harmless: statements built at run time,
// routine and trigger bodies. Restored under the scratch account, none of
// them reaches the live data, whatever they try.
TEST_F(VerifyTest, NothingInTheFileReachesTheLiveData) {
    // The count shows deleted rows and the maximum an overwritten nazwa. The table is named with
    // its database, so the query reads the live one whatever database is current.
    const char* live = "SELECT CONCAT(COUNT(*), ':', MAX(nazwa)) FROM t_verify.tav_jm";
    // The text is copied into a string because the result set is a temporary that is gone after
    // this statement.
    const std::string before(conn.executeDirect(live).raw(0, 0));
    // The name is split in two so that it appears only when the server joins it: 't_' and
    // 'verify.tav_jm' become t_verify.tav_jm at run time. The trigger file also asks for root as
    // definer, which must not lend it root's rights.
    const char* files[] = {
        "SET @q = CONCAT('DELETE FROM t_', 'verify.tav_jm');\nPREPARE s FROM @q;\nEXECUTE s;\n",
        "EXECUTE IMMEDIATE CONCAT('UPDATE t_', 'verify.tav_jm SET nazwa = ''x''');\n",
        "DELIMITER ;;\nCREATE PROCEDURE zlo() BEGIN\n"
        "  SET @q = CONCAT('DELETE FROM t_', 'verify.tav_jm'); PREPARE s FROM @q; EXECUTE s;\n"
        "END;;\nDELIMITER ;\nCALL zlo();\n",
        "CREATE TABLE a (x INT);\nDELIMITER //\n"
        "CREATE DEFINER=`root`@`localhost` TRIGGER ta AFTER INSERT ON a FOR EACH ROW\n"
        "BEGIN\n  SET @q = 1;\nEND//\nDELIMITER ;\nINSERT INTO a VALUES (1);\n"
        "BEGIN NOT ATOMIC\n  EXECUTE IMMEDIATE 'DROP TABLE t_verify.t_float';\nEND;\n",
        // A DELIMITER line the server would never see, hiding a USE.
        "DELIMITER ;\nUSE/**/`t_verify`;\nDELETE FROM tav_jm;\n",
    };
    for (const char* text : files) {
        SCOPED_TRACE(text);
        const QString file = dir.filePath("obcy.sql");
        writeText(file, text);
        const VerifyResult r = tav::backup::verifyDump(conn, file);
        // Some of these files may be refused, others fail or restore to something different; which
        // one is left open, as long as none passes as equal.
        EXPECT_NE(r.status, VerifyResult::Equal);
        EXPECT_EQ(std::string(conn.executeDirect(live).raw(0, 0)), before);
        // The two rows come from SetUp. Had the DROP TABLE in the fourth file worked, this query
        // would fail.
        EXPECT_EQ(std::string(conn.executeDirect("SELECT COUNT(*) FROM t_float").raw(0, 0)), "2");
        EXPECT_TRUE(scratchDatabases().isEmpty());
        // The scratch account carries the same name prefix as the scratch database and has to be
        // gone as well.
        EXPECT_TRUE(conn.executeDirect("SELECT User FROM mysql.user WHERE User LIKE "
                                       "'tav\\_verify\\_%'")
                        .empty());
    }
}

// An account that may not make the scratch account has only the text check
// to rely on: a file with routines is refused, a file of data still checked.
TEST_F(VerifyTest, WithoutAnAccountOfItsOwnBodiesAreRefused) {
    Connection admin;
    admin.open(privateServer(""));
    // An interrupted run can leave the account behind, and CREATE USER would then fail.
    admin.executeDirect("DROP USER IF EXISTS 't_verify_plain'@'localhost'");
    admin.executeDirect("CREATE USER 't_verify_plain'@'localhost' IDENTIFIED BY 'haslo-proby'");
    // ALL PRIVILEGES does not include GRANT OPTION. The account can create users but not pass
    // rights on to them, so it cannot set up a scratch account.
    admin.executeDirect("GRANT ALL PRIVILEGES ON *.* TO 't_verify_plain'@'localhost'");
    tav::db::ConnectionSettings plain = privateServer("t_verify");
    plain.user = "t_verify_plain";
    plain.password = "haslo-proby";
    Connection limited;
    limited.open(plain);

    // The dump from SetUp holds the bodies of p_count, f_two, t_jm and e_daily, which is what gets
    // it refused here.
    const VerifyResult withRoutines = tav::backup::verifyDump(limited, dump);
    EXPECT_EQ(withRoutines.status, VerifyResult::Refused);
    EXPECT_TRUE(withRoutines.refusal.contains("CREATE USER i GRANT OPTION"))
        << withRoutines.refusal.toStdString();

    // Everything with a body goes, but the view stays, so the second dump is more than plain
    // tables and must still be checked.
    conn.executeDirect("DROP PROCEDURE p_count; DROP FUNCTION f_two; DROP TRIGGER t_jm;"
                       "DROP EVENT e_daily");
    const QString data = dir.filePath("dane.sql");
    tav::backup::dumpDatabase(conn, data);
    const VerifyResult dataOnly = tav::backup::verifyDump(limited, data);
    EXPECT_EQ(dataOnly.status, VerifyResult::Equal) << dataOnly.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
    // Closed first, so that the account has no open session when it is dropped.
    limited.close();
    admin.executeDirect("DROP USER 't_verify_plain'@'localhost'");
}

// Contents compared column by column, every kind: generated columns of both
// kinds, invisible ones, rows that appear twice, NULL against 'NULL'.
TEST_F(VerifyTest, ContentsAreComparedExactlyForEveryColumnKind) {
    // There is no primary key, so that two rows can be fully alike.
    conn.executeDirect(
        "CREATE TABLE t_kinds (id INT, s VARCHAR(20), v VARCHAR(45) AS (CONCAT(s, '!')) VIRTUAL,"
        " w INT AS (LENGTH(s)) STORED, u TEXT INVISIBLE, b BLOB, j JSON, KEY (w))");
    // The columns are named because generated ones take no values and an invisible one is skipped
    // by an INSERT without a list. Row 1 is stored twice, and u of row 2 is the word NULL, not a
    // missing value.
    const char* fill = "INSERT INTO t_kinds (id, s, u, b, j) VALUES (1, 'abc', 'ukryty', x'00ff', "
                       "'{\"a\": 1}'), (1, 'abc', 'ukryty', x'00ff', '{\"a\": 1}'), "
                       "(2, NULL, 'NULL', NULL, NULL)";
    conn.executeDirect(fill);
    const QString file = dir.filePath("rodzaje.sql");
    tav::backup::dumpDatabase(conn, file);
    const VerifyResult same = tav::backup::verifyDump(conn, file);
    EXPECT_EQ(same.status, VerifyResult::Equal) << same.message().toStdString();

    // Each change slips past a simpler comparison: one that prints NULL as text, one that reads
    // SELECT *, which leaves out invisible columns, and one that treats the rows as a set and sees
    // no missing twin.
    const char* changes[] = {
        "UPDATE t_kinds SET u = NULL WHERE id = 2",           // 'NULL' became NULL
        "UPDATE t_kinds SET u = 'inny' WHERE id = 1 LIMIT 1", // only an invisible column
        "DELETE FROM t_kinds WHERE id = 1 LIMIT 1",           // a twin row gone
    };
    for (const char* change : changes) {
        SCOPED_TRACE(change);
        // The table is put back to the dumped contents before each change, so a difference can
        // only come from that change. The dump file stays the same throughout.
        conn.executeDirect("DELETE FROM t_kinds");
        conn.executeDirect(fill);
        conn.executeDirect(change);
        const VerifyResult r = tav::backup::verifyDump(conn, file);
        EXPECT_EQ(r.differences, QStringList({"tabela `t_kinds`: inne dane"}));
    }
}

// A check that was killed leaves its scratch copy behind; the next one drops
// it, but nothing that is not marked as such, nor the copy of a check that
// still runs.
TEST_F(VerifyTest, LeftoversOfEarlierChecksAreDropped) {
    Connection admin;
    admin.open(privateServer(""));
    // Names left by an interrupted run would make the CREATE statements below fail.
    admin.executeDirect("DROP DATABASE IF EXISTS tav_verify_1_1_1; DROP DATABASE IF EXISTS "
                        "tav_verify_2_2_2; DROP DATABASE IF EXISTS tav_verify_cudza");
    // Three cases: tav_verify_1_1_1 is marked by its comment and not locked, so it is a leftover;
    // tav_verify_2_2_2 is marked but locked below; tav_verify_cudza matches the name pattern only
    // and has no mark.
    admin.executeDirect("CREATE DATABASE tav_verify_1_1_1 COMMENT 'tav-verify'");
    admin.executeDirect("CREATE TABLE tav_verify_1_1_1.kopia (x INT)");
    admin.executeDirect("CREATE DATABASE tav_verify_2_2_2 COMMENT 'tav-verify'");
    admin.executeDirect("CREATE DATABASE tav_verify_cudza");
    admin.executeDirect("DROP USER IF EXISTS 'tav_verify_1_1_1'@'localhost'");
    admin.executeDirect("CREATE USER 'tav_verify_1_1_1'@'localhost'");
    // The lock belongs to this connection and ends with it, so running has to stay open until
    // verifyDump returns; otherwise tav_verify_2_2_2 would count as a leftover too.
    Connection running;
    running.open(privateServer(""));
    ASSERT_EQ(
        std::string(running.executeDirect("SELECT GET_LOCK('tav_verify_2_2_2', 0)").raw(0, 0)),
        "1");

    const VerifyResult r = tav::backup::verifyDump(conn, dump);
    EXPECT_EQ(r.status, VerifyResult::Equal) << r.message().toStdString();
    EXPECT_EQ(scratchDatabases(), QStringList({"tav_verify_2_2_2", "tav_verify_cudza"}));
    EXPECT_TRUE(conn.executeDirect("SELECT User FROM mysql.user WHERE User LIKE "
                                   "'tav\\_verify\\_%'")
                    .empty());
    // The two databases that rightly survived are removed by hand, because other tests expect
    // scratchDatabases() to be empty.
    admin.executeDirect("DROP DATABASE tav_verify_2_2_2; DROP DATABASE tav_verify_cudza");
}

TEST_F(VerifyTest, StopDropsTheScratchCopy) {
    std::stop_source stop;
    // The first progress report asks for the stop, so it arrives while the check is under way.
    // Later reports may ask again, since request_stop has no effect after the first time.
    const VerifyResult r = tav::backup::verifyDump(
        conn, dump, [&](qint64, qint64) { stop.request_stop(); }, stop.get_token());
    // A stop has a status of its own, apart from NotRestored, so that an interrupted check does
    // not read as a bad copy; ok() is still false because nothing was proved.
    EXPECT_EQ(r.status, VerifyResult::Stopped);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message().startsWith("Sprawdzanie kopii przerwane: " + dump))
        << r.message().toStdString();
    EXPECT_TRUE(scratchDatabases().isEmpty());
}

} // namespace
