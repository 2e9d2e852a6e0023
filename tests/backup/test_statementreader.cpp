// How a dump is cut into statements: line rules outside literals and
// comments only, executable comments kept, bodies as written, and the same
// result wherever the chunks of the file end.
#include "statementreader.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tav::backup::StatementReader;

namespace {

// Runs the reader over text held in memory, reading chunk bytes at a time, and collects what it
// cuts. QBuffer works on data without copying it, so data has to outlive the buffer and the
// reader. The empty second argument means no progress callback.
std::vector<std::string> statements(const std::string& text, qint64 chunk,
                                    bool backslashEscapes = true) {
    QByteArray data = QByteArray::fromStdString(text);
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    StatementReader reader(in, {}, chunk);
    reader.setBackslashEscapes(backslashEscapes);
    std::vector<std::string> out;
    // Each view is copied into a string before the next call, so the results don't depend on how
    // long a view stays valid.
    for (std::string_view s; reader.next(s);)
        out.emplace_back(s);
    return out;
}

// The expected statements come without their delimiter and without the white space before it.
struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

TEST(StatementReader, CutsStatementsAsTheServerReadsThem) {
    // The same characters count differently by place. In the routine case "DELIMITER ;" stands
    // inside a block comment and stays body text, while the lower-case "delimiter ;" after END $$
    // does switch the delimiter. In the sandbox case the executable comment already begins a
    // statement, so the "--" lines after it are kept until the semicolon behind SET NAMES. With
    // CRLF lines the delimiter is // without the carriage return, yet the line break inside the
    // SELECT is kept as written.
    const Case cases[] = {
        {"blank lines and comment lines between statements",
         "-- Tabela: t\n\n   \nINSERT INTO t\n   VALUES (1);\n-- x;\nSET a=1;   \n",
         {"INSERT INTO t\n   VALUES (1)", "SET a=1"}},
        {"two statements on a line, a comment after one",
         "SELECT 1; SELECT ';'; -- don't\n#x;\nSELECT 2;",
         {"SELECT 1", "SELECT ';'", "SELECT 2"}},
        {"a routine body keeps its comment and indentation",
         "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  /* first line;\n-- not a comment line\n"
         "DELIMITER ;\n\n  */\n  SELECT 1; -- it's fine\nEND $$\ndelimiter ;\nSELECT 2;\n",
         {"CREATE PROCEDURE p()\nBEGIN\n  /* first line;\n-- not a comment line\nDELIMITER ;\n\n  "
          "*/\n  SELECT 1; -- it's fine\nEND",
          "SELECT 2"}},
        {"a string over several lines stays whole",
         "INSERT INTO t VALUES (1, 'a;\n-- b\nDELIMITER $$\n\n# c'), (2, \"x;\n--\"), (`y;\n`);\n"
         "SELECT 3;",
         {"INSERT INTO t VALUES (1, 'a;\n-- b\nDELIMITER $$\n\n# c'), (2, \"x;\n--\"), (`y;\n`)",
          "SELECT 3"}},
        {"quotes doubled and escaped",
         "SELECT 'O''Neil;', 'a\\';b', 'c\\\\';\nSELECT 4;",
         {"SELECT 'O''Neil;', 'a\\';b', 'c\\\\'", "SELECT 4"}},
        {"executable comments are statement text; a plain comment before a statement is not",
         "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n--\n\n"
         "/*!40101 SET NAMES utf8mb4 */;\n/* plain\n;comment */ /*!50001 CREATE "
         "ALGORITHM=UNDEFINED */\n"
         "/*!50001 VIEW `v` AS select 1 AS `a` */;\n",
         {"/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n--\n\n"
          "/*!40101 SET NAMES utf8mb4 */",
          "/*!50001 CREATE ALGORITHM=UNDEFINED */\n/*!50001 VIEW `v` AS select 1 AS `a` */"}},
        {"a trigger and an event of mariadb-dump",
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`a`@`b`*/ /*!50003 TRIGGER k AFTER "
         "INSERT ON k FOR EACH ROW BEGIN\n  INSERT INTO s VALUES (1);\nEND */;;\n"
         "/*!50106 CREATE*/ /*!50106 EVENT `e` ON SCHEDULE EVERY 1 DAY DO BEGIN\n"
         "  DELETE FROM k;\nEND */ ;;\nDELIMITER ;\n",
         {"/*!50003 CREATE*/ /*!50017 DEFINER=`a`@`b`*/ /*!50003 TRIGGER k AFTER INSERT ON k FOR "
          "EACH ROW BEGIN\n  INSERT INTO s VALUES (1);\nEND */",
          "/*!50106 CREATE*/ /*!50106 EVENT `e` ON SCHEDULE EVERY 1 DAY DO BEGIN\n  DELETE FROM k;"
          "\nEND */"}},
        {"CRLF lines",
         "SELECT 1;\r\n-- c\r\nDELIMITER //\r\nSELECT\r\n 2//\r\n",
         {"SELECT 1", "SELECT\r\n 2"}},
        {"text without its delimiter at the end is dropped", "SELECT 1;\nSELECT 2\n", {"SELECT 1"}},
        {"empty statements are skipped", ";\n ; /* c */ ;\nSELECT 1;", {"SELECT 1"}},
    };
    for (const Case& c : cases)
        for (const qint64 chunk : {qint64(1), qint64(3), qint64(1) << 20})
            EXPECT_EQ(statements(c.text, chunk), c.expected) << c.name << ", chunk " << chunk;
}

TEST(StatementReader, BackslashFollowsTheSessionMode) {
    // Without escapes the backslash is an ordinary character, so the quote after it closes the
    // literal and the first semicolon ends the statement.
    EXPECT_EQ(statements("SELECT 'C:\\';\nSELECT 2;", 7, false),
              (std::vector<std::string>{"SELECT 'C:\\'", "SELECT 2"}));
    // With escapes on, the same quote belongs to the literal, which then runs to the end of the
    // text. No delimiter is ever seen outside it, so nothing is returned.
    EXPECT_EQ(statements("SELECT 'C:\\';\nSELECT 2;", 7, true), std::vector<std::string>{});
}

TEST(StatementReader, ReportsEachChunk) {
    // The spaces push the only statement behind the first two chunks, so a single next() has to
    // read all 2500 + 9 = 2509 bytes.
    QByteArray data(2500, ' ');
    data += "SELECT 1;";
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    std::vector<qint64> calls;
    StatementReader reader(
        in, [&](qint64 n) { calls.push_back(n); }, 1000);
    std::string_view s;
    EXPECT_TRUE(reader.next(s));
    EXPECT_FALSE(reader.next(s));
    // The callback gets the running total, not the size of the chunk: the last read brings 509
    // bytes and reports 2509. The second next() finds the end and must not add a fourth call.
    EXPECT_EQ(calls, (std::vector<qint64>{1000, 2000, 2509}));
}

} // namespace
