#include "savedsession.h"

#include "sqltext.h"

#include <exception>
#include <string_view>

namespace tav::backup {

SavedSession::SavedSession(db::Connection& conn, std::initializer_list<const char*> variables)
    : conn_(conn) {
    std::string select = "SELECT ";
    for (const char* v : variables)
        select += std::string(select.size() > 7 ? ", " : "") + "@@SESSION." + v;
    const db::ResultSet rs = conn.executeDirect(select);
    restore_ = "SET SESSION ";
    size_t column = 0;
    for (const char* v : variables) {
        if (column > 0)
            restore_ += ", ";
        restore_ += std::string(v) + " = ";
        const std::string_view value = rs.raw(0, column);
        if (rs.isNull(0, column))
            restore_ += "NULL";
        else if (!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos)
            restore_ += value; // the switches take numbers, not the text '1'
        else
            appendQuotedText(restore_, value);
        ++column;
    }
}

SavedSession::~SavedSession() {
    try {
        conn_.executeDirect(restore_);
    } catch (const std::exception&) {
        // A session that is gone has no settings to give back.
    }
}

} // namespace tav::backup
