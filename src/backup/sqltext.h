#pragma once
// The pieces of SQL text a dump is built from. Everything works on the
// server's UTF-8 bytes, so no value passes through a conversion.

#include "resultset.h"

#include <string>
#include <string_view>

namespace tav::backup {

// `name`, with every backquote inside doubled: no name can end its quotes.
void appendIdentifier(std::string& out, std::string_view name);
std::string quoteIdentifier(std::string_view name);

// 'text' escaped for MariaDB: apostrophe doubled, backslash doubled, NUL as
// \0, line feed as \n, carriage return as \r, Ctrl-Z as \Z. The result never
// holds a line break, so a value cannot end or start a line of the dump.
void appendQuotedText(std::string& out, std::string_view text);

// One value of an INSERT line, by the kind of its column:
//   NULL                  NULL
//   Decimal               the server's digits without trailing fractional
//                         zeros, unquoted (12.50 -> 12.5, 2.0000 -> 2)
//   Floating              the server's text, unquoted (a DOUBLE's text reads
//                         back equal; FLOAT goes through appendSingleFloat)
//   Binary                0x followed by hex digits ('' when empty)
//   everything else       quoted text (whole numbers too, as '7')
void appendValue(std::string& out, db::ColumnKind kind, const char* value, size_t length);
// A FLOAT value given as the server's text of it as a DOUBLE (exact): the
// shortest text that reads back as the same FLOAT (16777216, 3.14).
void appendSingleFloat(std::string& out, std::string_view doubleText);

inline void appendNull(std::string& out) {
    out += "NULL";
}

// A name on a comment line: control characters become blanks, so a name
// holding a line break cannot put a statement of its own on the next line.
std::string commentSafe(std::string_view name);

// A delimiter for DELIMITER lines: text followed by it holds it only at the end.
std::string pickDelimiter(std::string_view text);

} // namespace tav::backup
