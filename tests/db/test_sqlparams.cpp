/*
 * Checks the scanner that turns named parameters such as :Id into the question marks a prepared
 * statement takes and lists the names in order. A colon must be left alone inside quotes,
 * backticks and comments.
 */
#include "sqlparams.h"

#include <gtest/gtest.h>

namespace {

using tav::db::parseNamedParameters;

// names has one entry for each question mark, in order, repeats included: ":x + :x, :y" gives x,
// x, y, so values can be bound by position.
struct ScanCase {
    const char* sql;
    const char* expected;
    std::vector<std::string> names;
};

class ParameterScanner : public testing::TestWithParam<ScanCase> {};

// Text and names are checked together, because a question mark without its name would shift the
// values bound after it.
TEST_P(ParameterScanner, ReplacesOnlyParametersInCode) {
    const ScanCase& c = GetParam();
    auto parsed = parseNamedParameters(c.sql);
    EXPECT_EQ(parsed.sql, c.expected);
    EXPECT_EQ(parsed.names, c.names);
}

// The less obvious cases: a semicolon at the end is dropped, with any comment after it, but one in
// quotes stays; doubled quotes and backslashes do not end a string; "5--:p" is no comment, as
// MariaDB wants a space after the dashes; "a::b" and a lone colon are no parameters; and an
// unterminated string runs to the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterScanner,
    testing::Values(
        ScanCase{"SELECT * FROM t WHERE id = :Id", "SELECT * FROM t WHERE id = ?", {"Id"}},
        ScanCase{"UPDATE t SET a=:a_1,b=:B2 WHERE id=:id;",
                 "UPDATE t SET a=?,b=? WHERE id=?",
                 {"a_1", "B2", "id"}},
        ScanCase{"SELECT :x + :x, :y", "SELECT ? + ?, ?", {"x", "x", "y"}},
        ScanCase{"SELECT 1 ; \n ", "SELECT 1", {}}, ScanCase{"SELECT 1;;", "SELECT 1", {}},
        ScanCase{"SELECT ';' ;", "SELECT ';'", {}}, ScanCase{"SELECT 1; -- koniec", "SELECT 1", {}},
        ScanCase{"SELECT 'a:b', :p", "SELECT 'a:b', ?", {"p"}},
        ScanCase{"SELECT 'it''s :no', :p", "SELECT 'it''s :no', ?", {"p"}},
        ScanCase{R"(SELECT 'x\' :no', :p)", R"(SELECT 'x\' :no', ?)", {"p"}},
        ScanCase{
            R"(SELECT "say \":no\"", "a"":no", :p)", R"(SELECT "say \":no\"", "a"":no", ?)", {"p"}},
        ScanCase{"SELECT `e-mail:x`, `a``:b` FROM t WHERE id=:id",
                 "SELECT `e-mail:x`, `a``:b` FROM t WHERE id=?",
                 {"id"}},
        ScanCase{"SELECT 1 -- :no\n, :p", "SELECT 1 -- :no\n, ?", {"p"}},
        ScanCase{"SELECT 1 # :no\n, :p", "SELECT 1 # :no\n, ?", {"p"}},
        ScanCase{"SELECT /* :no ' */ :p", "SELECT /* :no ' */ ?", {"p"}},
        ScanCase{"SELECT 5--:p", "SELECT 5--?", {"p"}},
        ScanCase{"SELECT a::b, ': ', : x, :", "SELECT a::b, ': ', : x, :", {}},
        ScanCase{"SELECT DATE_FORMAT(d, '%d.%m.%Y %H:%i') FROM t WHERE y=:Rok",
                 "SELECT DATE_FORMAT(d, '%d.%m.%Y %H:%i') FROM t WHERE y=?",
                 {"Rok"}},
        ScanCase{"SELECT 'unterminated :no", "SELECT 'unterminated :no", {}}));

} // namespace
