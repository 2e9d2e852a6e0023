// The import's fast paths must leave exactly what running the file's
// statements one at a time leaves: rows sent as LOAD DATA, and indexes built
// after the rows of a big table in our own dumps.
#include "backuptest.h"
#include "dumpformat.h"
#include "sqlimport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using tav::db::Connection;
using namespace tav::backup;
using namespace tav::test;

namespace {

class FastPathTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        conn_ = std::make_unique<Connection>();
        conn_->open(emptyDatabase("t_backup_fast"));
        reference_ = std::make_unique<Connection>();
        reference_->open(emptyDatabase("t_backup_fast_ref"));
    }
    static void TearDownTestSuite() {
        conn_.reset();
        reference_.reset();
    }

    void SetUp() override {
        for (Connection* c : {conn_.get(), reference_.get()})
            c->executeDirect("DROP TABLE IF EXISTS ld, other, big, first, second, third; "
                             "DROP VIEW IF EXISTS widok");
    }

    ImportResult run(const QByteArray& content) {
        file = dir.filePath("kopia.sql");
        writeText(file, content);
        return importDump(*conn_, file);
    }

    // The statements run one at a time, by the server's own client.
    void runReference(const QByteArray& content) {
        const QString plain = dir.filePath("wzorzec.sql");
        writeText(plain, content);
        const ProcessResult r = runClient("mariadb", "t_backup_fast_ref", {}, plain);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }

    static QStringList rows(Connection& c, const char* sql) {
        QStringList out;
        const auto rs = c.executeDirect(sql);
        for (size_t r = 0; r < rs.rowCount(); ++r) {
            QStringList fields;
            for (size_t f = 0; f < rs.columnCount(); ++f)
                fields << (rs.isNull(r, f) ? QString("NULL") : rs.text(r, f));
            out << fields.join(u'|');
        }
        return out;
    }

    // Counted on every session of the private server: the import may use a second one.
    static long long status(const char* name) {
        return conn_->query(std::string("SHOW GLOBAL STATUS LIKE '") + name + "'").integer(0, 1);
    }

    static std::unique_ptr<Connection> conn_;
    static std::unique_ptr<Connection> reference_;
    QTemporaryDir dir;
    QString file;
};
std::unique_ptr<Connection> FastPathTest::conn_;
std::unique_ptr<Connection> FastPathTest::reference_;

const char* const kAllColumns =
    "SELECT id, s, HEX(s), t, d, f, g, dt, ts, HEX(b), e, y FROM ld ORDER BY id";

// Every value form our dumps and hand-made files use, where LOAD DATA could
// read a text or a number differently from VALUES.
TEST_F(FastPathTest, RowsSentAsLoadDataHoldTheSameValues) {
    QByteArray dump =
        "SET TIME_ZONE = '+05:00';\n"
        "CREATE TABLE ld (id INT PRIMARY KEY, s VARCHAR(40), t TEXT, d DECIMAL(10,2), f FLOAT, "
        "g DOUBLE, dt DATE, ts TIMESTAMP NULL, b BLOB, e ENUM('a','b'), y YEAR);\n";
    const char* const texts[] = {"'tab\\there'", "'line\\nnext'", "'back\\\\slash'", "'\\\\N'",
                                 "''",           "NULL",          "'it''s'",         "'it\\'s'",
                                 "'\\%\\_'",     "'żółw'",        "'a\\Zb\\bc\\rd'", "'nul\\0byte'",
                                 "'\\N'",        "'\"q\"'",       "'x\ty'",          "'z\nw'"};
    int id = 0;
    for (const char* text : texts) {
        for (int k = 0; k < 3; ++k) {
            ++id;
            dump += "INSERT INTO ld VALUES ('" + QByteArray::number(id) + "', " + text + ", " +
                    text + ", " +
                    QByteArray(k == 0   ? "0.25"
                               : k == 1 ? "-12345678.9"
                                        : "'7'") +
                    ", " +
                    QByteArray(k == 0   ? "16777216"
                               : k == 1 ? "-1.5e-3"
                                        : ".5") +
                    ", " +
                    QByteArray(k == 0   ? "1e300"
                               : k == 1 ? "+2"
                                        : "NULL") +
                    ", '2024-02-29', '2024-03-31 02:30:00', " + text + ", 'b', '2024');\n";
        }
    }
    const long long loads = status("Com_load");
    const ImportResult r = run(dump);
    ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
    EXPECT_EQ(r.queryCount, 2 + id);
    EXPECT_GT(status("Com_load"), loads) << "the rows did not travel as LOAD DATA";
    runReference(dump);
    EXPECT_EQ(rows(*conn_, kAllColumns), rows(*reference_, kAllColumns));
}

// Values whose LOAD DATA reading differs, warns or fails: the rows come out
// as the INSERTs alone leave them, and a failure stops at its own statement.
TEST_F(FastPathTest, RowsLoadDataWouldReadDifferentlyFallBackToInsert) {
    struct Case {
        const char* name;
        const char* mode;
        const char* create;
        const char* row;     // %1: the row's number
        const char* failing; // the row at failRow, when one fails
        int failRow;
    };
    const Case cases[] = {
        {"a number in a text column", "", "CREATE TABLE ld (id INT PRIMARY KEY, s VARCHAR(20))",
         "(%1, 1e3)", nullptr, 0},
        {"an over-long text, cut with a warning", "",
         "CREATE TABLE ld (id INT PRIMARY KEY, s VARCHAR(3))", "(%1, 'abcdef')", nullptr, 0},
        {"an over-long text in strict mode", "STRICT_ALL_TABLES",
         "CREATE TABLE ld (id INT PRIMARY KEY, s VARCHAR(3))", "(%1, 'abc')", "(%1, 'abcdef')", 30},
        {"a number with more decimals than the column", "",
         "CREATE TABLE ld (id INT PRIMARY KEY, d DECIMAL(5,1))", "(%1, 2.25)", nullptr, 0},
        {"an empty text for a number", "", "CREATE TABLE ld (id INT PRIMARY KEY, n INT)",
         "(%1, '')", nullptr, 0},
        {"too few values", "", "CREATE TABLE ld (id INT PRIMARY KEY, n INT, m INT)", "(%1, 5, 6)",
         "(%1, 5)", 20},
        {"a duplicate key", "", "CREATE TABLE ld (id INT PRIMARY KEY, n INT)", "(%1, 1)", "(3, 1)",
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const QByteArray head = QByteArray("SET SQL_MODE = '") + c.mode + "';\n" + c.create + ";\n";
        QByteArrayList inserts;
        for (int i = 1; i <= 60; ++i)
            inserts << "INSERT INTO ld VALUES " + QByteArray(i == c.failRow ? c.failing : c.row)
                                                      .replace("%1", QByteArray::number(i));
        const ImportResult r = run(head + inserts.join(";\n") + ";\n");
        const qsizetype stored = c.failRow ? c.failRow - 1 : inserts.size();
        runReference(head + inserts.mid(0, stored).join(";\n") + (stored ? ";\n" : ""));
        if (c.failRow) {
            ASSERT_EQ(r.status, ImportResult::Failed);
            EXPECT_EQ(r.queryCount, 2 + stored);
            EXPECT_EQ(r.failedStatement, QString::fromLatin1(inserts[c.failRow - 1]));
        } else {
            ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
            EXPECT_EQ(r.queryCount, 2 + stored);
        }
        EXPECT_EQ(rows(*conn_, "SELECT * FROM ld ORDER BY id"),
                  rows(*reference_, "SELECT * FROM ld ORDER BY id"));
    }
}

QByteArray ours(const QByteArray& body) {
    return QByteArray(kDumpHeaderPrefix) + "16-12-26 01:00:00\n" + body + kDumpClosingLine + "\n";
}

// A server that does not take LOAD DATA LOCAL still gets every row, in a
// hand-made file and in ours (whose fresh tables take their rows in one
// LOAD DATA); and the server can never make the program send it a file of
// the workstation.
TEST_F(FastPathTest, LocalFilesStayOnTheWorkstation) {
    QByteArray dump = "CREATE TABLE ld (id INT PRIMARY KEY, s VARCHAR(20));\n";
    for (int i = 1; i <= 50; ++i)
        dump += "INSERT INTO ld VALUES (" + QByteArray::number(i) + ", 'w');\n";
    Connection admin;
    admin.open(privateServer(""));
    for (const QByteArray& file : {dump, ours(dump)}) {
        SetUp();
        admin.executeDirect("SET GLOBAL local_infile = 0");
        const ImportResult refused = run(file);
        admin.executeDirect("SET GLOBAL local_infile = 1");
        ASSERT_EQ(refused.status, ImportResult::Done) << refused.message().toStdString();
        EXPECT_EQ(refused.queryCount, 51);
        EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM ld").integer(0, 0), 50);
    }

    writeText(dir.filePath("sekret.txt"), "1\tsekret\n");
    const ImportResult r = run("CREATE TABLE other (id INT, s VARCHAR(20));\n"
                               "LOAD DATA LOCAL INFILE '" +
                               dir.filePath("sekret.txt").toUtf8() + "' INTO TABLE other;\n");
    EXPECT_EQ(r.status, ImportResult::Failed);
    EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM other").integer(0, 0), 0);
}

QString showCreate(Connection& c, const char* table) {
    return c.executeDirect(std::string("SHOW CREATE TABLE ") + table).text(0, 1);
}

// A big table of our dump gets its ordinary indexes after its rows: its
// definition, its rows and where a failure stops are as without that. The
// failing or overlong row lies in the second batch, which the server stores
// while the third is read; LOAD DATA warns of the overlong text, so that batch
// runs again as the INSERTs, which store it cut, as they do alone.
TEST_F(FastPathTest, IndexesBuiltAfterTheRowsLeaveTheTableAsDefined) {
    const QByteArray create = "CREATE TABLE `big` (\n"
                              "  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
                              "  `k` int(11) DEFAULT NULL,\n"
                              "  `s` varchar(50) DEFAULT NULL,\n"
                              "  `u` int(11) DEFAULT NULL,\n"
                              "  PRIMARY KEY (`id`),\n"
                              "  UNIQUE KEY `u_u` (`u`),\n"
                              "  KEY `k_s` (`k`,`s`(10)) COMMENT 'lista, (k)',\n"
                              "  KEY `k_ks` (`s`),\n"
                              "  KEY `k_k` (`k`) USING BTREE\n"
                              ") ENGINE=InnoDB AUTO_INCREMENT=90001 DEFAULT CHARSET=utf8mb4 "
                              "COLLATE=utf8mb4_polish_ci;\n";
    struct Case {
        int failAt; // a duplicate key
        int longAt; // a text longer than the column
    };
    for (const Case c : {Case{0, 0}, Case{22001, 0}, Case{0, 22001}}) {
        SCOPED_TRACE(c.failAt + c.longAt);
        SetUp();
        QByteArray body = "SET SQL_MODE = '';\n" + create;
        for (int i = 1; i <= 45000; ++i)
            body += "INSERT INTO `big` VALUES ('" + QByteArray::number(i == c.failAt ? 5 : i) +
                    "', '" + QByteArray::number(i % 97) + "', 'wiersz " + QByteArray::number(i) +
                    (i == c.longAt ? QByteArray(60, 'x') : QByteArray()) + "', '" +
                    QByteArray::number(i) + "');\n";
        body += "CREATE TABLE other (a INT);\n";
        const long long alters = status("Com_alter_table");
        const ImportResult r = run(ours(body));
        EXPECT_GE(status("Com_alter_table") - alters, 2) << "the indexes were not deferred";
        runReference(create);
        EXPECT_EQ(showCreate(*conn_, "big"), showCreate(*reference_, "big"));
        if (c.failAt) {
            ASSERT_EQ(r.status, ImportResult::Failed);
            EXPECT_EQ(r.queryCount, c.failAt + 1);
            EXPECT_EQ(r.serverError, "Duplicate entry '5' for key 'PRIMARY'");
            EXPECT_EQ(conn_->query("SELECT COUNT(*), MAX(id) FROM big").integer(0, 1),
                      c.failAt - 1);
        } else {
            ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
            EXPECT_EQ(r.queryCount, 45003);
            EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM big").integer(0, 0), 45000);
            EXPECT_EQ(conn_->query("SELECT COUNT(*) FROM big FORCE INDEX (k_s) WHERE k = 3")
                          .integer(0, 0),
                      464);
        }
        if (c.longAt) {
            EXPECT_EQ(conn_->query("SELECT s FROM big WHERE id = 22001").text(0, 0),
                      "wiersz 22001" + QString(38, u'x'));
        }
    }
}

} // namespace

namespace {

QByteArray tableRows(const char* table, int from, int to, int duplicateAt = 0) {
    QByteArray rows;
    for (int i = from; i <= to; ++i)
        rows += QByteArray("INSERT INTO `") + table + "` VALUES ('" +
                QByteArray::number(i == duplicateAt ? from : i) + "', '2024-03-31 02:30:00', 'w" +
                QByteArray::number(i) + "');\n";
    return rows;
}

QByteArray createTable(const char* table) {
    return QByteArray("DROP TABLE IF EXISTS `") + table + "`;\nCREATE TABLE `" + table +
           "` (\n  `id` int(11) NOT NULL,\n  `ts` timestamp NULL DEFAULT NULL,\n"
           "  `s` varchar(20) DEFAULT NULL,\n  PRIMARY KEY (`id`),\n  KEY `k_s` (`s`)\n"
           ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;\n";
}

} // namespace

// Tables of our dump one after another, each filled through the fast paths:
// every outcome is that of one statement at a time, also when either fails,
// and a table that stood before is not dropped ahead of rows that fail.
TEST_F(FastPathTest, RowsLoadingBesideTheNextTablesChangeNoOutcome) {
    struct Case {
        const char* name;
        int firstDuplicate;  // the row of `first` that fails, 0: none
        int secondDuplicate; // the row of `second` that fails, 0: none
    };
    const Case cases[] = {
        {"all rows in", 0, 0},
        {"the loaded table fails", 2500, 0},
        {"the table after it fails", 0, 300},
        {"both fail: the earlier failure counts", 2500, 300},
    };
    const QByteArray head = "SET TIME_ZONE = '+05:00';\nSET SQL_MODE = 'NO_AUTO_VALUE_ON_ZERO';\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // `third` stands before the import; the dump replaces it after `second`.
        conn_->executeDirect("CREATE TABLE third (a INT); INSERT INTO third VALUES (42)");
        QByteArrayList parts = {
            head, createTable("first") + tableRows("first", 0, 6000, c.firstDuplicate),
            createTable("second") + tableRows("second", 1, 400, c.secondDuplicate),
            createTable("third") + tableRows("third", 1, 10),
            "CREATE VIEW widok AS SELECT COUNT(*) AS n FROM first;\n"};
        const QByteArray body = parts.join();
        const ImportResult r = run(ours(body));

        // What the client leaves running the same statements up to the failure.
        QByteArrayList statements = body.split('\n');
        QByteArray upToFailure;
        int counted = 0;
        QString failing;
        for (QByteArray& line : statements) {
            if (line.isEmpty())
                continue;
            const bool fails =
                (c.firstDuplicate && line.startsWith("INSERT INTO `first` VALUES ('0'") &&
                 counted > 6) ||
                (c.secondDuplicate && line.startsWith("INSERT INTO `second` VALUES ('1'") &&
                 counted > 6 + 6001);
            if (fails) {
                failing = QString::fromUtf8(line.chopped(1));
                break;
            }
            upToFailure += line + "\n";
            if (line.endsWith(';'))
                ++counted;
        }
        runReference("CREATE TABLE third (a INT); INSERT INTO third VALUES (42);\n" + upToFailure);
        if (c.firstDuplicate || c.secondDuplicate) {
            ASSERT_EQ(r.status, ImportResult::Failed);
            EXPECT_EQ(r.failedStatement, failing);
        } else {
            ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
        }
        EXPECT_EQ(r.queryCount, counted);
        const auto sums = checksums(*reference_);
        EXPECT_EQ(checksums(*conn_), sums);
        EXPECT_EQ(programObjects(*conn_), programObjects(*reference_));
        for (const char* table : {"first", "second"}) {
            if (!sums.count(table))
                continue;
            const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY id";
            EXPECT_EQ(rows(*conn_, sql.c_str()), rows(*reference_, sql.c_str())) << table;
        }
    }
}

// A table without a key keeps its rows in the order they were stored: rows
// already read for the next table are never overtaken by the loader, however
// early it is free again.
TEST_F(FastPathTest, RowsOfAKeylessTableKeepTheirOrder) {
    QByteArray body = createTable("first") + tableRows("first", 1, 3000) +
                      "DROP TABLE IF EXISTS `second`;\nCREATE TABLE `second` (\n"
                      "  `id` int(11) DEFAULT NULL,\n  `s` varchar(20) DEFAULT NULL\n"
                      ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci;\n";
    for (int i = 1; i <= 19000; ++i)
        body += "INSERT INTO `second` VALUES ('" + QByteArray::number(i % 7) + "', 'w" +
                QByteArray::number(i) + "');\n";
    body += "CREATE VIEW widok AS SELECT COUNT(*) AS n FROM second;\n";
    runReference(body);
    const QStringList expected = rows(*reference_, "SELECT s FROM second");
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        conn_->executeDirect("DROP VIEW IF EXISTS widok");
        const ImportResult r = run(ours(body));
        ASSERT_EQ(r.status, ImportResult::Done) << r.message().toStdString();
        EXPECT_EQ(rows(*conn_, "SELECT s FROM second"), expected);
    }
}
