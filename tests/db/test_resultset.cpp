/*
 * Exercises ResultSet purely in memory, with no server involved. The tests fill one cell by cell
 * in row order, read it by position or column name, and check the conversions to numbers and
 * dates. The last test edits cells and rows, and checks that neighbouring values survive.
 */
#include "dberror.h"
#include "resultset.h"

#include <gtest/gtest.h>

namespace {

using tav::db::Column;
using tav::db::ColumnKind;
using tav::db::DbError;
using tav::db::ResultSet;

// Three columns and six pushes give two rows; the second holds a NULL amount and the zero date.
ResultSet sample() {
    ResultSet rs({Column{"id", ColumnKind::Integer, false},
                  Column{"Kwota", ColumnKind::Decimal, true},
                  Column{"data", ColumnKind::Date, true}});
    rs.pushCell("1");
    rs.pushCell("15.00");
    rs.pushCell("2025-03-07");
    rs.pushCell("2");
    rs.pushNull();
    rs.pushCell("0000-00-00");
    return rs;
}

TEST(ResultSet, ReadsCellsByPositionAndName) {
    ResultSet rs = sample();
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.columnIndex("KWOTA"), 1);
    EXPECT_EQ(rs.columnIndex("brak"), -1);
    EXPECT_THROW(rs.column("brak"), DbError);
    // \"15.00\" converts because its fraction is zero, whereas \"15.5\" is refused in the next
    // test.
    EXPECT_EQ(rs.integer(0, "kwota"), 15);
    EXPECT_DOUBLE_EQ(rs.floating(0, 1), 15.0);
    EXPECT_EQ(rs.date(0, 2), QDate(2025, 3, 7));
    EXPECT_TRUE(rs.isNull(1, 1));
    EXPECT_EQ(rs.raw(1, 1), "");
    EXPECT_EQ(rs.integer(1, 1), 0);
    EXPECT_FALSE(rs.date(1, 2).isValid()) << "the zero date means no date";
    EXPECT_THROW(rs.raw(2, 0), DbError);
}

TEST(ResultSet, RejectsTextThatIsNotANumberOrDate) {
    ResultSet rs({Column{"v", ColumnKind::Text, true}});
    for (const char* text : {"abc", "12abc", "15.5", ""})
        rs.pushCell(text);
    // The empty text throws as well, unlike a NULL, which reads as 0.
    for (size_t row = 0; row < rs.rowCount(); ++row)
        EXPECT_THROW(rs.integer(row, 0), DbError) << rs.raw(row, 0);
    EXPECT_DOUBLE_EQ(rs.floating(2, 0), 15.5);
    EXPECT_THROW(rs.floating(0, 0), DbError);
    EXPECT_THROW(rs.date(0, 0), DbError);
}

TEST(ResultSet, EditsKeepOtherCells) {
    ResultSet rs = sample();
    rs.setCell(0, 1, std::string("99.50"));
    rs.setCell(1, 2, std::nullopt);
    rs.appendRow();
    ASSERT_EQ(rs.rowCount(), 3u);
    EXPECT_TRUE(rs.isNull(2, 0));
    rs.setCell(2, 0, std::string("3"));
    // Removing row 0 moves the others up: the row with id 2 becomes row 0 and the appended one row
    // 1.
    rs.removeRow(0);
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.raw(0, 0), "2");
    EXPECT_TRUE(rs.isNull(0, 2));
    EXPECT_EQ(rs.integer(1, 0), 3);

    // Many edits of one cell must not disturb the rest.
    for (int i = 0; i < 5000; ++i)
        rs.setCell(0, 1, std::string(10, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(rs.raw(0, 0), "2");
    EXPECT_EQ(rs.raw(1, 0), "3");
    // The last pass has i = 4999, and 4999 % 26 is 7, so the cell ends as ten letters h.
    EXPECT_EQ(rs.raw(0, 1), std::string(10, static_cast<char>('a' + 4999 % 26)));
}

} // namespace
