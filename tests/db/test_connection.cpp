/*
 * Checks the database connection against a real server: binding and reading values, NULLs, errors,
 * transactions, batches, streaming and opening. The fixture tests share one open connection and
 * one table, t_probe, which is emptied before each test, so rows do not carry over but the session
 * does. Most write through execute, read back through query and compare the ResultSet; where
 * another workstation matters, a second connection to the same database plays it. The
 * ConnectionOpen tests stand apart and open connections of their own, with settings bent to fail
 * or to use the default socket.
 */
#include "connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tav::db::ColumnKind;
using tav::db::Connection;
using tav::db::DbError;
using tav::db::Params;
using tav::db::ResultSet;
using tav::db::Transaction;

// Holds the settings and the connection as statics, because gtest builds a new fixture object for
// each test while the database is to be set up once for the suite.
class ConnectionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        settings_ = tav::test::freshDatabase("tav_test_db");
        db_ = std::make_unique<Connection>();
        db_->open(settings_);
        // MEDIUMTEXT is needed for the tests that store 70000 two-byte letters, more than the
        // 65535 bytes a TEXT column holds. DATETIME(3) keeps the milliseconds that are compared
        // later.
        db_->execute("CREATE TABLE t_probe (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                     " s MEDIUMTEXT NULL, i BIGINT NULL, f DOUBLE NULL, m DECIMAL(15,2) NULL,"
                     " d DATE NULL, dt DATETIME(3) NULL, b BLOB NULL, flag TINYINT NULL)");
    }
    static void TearDownTestSuite() { db_.reset(); }

    // Emptying the table is not meant to restart its id counter, so tests take ids from
    // lastInsertId or order by id instead of expecting 1.
    void SetUp() override { db_->execute("DELETE FROM t_probe"); }

    static tav::db::ConnectionSettings settings_;
    static std::unique_ptr<Connection> db_;
};

tav::db::ConnectionSettings ConnectionTest::settings_;
std::unique_ptr<Connection> ConnectionTest::db_;

TEST_F(ConnectionTest, TextRoundTripsThroughParameters) {
    // Each text holds something that careless handling would alter: quotes, backslashes,
    // placeholder look-alikes such as :id, a statement separator, or characters outside the 16-bit
    // range. The last one is a null QString.
    const QString texts[] = {
        QStringLiteral("Zażółć gęślą jaźń ŻÓŁĆ"),    QStringLiteral("O'Reilly i d'Artagnan"),
        QStringLiteral("C:\\dane\\nowy\\ \\' \\\\"), QStringLiteral("godz. 12:30 :id ::x :"),
        QStringLiteral("\"cytat\" i `znak`"),        QStringLiteral("emotka 😀 i 𝄞"),
        QStringLiteral("'; DROP TABLE t_probe; --"), QString(),
    };
    for (const QString& text : texts) {
        // The trailing semicolon is deliberate input too: a single statement may end with one and
        // still take parameters.
        db_->execute("INSERT INTO t_probe (s) VALUES (:s);", {{"s", text}});
        ResultSet rs = db_->query("SELECT s, CHAR_LENGTH(s) AS len FROM t_probe WHERE id = :ID",
                                  {{"id", db_->lastInsertId()}});
        ASSERT_EQ(rs.rowCount(), 1u);
        // For the null QString this holds because Qt treats null and empty strings as equal; the
        // isNull check below is what shows that an empty text was stored.
        EXPECT_EQ(rs.text(0, "s"), text);
        EXPECT_FALSE(rs.isNull(0, 0)) << "an empty text is not NULL";
        // CHAR_LENGTH counts code points, while QString::size counts UTF-16 units. The emoji is
        // one to the server and two to QString, hence the conversion to UCS-4 before counting.
        EXPECT_EQ(rs.integer(0, "len"), text.toUcs4().size()) << text.toStdString();
    }
    // Eight texts must give eight rows, which also shows that the DROP TABLE text stayed data.
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM t_probe").integer(0, 0), qint64(std::size(texts)));
}

TEST_F(ConnectionTest, ValuesOfEveryKindRoundTrip) {
    // The length is given because the first byte is NUL; without it the array would be built as a
    // C string and come out empty.
    const QByteArray blob("\0\x01\xff':\\", 6);
    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it. The decimal is bound as text, which keeps its two places exact.
    db_->execute("INSERT INTO t_probe (i, f, m, d, dt, b, flag) "
                 "VALUES (:i, :f, :m, :d, :dt, :b, :flag)",
                 {{"i", qlonglong(-9007199254740993)},
                  {"f", 0.1},
                  {"m", QStringLiteral("-123456.78")},
                  {"d", QDate(2025, 3, 7)},
                  {"dt", stamp},
                  {"b", blob},
                  {"flag", true}});
    ResultSet rs = db_->query("SELECT i, f, m, d, dt, b, flag FROM t_probe");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.integer(0, "i"), -9007199254740993);
    EXPECT_DOUBLE_EQ(rs.floating(0, "f"), 0.1);
    EXPECT_EQ(rs.raw(0, "m"), "-123456.78");
    EXPECT_EQ(rs.raw(0, "d"), "2025-03-07");
    EXPECT_EQ(rs.date(0, "d"), QDate(2025, 3, 7));
    EXPECT_EQ(rs.raw(0, "dt"), "2024-02-29 23:59:58.123");
    EXPECT_EQ(rs.dateTime(0, 4), stamp);
    // Built from pointer and size, since the value starts with a NUL byte.
    EXPECT_EQ(QByteArray(rs.raw(0, "b").data(), rs.raw(0, "b").size()), blob);
    EXPECT_EQ(rs.integer(0, "flag"), 1);

    const auto& cols = rs.columns();
    // The indexes follow the SELECT list, not the order of columns in the table.
    EXPECT_EQ(cols[0].kind, ColumnKind::Integer);
    EXPECT_EQ(cols[1].kind, ColumnKind::Floating);
    EXPECT_EQ(cols[2].kind, ColumnKind::Decimal);
    EXPECT_EQ(cols[3].kind, ColumnKind::Date);
    EXPECT_EQ(cols[4].kind, ColumnKind::DateTime);
    EXPECT_EQ(cols[5].kind, ColumnKind::Binary);
    EXPECT_TRUE(cols[2].nullable);
}

TEST_F(ConnectionTest, NumbersAndDatesReadTheSameThroughBothProtocols) {
    // The prepared protocol sends numbers and dates in binary; what the
    // callers get must be the text the server writes for them, zero fill,
    // sign and the zero date included.
    const std::string sql =
        "SELECT CAST(-128 AS SIGNED) AS a, 18446744073709551615 AS b, -9223372036854775807 - 1 AS "
        "c, "
        "z, y, t, u, d, NULL + 1 AS n FROM (SELECT CAST(7 AS UNSIGNED) AS z0) x "
        "JOIN t_ints";
    // TEMPORARY ties the table to this session, so it needs no cleanup in the shared database.
    db_->execute("CREATE TEMPORARY TABLE t_ints (z INT(5) ZEROFILL, y YEAR, t TINYINT, "
                 "u MEDIUMINT UNSIGNED, d DATE)");
    // The values sit at edges of their types: 16777215 is the largest MEDIUMINT UNSIGNED (2^24 -
    // 1) and 1901 the first nonzero YEAR. The 42 needs padding to five digits, and the dates
    // include an early year, the zero date and NULL.
    db_->execute("INSERT INTO t_ints VALUES (42, 2025, -7, 16777215, '0099-01-31'), "
                 "(NULL, NULL, 0, 0, '0000-00-00'), (1, 1901, 1, 1, NULL)");
    // The same SQL runs both ways, and the text result serves as the reference for the prepared
    // one.
    const ResultSet text = db_->executeDirect(sql);
    const ResultSet prepared = db_->query(sql);
    ASSERT_EQ(prepared.rowCount(), 3u);
    for (size_t r = 0; r < text.rowCount(); ++r)
        for (size_t c = 0; c < text.columnCount(); ++c) {
            // Compared apart from the text because raw gives an empty string for NULL, so raw
            // alone could not tell NULL from an empty value.
            EXPECT_EQ(prepared.isNull(r, c), text.isNull(r, c)) << r << "," << c;
            EXPECT_EQ(prepared.raw(r, c), text.raw(r, c)) << r << "," << c;
        }
    // Fixed values guard against both paths agreeing on the same wrong text. Column b is 2^64 - 1,
    // which would turn into -1 if read as signed.
    EXPECT_EQ(prepared.raw(0, "z"), "00042");
    EXPECT_EQ(prepared.raw(0, "b"), "18446744073709551615");
    EXPECT_EQ(prepared.raw(0, "d"), "0099-01-31");
}

TEST_F(ConnectionTest, NullsTravelBothWays) {
    // Covers the different ways a caller can express NULL: an empty QVariant, one holding nullptr,
    // and invalid QDate and QDateTime values.
    db_->execute("INSERT INTO t_probe (s, i, d, dt, m) VALUES (:s, :i, :d, :dt, :m)",
                 {{"s", QVariant()},
                  {"i", QVariant::fromValue(nullptr)},
                  {"d", QDate()},
                  {"dt", QDateTime()},
                  {"m", QVariant()}});
    ResultSet rs = db_->query("SELECT s, i, d, dt, m, s IS NULL AND i IS NULL AND d IS NULL "
                              "AND dt IS NULL AND m IS NULL AS all_null FROM t_probe");
    ASSERT_EQ(rs.rowCount(), 1u);
    // The server itself judges the stored values, so an empty string or zero date that was merely
    // read back as NULL would be caught.
    EXPECT_EQ(rs.integer(0, "all_null"), 1);
    for (size_t col = 0; col < 5; ++col)
        EXPECT_TRUE(rs.isNull(0, col)) << rs.columns()[col].name;
    // Reading a NULL does not throw but yields an empty string, 0 or an invalid date. Code that
    // must tell NULL from a real 0 has to ask isNull first.
    EXPECT_EQ(rs.text(0, 0), QString());
    EXPECT_EQ(rs.integer(0, 1), 0);
    EXPECT_FALSE(rs.date(0, 2).isValid());

    // A NULL parameter compares as NULL, matching nothing.
    EXPECT_EQ(db_->query("SELECT id FROM t_probe WHERE s = :s", {{"s", QVariant()}}).rowCount(),
              0u);
}

TEST_F(ConnectionTest, LikeSearchFindsUserTextLiterally) {
    // The rows come with near misses: \"rabat 500 na\" would match 50% if the percent sign acted
    // as a wildcard, and \"axb\" would match an unescaped underscore.
    const QString rows[] = {"O'Reilly", "rabat 50% na", "rabat 500 na", "C:\\dane",
                            "C:dane",   "a_b",          "axb"};
    for (const QString& s : rows)
        db_->execute("INSERT INTO t_probe (s) VALUES (:s)", {{"s", s}});

    struct Search {
        QString text;
        QStringList found;
    };
    const Search searches[] = {
        {"'", {"O'Reilly"}},  {"50%", {"rabat 50% na"}},
        {"\\", {"C:\\dane"}}, {"C:\\d", {"C:\\dane"}},
        {"_", {"a_b"}},       {"%", {"rabat 50% na"}},
    };
    for (const Search& search : searches) {
        // The outer percent signs are added in SQL and stay wildcards, while escapeLike
        // neutralises those in the search text. Unescaped, 50% would make the pattern %50%% and
        // find both rabat rows.
        ResultSet rs = db_->query("SELECT s FROM t_probe WHERE s LIKE CONCAT('%', :t, '%') "
                                  "ORDER BY s",
                                  {{"t", tav::db::escapeLike(search.text)}});
        QStringList found;
        for (size_t row = 0; row < rs.rowCount(); ++row)
            found << rs.text(row, 0);
        EXPECT_EQ(found, search.found) << search.text.toStdString();
    }
}

TEST_F(ConnectionTest, ParameterNamesMatchIgnoringCaseAndMayRepeat) {
    // One bound value has to fill three placeholders, each spelled differently from the key vAl.
    ResultSet rs = db_->query("SELECT :Val AS a, :val AS b, CONCAT(:VAL, '-', :other) AS c",
                              {{"vAl", 7}, {"OTHER", QStringLiteral("x")}});
    EXPECT_EQ(rs.raw(0, "a"), "7");
    EXPECT_EQ(rs.raw(0, "b"), "7");
    EXPECT_EQ(rs.raw(0, "c"), "7-x");
}

TEST_F(ConnectionTest, MissingParameterIsReportedByName) {
    try {
        // The first parameter is supplied, so the message has to name the one that is absent and
        // not simply the first in the statement.
        db_->query("SELECT :jest, :brakujacy", {{"jest", 1}});
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "Brak parametru: brakujacy");
    }
}

TEST_F(ConnectionTest, ServerErrorsCarryTextAndNumber) {
    try {
        db_->query("SELECT * FROM nie_ma_takiej_tabeli");
        FAIL() << "no error";
    } catch (const DbError& e) {
        // 1146 is the server's number for a table that does not exist.
        EXPECT_EQ(e.code(), 1146u);
        EXPECT_NE(std::string(e.what()).find("nie_ma_takiej_tabeli"), std::string::npos);
    }
    // A bare '?' would shift every bound value; it is refused rather than misbound.
    EXPECT_THROW(db_->query("SELECT ?, :a", {{"a", 1}}), DbError);
    // The session stays usable after errors.
    EXPECT_EQ(db_->query("SELECT 1").integer(0, 0), 1);
}

TEST_F(ConnectionTest, TransactionRollsBackUnlessCommitted) {
    {
        // Leaving the block without commit makes the destructor roll the insert back.
        Transaction tx(*db_);
        db_->execute("INSERT INTO t_probe (s) VALUES ('wycofane')");
    }
    {
        Transaction tx(*db_);
        db_->execute("INSERT INTO t_probe (s) VALUES ('zatwierdzone')");
        // Once committed, the destructor at the end of the block must not undo the row.
        tx.commit();
    }
    ResultSet rs = db_->query("SELECT s FROM t_probe");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.text(0, 0), "zatwierdzone");

    // Autocommit is back on after a transaction.
    db_->execute("INSERT INTO t_probe (s) VALUES ('po')");
    // A second session sees only committed rows. It must count two, 'zatwierdzone' and 'po'; had
    // autocommit stayed off, 'po' would be visible to db_ alone.
    Connection other;
    other.open(settings_);
    EXPECT_EQ(other.query("SELECT COUNT(*) FROM t_probe").integer(0, 0), 2);
}

TEST_F(ConnectionTest, ExecuteDirectLeavesColonsInDataAndReturnsLastResult) {
    // The batch goes out without parameter parsing, so :x and ::y need no bindings. Two inserts
    // add three rows, and the result returned belongs to the closing SELECT.
    ResultSet rs = db_->executeDirect("INSERT INTO t_probe (s) VALUES ('a :x b'), ('::y');\n"
                                      "INSERT INTO t_probe (s) VALUES (':z');\n"
                                      "SELECT s FROM t_probe ORDER BY id;");
    ASSERT_EQ(rs.rowCount(), 3u);
    EXPECT_EQ(rs.text(0, 0), "a :x b");
    EXPECT_EQ(rs.text(1, 0), "::y");
    EXPECT_EQ(rs.text(2, 0), ":z");

    // An error in the middle stops the batch and leaves the session usable.
    EXPECT_THROW(db_->executeDirect("INSERT INTO t_probe (s) VALUES ('1');"
                                    "INSERT INTO nie_ma (s) VALUES ('2');"
                                    "INSERT INTO t_probe (s) VALUES ('3');"),
                 DbError);
    // Three rows from the first batch plus '1' make four: the statement before the error took
    // effect, and the one after it never ran.
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM t_probe").integer(0, 0), 4);
}

TEST_F(ConnectionTest, StatementsWithoutPreparedFormRunAsText) {
    ResultSet tables = db_->query("SHOW FULL TABLES;");
    QStringList names;
    for (size_t row = 0; row < tables.rowCount(); ++row)
        names << tables.text(row, 0);
    EXPECT_TRUE(names.contains("t_probe"));
    // No test here creates this table, so it has to come with the database that freshDatabase
    // prepares.
    EXPECT_TRUE(names.contains("tav_sprzedaz"));

    // The statement prepared here lives in the session under the name moje, which is why the later
    // EXECUTE calls must use the same connection.
    db_->execute("PREPARE moje FROM 'SELECT 40 + 2 AS wynik'");
    ResultSet rs = db_->query("EXECUTE moje");
    EXPECT_EQ(rs.integer(0, "wynik"), 42);
    try {
        // With a parameter to bind, plain text is no way out, so the server's refusal to prepare
        // the command, 1295, reaches the caller.
        db_->query("EXECUTE moje USING :p", {{"p", 1}});
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), 1295u);
    }
}

TEST_F(ConnectionTest, LastInsertIdFollowsInserts) {
    db_->execute("INSERT INTO t_probe (s) VALUES ('a')");
    const auto first = db_->lastInsertId();
    EXPECT_GT(first, 0u);
    EXPECT_EQ(db_->execute("INSERT INTO t_probe (s) VALUES ('b')"), 1u);
    // Ids are compared relative to the first, as rows inserted by earlier tests have already moved
    // the counter.
    EXPECT_EQ(db_->lastInsertId(), first + 1);
    db_->query("SELECT * FROM t_probe");
    EXPECT_EQ(db_->lastInsertId(), first + 1) << "a SELECT generates no id";
    // Asks the server for its own idea of the last id, which must agree with what the connection
    // reports.
    EXPECT_EQ(db_->query("SELECT LAST_INSERT_ID()").integer(0, 0), qint64(first + 1));
}

TEST_F(ConnectionTest, AnUnchangedRowCountsAsFoundAndOnlyAMissingOneIsGone) {
    db_->execute("INSERT INTO t_probe (s) VALUES ('bez zmian')");
    const qint64 id = qint64(db_->lastInsertId());
    const Params same{{"s", "bez zmian"}, {"id", id}};
    // The update writes the text already stored. A count of changed rows would be 0 here, so the
    // expected 1 means that execute counts rows matched by the WHERE clause.
    const char* const update = "UPDATE t_probe SET s = :s WHERE id = :id";
    // Saving what is stored is "nothing to change", not "no such row".
    EXPECT_EQ(db_->execute(update, same), 1u);
    EXPECT_EQ(db_->executeOnRow(update, same), 1u);

    // Another workstation deletes the row: the write-back says so, in Polish.
    Connection other;
    other.open(settings_);
    other.execute("DELETE FROM t_probe WHERE id = :id", {{"id", id}});
    // With matched rows counted, 0 can only mean that the row is no longer there; executeOnRow
    // relies on that difference to throw RowGoneError.
    EXPECT_EQ(db_->execute(update, same), 0u);
    try {
        db_->executeOnRow(update, same);
        FAIL() << "no error";
    } catch (const tav::db::RowGoneError& e) {
        EXPECT_NE(std::string(e.what()).find("zmieniony lub usunięty na innym stanowisku"),
                  std::string::npos)
            << e.what();
    }
    // Deleting a row that is already gone is reported the same way as updating it.
    EXPECT_THROW(db_->executeOnRow("DELETE FROM t_probe WHERE id = :id", {{"id", id}}),
                 tav::db::RowGoneError);
}

TEST_F(ConnectionTest, LongAndWideResultsArriveWhole) {
    // Each ż takes two bytes in UTF-8, so the value is 140006 bytes long; the distinct ending
    // exposes a cut-off tail.
    const QString longText = QString(70000, QChar(u'ż')) + "koniec";
    db_->execute("INSERT INTO t_probe (s) VALUES (:s)", {{"s", longText}});
    db_->execute("INSERT INTO t_probe (s) VALUES ('krótki')");
    ResultSet rs = db_->query("SELECT s FROM t_probe ORDER BY id");
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.text(0, 0), longText);
    EXPECT_EQ(rs.text(1, 0), "krótki");

    // seq_1_to_5000 is a virtual table of MariaDB's Sequence engine, so thousands of rows need no
    // inserts.
    ResultSet many =
        db_->query("SELECT seq AS k, CONCAT('w', seq) AS w, seq / 4 AS q FROM seq_1_to_5000");
    ASSERT_EQ(many.rowCount(), 5000u);
    EXPECT_EQ(many.raw(4999, "w"), "w5000");
    // Row 1 holds seq 2, and 2 / 4 comes back as a decimal with four places, not as a double.
    EXPECT_EQ(many.raw(1, "q"), "0.5000");
}

// Keeps what a sink is handed, as a ResultSet, to compare with query().
class Kept : public tav::db::RowSink {
public:
    // Starts an empty ResultSet with the announced columns, so the cells that follow fall into
    // place row by row. Counting the calls lets the test demand exactly one result per query.
    void begin(const std::vector<tav::db::Column>& columns, size_t, size_t) override {
        rows = ResultSet(columns);
        ++results;
    }
    void cell(std::string_view value) override { rows.pushCell(value); }
    void null() override { rows.pushNull(); }

    ResultSet rows;
    int results = 0;
};

TEST_F(ConnectionTest, StreamedRowsAreTheRowsAQueryKeeps) {
    // A text longer than a column's streamed buffer, NULLs of every kind,
    // and a result longer than one network packet.
    db_->execute("INSERT INTO t_probe (s, i, f, m, d, dt, b, flag) VALUES (:s, -42, 2.5, "
                 "'-1234.56', '2025-02-28', '2025-02-28 13:14:15.123', 'x', 1)",
                 {{"s", QString(70000, QChar(u'ż')) + "koniec"}});
    db_->execute("INSERT INTO t_probe (s) VALUES (NULL)");
    db_->execute("INSERT INTO t_probe (s, d) VALUES ('krótki', '0000-00-00')");
    // The three statements cover wide cells with NULLs, many rows, and a result with no rows at
    // all.
    for (const char* sql :
         {"SELECT * FROM t_probe ORDER BY id",
          "SELECT seq AS k, CONCAT('w', seq) AS w, seq / 4 AS q FROM seq_1_to_5000",
          "SELECT * FROM t_probe WHERE id < 0"}) {
        const ResultSet kept = db_->query(sql);
        Kept streamed;
        db_->query(sql, {}, streamed);
        // Must hold for the empty result too: begin still announces the columns when no row
        // follows.
        EXPECT_EQ(streamed.results, 1) << sql;
        // The sizes are asserted first because the loops index both results by the dimensions of
        // kept.
        ASSERT_EQ(streamed.rows.columnCount(), kept.columnCount()) << sql;
        ASSERT_EQ(streamed.rows.rowCount(), kept.rowCount()) << sql;
        for (size_t r = 0; r < kept.rowCount(); ++r)
            for (size_t c = 0; c < kept.columnCount(); ++c)
                ASSERT_EQ(streamed.rows.value(r, c), kept.value(r, c))
                    << sql << " " << r << ":" << c;
    }
    // The session takes the next statement: nothing of the stream is left.
    EXPECT_EQ(db_->query("SELECT 7").integer(0, 0), 7);
}

TEST(ConnectionOpen, WrongPasswordIsRefusedWithServerMessage) {
    auto settings = tav::test::privateServer("");
    settings.password = "zle-haslo";
    Connection db;
    try {
        db.open(settings);
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), 1045u);
        EXPECT_NE(std::string(e.what()).find("Access denied"), std::string::npos) << e.what();
    }
    // A refused login leaves the object closed, and a query on it throws DbError like other
    // failures do.
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.query("SELECT 1"), DbError);
}

TEST(ConnectionOpen, UnreachableHostFailsWithinTimeout) {
    tav::db::ConnectionSettings settings;
    settings.host = "127.0.0.1";
    settings.port = 1;
    settings.user = "tav";
    settings.connectTimeoutSeconds = 2;
    Connection db;
    try {
        db.open(settings);
        FAIL() << "no error";
    } catch (const DbError& e) {
        // Either client code is accepted for a refused connection, but the message has to name the
        // host that was tried.
        EXPECT_TRUE(e.code() == 2002 || e.code() == 2003) << e.code();
        EXPECT_NE(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
}

TEST(ConnectionOpen, DefaultSocketComesFromEnvironment) {
    // An empty socket leaves the choice to the library, which reads MYSQL_UNIX_PORT.
    auto settings = tav::test::privateServer("");
    // Without the variable the library falls back to its built-in path, which need not belong to
    // the test server, so the test is skipped.
    if (qEnvironmentVariableIsEmpty("MYSQL_UNIX_PORT"))
        GTEST_SKIP() << "MYSQL_UNIX_PORT not set";
    settings.socket.clear();
    Connection db;
    db.open(settings);
    EXPECT_EQ(db.query("SELECT 'ok'").raw(0, 0), "ok");
}

} // namespace
