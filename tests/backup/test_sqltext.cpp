// Value and name rules of the dump lines, checked as text.
#include "backuptest.h"
#include "sqldump.h"
#include "sqlimport.h"
#include "sqltext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

using tav::db::ColumnKind;
using namespace tav::backup;

namespace {

// The string starts empty, so the result is just what one appendValue call wrote. Pointer and size
// are passed apart, so a zero byte inside raw counts as data and does not end the value.
std::string value(ColumnKind kind, std::string_view raw) {
    std::string out;
    appendValue(out, kind, raw.data(), raw.size());
    return out;
}

// raw is a std::string because some cases hold a zero byte: std::string("a\0b", 3) gives the
// length, where a plain literal would stop at "a".
struct ValueCase {
    ColumnKind kind;
    std::string raw;
    std::string written;
};

TEST(DumpValues, FollowTheRulesForEachColumnKind) {
    using K = ColumnKind;
    // Text, integers and dates are quoted; decimals and floats are written bare. A decimal loses
    // trailing zeros only after the point, so "2.0000" becomes 2 while "100" keeps its zeros, and
    // "-0.00" loses its sign too. The 29-digit case holds more digits than a double can, so it
    // must stay text all the way. Binary becomes hex, except when empty: 0x without digits is no
    // literal, so '' is written.
    const ValueCase cases[] = {
        {K::Text, "O'Neil", "'O''Neil'"},
        {K::Text, "linia 1\nlinia 2", "'linia 1\\nlinia 2'"},
        {K::Text, "a\r\nb", "'a\\r\\nb'"},
        {K::Text, "C:\\kopie\\", "'C:\\\\kopie\\\\'"},
        {K::Text, "\\'", "'\\\\'''"},
        {K::Text, std::string("a\0b", 3), "'a\\0b'"},
        {K::Text, "koniec\x1a", "'koniec\\Z'"},
        {K::Text, "\"cytat\" :IdDok; -- /*", "'\"cytat\" :IdDok; -- /*'"},
        {K::Text, "Zażółć gęślą jaźń 😀", "'Zażółć gęślą jaźń 😀'"},
        {K::Text, "", "''"},
        {K::Integer, "7", "'7'"},
        {K::Integer, "-2147483648", "'-2147483648'"},
        {K::Text, "f", "'f'"},
        {K::Date, "2025-03-05", "'2025-03-05'"},
        {K::Date, "0000-00-00", "'0000-00-00'"},
        {K::DateTime, "2025-03-05 14:07:09", "'2025-03-05 14:07:09'"},
        {K::DateTime, "2025-03-05 14:07:09.250000", "'2025-03-05 14:07:09.250000'"},
        {K::Time, "-838:59:59", "'-838:59:59'"},
        {K::Decimal, "12.50", "12.5"},
        {K::Decimal, "2.0000", "2"},
        {K::Decimal, "0.0001", "0.0001"},
        {K::Decimal, "100.00", "100"},
        {K::Decimal, "100", "100"},
        {K::Decimal, "-3.10", "-3.1"},
        {K::Decimal, "0.00", "0"},
        {K::Decimal, "-0.00", "0"},
        {K::Decimal, "9999999999999.99", "9999999999999.99"},
        {K::Decimal, "12345678901234567890.123456789", "12345678901234567890.123456789"},
        {K::Floating, "12.5", "12.5"},
        {K::Floating, "1e20", "1e20"},
        {K::Floating, "-1.2345678901234567e-300", "-1.2345678901234567e-300"},
        {K::Binary, std::string("\0\xff\x10", 3), "0x00FF10"},
        {K::Binary, "", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c.kind, c.raw), c.written) << c.raw;
}

// The server's text of a FLOAT widened to DOUBLE, written so that it reads
// back as the same FLOAT and no longer than needed.
TEST(DumpValues, SingleFloatsReadBackEqual) {
    // 3.140000104904175 is the FLOAT nearest to 3.14 shown as a DOUBLE, so 3.14 is enough to get
    // it back. From 16777216 (2^24) on, neighbouring FLOATs are 2 apart, so 16777218 needs all its
    // digits. Unlike a decimal, a float keeps the sign of -0.
    const std::pair<std::string, std::string> cases[] = {
        {"16777216", "16777216"},
        {"3.140000104904175", "3.14"},
        {"0.10000000149011612", "0.1"},
        {"16777218", "16777218"},
        {"-1.5000000372748405e-30", "-1.5e-30"},
        {"3.4028234663852886e38", "3.4028235e+38"},
        {"0", "0"},
        {"-0", "-0"},
    };
    for (const auto& [raw, written] : cases) {
        std::string out;
        appendSingleFloat(out, raw);
        EXPECT_EQ(out, written) << raw;
    }
}

TEST(DumpFileErrors, SayWhyInPolish) {
    EXPECT_EQ(fileErrorReason(ENOSPC), "brak miejsca na dysku");
    EXPECT_EQ(fileErrorReason(EDQUOT), "przekroczony przydział miejsca na dysku");
    EXPECT_EQ(fileErrorReason(EACCES), "brak uprawnień do zapisu");
    EXPECT_EQ(fileErrorReason(EROFS), "dysk jest tylko do odczytu");
    EXPECT_EQ(fileErrorReason(EIO), "błąd wejścia/wyjścia dysku");
    EXPECT_EQ(fileErrorReason(ENOENT), "folder nie istnieje");
    // EXDEV has no Polish phrase and falls back to the system's text. It is compared with strerror
    // itself because that wording depends on the C library and the locale.
    EXPECT_EQ(fileErrorReason(EXDEV), std::strerror(EXDEV));
}

TEST(DumpValues, NeverHoldALineBreak) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    // A line feed has to come out as a backslash and the letter n, so neither raw byte may be
    // found in the result.
    const std::string written = value(ColumnKind::Text, all);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_EQ(written.find('\r'), std::string::npos);
}

TEST(DumpNames, StayInsideTheirQuotes) {
    EXPECT_EQ(quoteIdentifier("tav_sprzedaz"), "`tav_sprzedaz`");
    EXPECT_EQ(quoteIdentifier("e-mail"), "`e-mail`");
    // Each backtick in the name is doubled. The three at the end are one doubled backtick and the
    // closing quote, so the DROP stays part of the name.
    EXPECT_EQ(quoteIdentifier("a`; DROP DATABASE x; `"), "`a``; DROP DATABASE x; ```");
    // Each line break turns into one space; otherwise the text after it would leave the comment
    // line and be run.
    EXPECT_EQ(commentSafe("t\nDROP DATABASE x;\r"), "t DROP DATABASE x; ");
}

TEST(DumpDelimiters, AvoidTheTextOfTheDefinition) {
    EXPECT_EQ(pickDelimiter("BEGIN SET a = 1; END"), "$$");
    EXPECT_EQ(pickDelimiter("BEGIN SET a = '$$'; END"), ";;");
    // The text holds no $$, but it ends in $. Followed by $$ it would read b$$$, and the delimiter
    // would be found one character too early.
    EXPECT_EQ(pickDelimiter("SET NEW.a = b$"), ";;");
    EXPECT_EQ(pickDelimiter("'$$' ';;' '//'"), "$$$");
    // A text with $$$ also contains $$, so both are ruled out along with ;; and //, and a longer
    // form with a number inside is used.
    EXPECT_EQ(pickDelimiter("'$$$' ';;' '//'"), "$$1$$");
}

TEST(ImportLog, ReplacesTheExtensionOfTheDump) {
    EXPECT_EQ(importLogFileName("/home/a/kopie/tav_db_05-03-2025-14-07-09.sql"),
              "/home/a/kopie/tav_db_05-03-2025-14-07-09.import_log.txt");
    // The name has no extension; the dot in the folder a.b must not be taken for one, or the log
    // would land in /home.
    EXPECT_EQ(importLogFileName("/home/a.b/kopia"), "/home/a.b/kopia.import_log.txt");
    EXPECT_EQ(importLogFileName("kopia.tar.sql"), "kopia.tar.import_log.txt");
}

} // namespace
