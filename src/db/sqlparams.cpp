#include "sqlparams.h"

namespace tav::db {

namespace {

bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Index just past a quoted run that starts with `quote` at `pos`. Inside it a
// doubled quote is a quote; backslash escapes apply to strings, not to
// backquoted identifiers. An unterminated run ends at the end of the text.
size_t skipQuoted(std::string_view s, size_t pos, char quote) {
    for (size_t i = pos + 1; i < s.size(); ++i) {
        if (s[i] == '\\' && quote != '`') {
            ++i;
        } else if (s[i] == quote) {
            if (i + 1 < s.size() && s[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return s.size();
}

// Index just past the comment starting at `pos`, or `pos` when none starts there.
size_t skipComment(std::string_view s, size_t pos) {
    char c = s[pos];
    char next = pos + 1 < s.size() ? s[pos + 1] : '\0';
    // The server takes "--" as a comment only when blank or control follows.
    bool dashes = c == '-' && next == '-' &&
                  (pos + 2 == s.size() || static_cast<unsigned char>(s[pos + 2]) <= ' ');
    if (c == '#' || dashes) {
        size_t end = s.find('\n', pos);
        return end == std::string_view::npos ? s.size() : end;
    }
    if (c == '/' && next == '*') {
        size_t end = s.find("*/", pos + 2);
        return end == std::string_view::npos ? s.size() : end + 2;
    }
    return pos;
}

} // namespace

ParsedStatement parseNamedParameters(std::string_view sql) {
    ParsedStatement out;
    out.sql.reserve(sql.size());
    // Where a run of trailing semicolons starts in out.sql; npos once code follows.
    size_t trailingSemicolon = std::string::npos;

    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            size_t end = skipQuoted(sql, i, c);
            out.sql.append(sql.substr(i, end - i));
            trailingSemicolon = std::string::npos;
            i = end;
        } else if (size_t end = skipComment(sql, i); end != i) {
            out.sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
            out.sql.append("::");
            trailingSemicolon = std::string::npos;
            i += 2;
        } else if (c == ':' && i + 1 < sql.size() && isNameChar(sql[i + 1])) {
            size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end]))
                ++end;
            out.names.emplace_back(sql.substr(i + 1, end - i - 1));
            out.sql.push_back('?');
            trailingSemicolon = std::string::npos;
            i = end;
        } else {
            if (c == ';') {
                if (trailingSemicolon == std::string::npos)
                    trailingSemicolon = out.sql.size();
            } else if (!isSpace(c)) {
                trailingSemicolon = std::string::npos;
            }
            out.sql.push_back(c);
            ++i;
        }
    }
    if (trailingSemicolon != std::string::npos)
        out.sql.resize(trailingSemicolon);
    while (!out.sql.empty() && isSpace(out.sql.back()))
        out.sql.pop_back();
    return out;
}

} // namespace tav::db
