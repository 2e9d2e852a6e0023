/*
 * Turns the current values of session variables into one SET statement, which SavedSession builds
 * when constructed and runs when destroyed.
 */
#include "savedsession.h"

#include "sqltext.h"

#include <exception>
#include <string_view>

namespace tav::backup {

std::string sessionSetter(db::Connection& conn, std::initializer_list<const char*> variables) {
    std::string select = "SELECT ";
    // "SELECT " is 7 characters long, so only the first variable goes without a comma.
    for (const char* v : variables)
        select += std::string(select.size() > 7 ? ", " : "") + "@@SESSION." + v;
    const db::ResultSet rs = conn.executeDirect(select);
    std::string set = "SET SESSION ";
    size_t column = 0;
    for (const char* v : variables) {
        if (column > 0)
            set += ", ";
        set += std::string(v) + " = ";
        const std::string_view value = rs.raw(0, column);
        // An empty value, as sql_mode may have, must reach the quoting branch: it holds no
        // non-digit either, and bare it would leave nothing after the "=".
        if (rs.isNull(0, column))
            set += "NULL";
        else if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos)
            set += value; // the switches take numbers, not the text '1'
        else
            appendQuotedText(set, value);
        ++column;
    }
    return set;
}

SavedSession::SavedSession(db::Connection& conn, std::initializer_list<const char*> variables)
    : conn_(conn), restore_(sessionSetter(conn, variables)) {}

SavedSession::~SavedSession() {
    // An exception leaving a destructor would end the program.
    try {
        conn_.executeDirect(restore_);
    } catch (const std::exception&) {
        // A session that is gone has no settings to give back.
    }
}

} // namespace tav::backup
