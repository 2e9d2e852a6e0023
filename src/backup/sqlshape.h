#pragma once
// How a dump's statement looks, read just far enough for the import to tell
// what it may do with it: whether it is certainly one INSERT, which table it
// fills, whether its rows are made of literal values, and those rows as LOAD
// DATA lines. Nothing here runs a statement.

#include <string>
#include <string_view>
#include <vector>

namespace tav::backup {

// sql[i] opens an apostrophe or backquote string; moves i onto its closing
// quote. False when the string is not closed.
bool skipQuoted(std::string_view sql, size_t& i, bool backslashEscapes);

// True for an INSERT that is certainly one statement and may be joined to
// others with ";": every quote closed, and no semicolon, comment or double
// quote (an identifier under ANSI_QUOTES) outside apostrophes and backquotes.
bool batchable(std::string_view sql, bool backslashEscapes);

// The target of "INSERT [IGNORE] [INTO] name" (plain or backquoted, in the
// current database) and, for "INSERT INTO name VALUES", where the rows start.
struct InsertShape {
    std::string table; // empty when not one of these forms
    size_t values = 0;
};
InsertShape insertShape(std::string_view sql);

// "(v, …), (v, …)" from i to the end, every value constant; the value in
// column autoIncrement (when >= 0) must be a nonzero integer, so that no row
// generates an id (a shared INSERT would leave another LAST_INSERT_ID()).
bool literalRows(std::string_view sql, size_t i, bool backslashEscapes, int autoIncrement);

// The rows "(v, …), (v, …)" from i to the end as lines for LOAD DATA (tab
// between fields, "\N" for NULL, backslash escapes), appended to out and
// counted in rows; false unless every value means there what it means in the
// INSERT (a plain quoted text, NULL, or a decimal number for a column whose
// numeric flag is set) and every row fills every column.
bool tsvRows(std::string_view sql, size_t i, bool backslashEscapes,
             const std::vector<bool>& numeric, std::string& out, size_t& rows);

// Case-insensitive keyword at the start, not followed by a letter or digit.
bool startsWithWord(std::string_view sql, std::string_view upperWord);

// The table a plain "INSERT INTO t VALUES (…), …" of constant values fills in
// the current database; empty for any other statement.
std::string literalInsertTable(std::string_view sql, bool backslashEscapes);
// The table a plain "CREATE TABLE t (…" makes in the current database; empty
// for any other statement (IF NOT EXISTS may leave rows in place).
std::string createdTable(std::string_view sql);
// The one table of "DROP TABLE IF EXISTS t"; empty for any other statement.
std::string droppedTable(std::string_view sql);

} // namespace tav::backup
