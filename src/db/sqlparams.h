#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav::db {

// A statement with its ":name" parameters turned into '?' placeholders.
struct ParsedStatement {
    std::string sql;                // the text to prepare
    std::vector<std::string> names; // one per placeholder, in order; a name may repeat
};

// Finds ":name" parameters (name = ASCII letters, digits, underscore) outside
// string literals, backquoted identifiers and comments. "::" and a colon not
// followed by a name character stay as they are. A trailing ";" is dropped,
// since a prepared statement must be a single statement without one.
ParsedStatement parseNamedParameters(std::string_view sql);

} // namespace tav::db
