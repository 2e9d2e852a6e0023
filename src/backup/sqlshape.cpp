/*
 * Parses the text of one SQL statement by hand, moving an index i from left to right past whatever
 * the small readers recognise. Text outside the known forms gives false or an empty name, so a
 * caller can fall back on treating the statement as opaque. insertShape finds the table and the
 * position of the rows; literalRows and tsvRows take that position and share walkRows, one
 * plugging in literal to check values, the other loadField to rewrite them. The functions keep no
 * state between calls, and the answers depend on backslashEscapes matching the way the server
 * reads strings.
 */
#include "sqlshape.h"

#include <array>
#include <cctype>

namespace tav::backup {

namespace {

// Control characters count as blanks too. The cast matters where char is signed: without it the
// bytes of UTF-8 letters would be negative and pass as blanks.
bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Bytes from 0x80 up are not word characters, so an unquoted word ends at the first non-ASCII
// letter.
constexpr std::array<bool, 256> kWordChars = [] {
    std::array<bool, 256> word{};
    for (int c = 0; c < 256; ++c)
        word[c] = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                  c == '_' || c == '$';
    return word;
}();

bool wordChar(char c) {
    return kWordChars[static_cast<unsigned char>(c)];
}

// Case-insensitive keyword at i, not followed by a letter or digit.
bool keyword(std::string_view sql, size_t& i, std::string_view upperWord) {
    // Needs i <= sql.size(), or the unsigned subtraction wraps round. On a mismatch i stays where
    // it was, so a caller can try another word at the same place.
    if (sql.size() - i < upperWord.size())
        return false;
    // Clearing bit 0x20 turns a lower-case letter into its capital; upperWord must therefore
    // consist of capital letters only.
    for (size_t k = 0; k < upperWord.size(); ++k)
        if ((sql[i + k] & ~0x20) != upperWord[k])
            return false;
    const size_t end = i + upperWord.size();
    // Underscore and dollar sign also continue a word: "INTO_x" is not the keyword INTO, while
    // "INTO`x`" is.
    if (end < sql.size() && wordChar(sql[end]))
        return false;
    i = end;
    return true;
}

bool skipBlanks(std::string_view sql, size_t& i) {
    const size_t start = i;
    while (i < sql.size() && blank(sql[i]))
        ++i;
    return i > start;
}

// A plain or backquoted name at i; moves i past it. Empty when there is none.
std::string name(std::string_view sql, size_t& i) {
    std::string name;
    if (i < sql.size() && sql[i] == '`') {
        // Each round copies the piece up to the next backquote. For `a``b` the first round adds
        // "a", sees the second backquote and adds one, and the next round adds "b". An unclosed
        // name gives an empty result, and i may already have moved by then.
        for (size_t from = i + 1;;) {
            const size_t close = sql.find('`', from);
            if (close == std::string_view::npos)
                return {};
            name.append(sql.data() + from, close - from);
            i = close + 1;
            if (i == sql.size() || sql[i] != '`')
                return name;
            name += '`'; // a doubled backquote stands for one
            from = i + 1;
        }
    }
    const size_t start = i;
    while (i < sql.size() && wordChar(sql[i]))
        ++i;
    return std::string(sql.substr(start, i - start));
}

// One constant value at i: a quoted string (with a character set introducer
// or an X, B or N prefix), a number, NULL, TRUE or FALSE. Moves i past it.
// nonzeroInteger: it is an integer other than zero.
bool literal(std::string_view sql, size_t& i, bool backslashEscapes, bool& nonzeroInteger) {
    nonzeroInteger = false;
    if (i == sql.size())
        return false;
    const char c = sql[i];
    if (c == '\'') {
        const size_t open = i;
        if (!skipQuoted(sql, i, backslashEscapes))
            return false;
        // Our dumps quote whole numbers ('7'): such a text gives the number
        // itself, so it generates no id either.
        const std::string_view text = sql.substr(open + 1, i - open - 1);
        // Up to 18 digits are accepted, which fit a 64-bit integer. '007' passes, '000' does not,
        // since a zero can make the server generate an id just as NULL does.
        nonzeroInteger = !text.empty() && text.size() < 19 &&
                         text.find_first_not_of("0123456789") == std::string_view::npos &&
                         text.find_first_not_of('0') != std::string_view::npos;
        ++i;
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
        size_t k = i;
        if (sql[k] == '-' || sql[k] == '+')
            ++k;
        const size_t digits = k;
        bool zero = true, integer = true;
        // A 0x or 0b constant is a valid value but does not count as an integer, so it cannot
        // stand in the auto-increment column.
        if (k + 1 < sql.size() && sql[k] == '0' && (sql[k + 1] == 'x' || sql[k + 1] == 'b')) {
            k += 2;
            integer = false;
            while (k < sql.size() && std::isxdigit(static_cast<unsigned char>(sql[k])))
                ++k;
        } else {
            for (; k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k])); ++k)
                zero = zero && sql[k] == '0';
            if (k < sql.size() && sql[k] == '.') {
                integer = false;
                for (++k; k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k]));)
                    ++k;
            }
            if (k < sql.size() && (sql[k] == 'e' || sql[k] == 'E')) {
                integer = false;
                ++k;
                if (k < sql.size() && (sql[k] == '-' || sql[k] == '+'))
                    ++k;
                while (k < sql.size() && std::isdigit(static_cast<unsigned char>(sql[k])))
                    ++k;
            }
        }
        // Refuses a lone sign and a number that runs into a word, such as "12ab". Whatever else
        // follows, an operator for example, is left for walkRows to refuse.
        if (k == digits || (k < sql.size() && wordChar(sql[k])))
            return false;
        nonzeroInteger = integer && !zero;
        i = k;
        return true;
    }
    if (!wordChar(c))
        return false;
    size_t k = i;
    while (k < sql.size() && wordChar(sql[k]))
        ++k;
    const std::string_view word = sql.substr(i, k - i);
    size_t w = 0;
    // nonzeroInteger stays false here, even for TRUE, so none of these words is accepted in an
    // auto-increment column.
    if (keyword(word, w, "NULL") || keyword(word, w, "TRUE") || keyword(word, w, "FALSE")) {
        i = k;
        return true;
    }
    // _utf8mb4'…', _binary '…', X'…', B'…', N'…'
    const bool prefix =
        word.size() == 1 && std::string_view("xXbBnN").find(c) != std::string_view::npos;
    if (c != '_' && !prefix)
        return false;
    // Blanks may stand between a character set introducer and its string, but a one-letter prefix
    // has to touch the quote: "X '41'" is refused.
    if (!prefix)
        skipBlanks(sql, k);
    if (k == sql.size() || sql[k] != '\'')
        return false;
    i = k;
    // The inner result is dropped on purpose: _binary '7' is a constant, but it is not reported as
    // a nonzero integer. The recursion goes one level deep, as sql[k] is known to be an
    // apostrophe.
    bool unused = false;
    return literal(sql, i, backslashEscapes && !prefix, unused);
}

// Walks the rows "(v, …), (v, …)" from i to the end: value(column, i) reads
// the value at i and moves i past it, false for one it does not take;
// rowEnd(columns) follows each row's ")".
template <typename Value, typename RowEnd>
bool walkRows(std::string_view sql, size_t i, Value value, RowEnd rowEnd) {
    for (;;) {
        // i must stand exactly on "(", as blanks before the first row are not skipped. The same
        // test refuses a comma after the last row, because the text then ends where a row should
        // open.
        if (i == sql.size() || sql[i] != '(')
            return false;
        ++i;
        for (size_t column = 0;; ++column) {
            skipBlanks(sql, i);
            if (i == sql.size() || !value(column, i))
                return false;
            skipBlanks(sql, i);
            if (i == sql.size())
                return false;
            if (sql[i++] == ')') {
                if (!rowEnd(column + 1))
                    return false;
                break;
            }
            if (sql[i - 1] != ',')
                return false;
        }
        skipBlanks(sql, i);
        if (i == sql.size())
            return true;
        // Anything but a comma after a row fails, so a trailing ON DUPLICATE KEY UPDATE or a
        // semicolon makes the whole statement unfit.
        if (sql[i++] != ',')
            return false;
        skipBlanks(sql, i);
    }
}

// c as LOAD DATA reads it back with backslash escapes.
void appendLoadChar(std::string& out, char c) {
    // Tab and line feed separate fields and lines in the data, so a raw one inside a value would
    // split it. Doubling the backslash also keeps a text consisting of \N apart from the NULL
    // mark.
    switch (c) {
    case '\\':
        out += "\\\\";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\0':
        out += "\\0";
        break;
    default:
        out += c;
    }
}

// Characters that end a run of text copied as it stands.
constexpr std::array<bool, 256> kTextStops = [] {
    std::array<bool, 256> stops{};
    for (unsigned char c : {'\'', '\\', '\t', '\n', '\0'})
        stops[c] = true;
    return stops;
}();

// The value at i as a field for LOAD DATA, when it means there what it means
// in the INSERT: a plain quoted text, NULL, or a decimal number for a numeric
// column. Moves i past it; false for anything else.
bool loadField(std::string_view sql, size_t& i, bool backslashEscapes, bool numeric,
               std::string& out) {
    const char c = sql[i];
    if (c == '\'') {
        // Copies plain runs whole and stops only at characters listed in kTextStops. The text is
        // decoded as the INSERT would read it and encoded again for LOAD DATA in the same pass.
        for (++i;;) {
            size_t run = i;
            while (run < sql.size() && !kTextStops[static_cast<unsigned char>(sql[run])])
                ++run;
            out.append(sql.data() + i, run - i);
            if ((i = run) == sql.size())
                return false;
            const char d = sql[i++];
            if (d == '\'') {
                if (i < sql.size() && sql[i] == '\'') {
                    out += '\'';
                    ++i;
                    continue;
                }
                return true;
            }
            // Reached for tab, line feed and NUL, and for a backslash when it is an ordinary
            // character; that backslash is then doubled, since the output always uses backslash
            // escapes.
            if (d != '\\' || !backslashEscapes) {
                appendLoadChar(out, d);
                continue;
            }
            if (i == sql.size())
                return false;
            switch (const char e = sql[i++]) {
            case '0':
                out += "\\0";
                break;
            case 'b':
                out += '\b';
                break;
            case 'n':
                out += "\\n";
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += "\\t";
                break;
            case 'Z':
                out += '\032';
                break;
            case '%':
            // 'a\%' means a, backslash, percent sign in the INSERT, so the backslash is written
            // doubled to survive the reading of the field.
            case '_': // the server keeps these two escapes
                out += "\\\\";
                out += e;
                break;
            default:
                appendLoadChar(out, e);
            }
        }
    }
    size_t k = i;
    // A sign belongs to the word only at its start or after an exponent's e: "1e-5" is taken
    // whole, while "1-2" stops after the 1 and walkRows then refuses the minus.
    while (k < sql.size() && (wordChar(sql[k]) || sql[k] == '.' ||
                              ((sql[k] == '-' || sql[k] == '+') &&
                               (k == i || sql[k - 1] == 'e' || sql[k - 1] == 'E'))))
        ++k;
    const std::string_view word = sql.substr(i, k - i);
    size_t w = 0;
    // The length test is needed because this word may contain dots and signs, which keyword
    // accepts as an end: "NULL.5" must not become a NULL.
    if (keyword(word, w, "NULL") && w == word.size()) {
        out += "\\N";
    } else {
        bool nonzeroInteger = false;
        size_t end = i;
        const bool number =
            std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
        // Hexadecimal and bit constants are refused because their characters would be read as text
        // in a field. The end != k test makes sure literal took the same stretch that is copied.
        if (!number || !numeric || word.find_first_of("xXbB") != std::string_view::npos ||
            !literal(sql, end, false, nonzeroInteger) || end != k)
            return false;
        out += word;
    }
    i = k;
    return true;
}

} // namespace

// Needs i < sql.size(). A doubled quote is stepped over as content. After a false return i lies at
// or past the end and must not be used as an index.
bool skipQuoted(std::string_view sql, size_t& i, bool backslashEscapes) {
    const char quote = sql[i];
    for (++i; i < sql.size(); ++i) {
        if (quote == '\'' && backslashEscapes && sql[i] == '\\') {
            ++i;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote)
                ++i;
            else
                return true;
        }
    }
    return false;
}

bool batchable(std::string_view sql, bool backslashEscapes) {
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || i == sql.size() || !blank(sql[i]))
        return false;
    // Deliberately strict: "--" is refused even in "5--3", where it is only arithmetic. skipQuoted
    // leaves i on the closing quote, and the loop's own step moves past it.
    for (; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '`') {
            if (!skipQuoted(sql, i, backslashEscapes))
                return false;
        } else if (c == ';' || c == '"' || c == '#' ||
                   (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
            return false;
        }
    }
    return true;
}

InsertShape insertShape(std::string_view sql) {
    InsertShape shape;
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || !skipBlanks(sql, i))
        return shape;
    // Cleared by IGNORE or a missing INTO: the table is still reported, but values stays 0,
    // meaning no rows to read. A column list ends the same way, as VALUES does not follow the
    // name.
    bool plain = true;
    if (keyword(sql, i, "IGNORE")) {
        plain = false;
        skipBlanks(sql, i);
    }
    if (keyword(sql, i, "INTO"))
        skipBlanks(sql, i);
    else
        plain = false;
    std::string table = name(sql, i);
    if (table.empty() || (i < sql.size() && sql[i] == '.'))
        return shape;
    shape.table = std::move(table);
    if (plain && skipBlanks(sql, i) && keyword(sql, i, "VALUES")) {
        skipBlanks(sql, i);
        // For "INSERT INTO t VALUES (1)" this is 21, the index of the opening parenthesis.
        shape.values = i;
    }
    return shape;
}

bool literalRows(std::string_view sql, size_t i, bool backslashEscapes, int autoIncrement) {
    if (autoIncrement < -1)
        return false;
    return walkRows(
        sql, i,
        [&](size_t column, size_t& at) {
            bool nonzeroInteger = false;
            // With autoIncrement 0, "('7', 'x')" passes, while "(NULL, 'x')" and "(0, 'x')" fail.
            // With -1 no column matches and constant values are enough.
            return literal(sql, at, backslashEscapes, nonzeroInteger) &&
                   (static_cast<int>(column) != autoIncrement || nonzeroInteger);
        },
        [](size_t) { return true; });
}

bool tsvRows(std::string_view sql, size_t i, bool backslashEscapes,
             const std::vector<bool>& numeric, std::string& out, size_t& rows) {
    // With numeric {true, false}, "(7, 'a'), (8, NULL)" appends 7, tab, a, line feed, then 8, tab,
    // \N, line feed, and adds 2 to rows. On false, out and rows keep what was added before the
    // failure, so only a true result makes them usable.
    return walkRows(
        sql, i,
        [&](size_t column, size_t& at) {
            // Stops a row with too many values before numeric is indexed out of range; the
            // comparison at the row's end catches one with too few.
            if (column == numeric.size())
                return false;
            if (column != 0)
                out += '\t';
            return loadField(sql, at, backslashEscapes, numeric[column], out);
        },
        [&](size_t columns) {
            out += '\n';
            ++rows;
            return columns == numeric.size();
        });
}

bool startsWithWord(std::string_view sql, std::string_view upperWord) {
    // Blanks before the word are not skipped; StatementReader hands out statements already
    // trimmed.
    size_t i = 0;
    return keyword(sql, i, upperWord);
}

std::string createdTable(std::string_view sql) {
    size_t i = 0;
    if (!keyword(sql, i, "CREATE") || !skipBlanks(sql, i) || !keyword(sql, i, "TABLE") ||
        !skipBlanks(sql, i))
        return {};
    // Looks ahead with a copy, so i stays on the name. A backquoted table called `if` still
    // passes, as it starts with a backquote.
    if (size_t k = i; keyword(sql, k, "IF"))
        return {};
    std::string table = name(sql, i);
    skipBlanks(sql, i);
    // Requiring the parenthesis turns away "CREATE TABLE a LIKE b" and names qualified with a
    // database.
    if (table.empty() || i == sql.size() || sql[i] != '(')
        return {};
    return table;
}

std::string droppedTable(std::string_view sql) {
    size_t i = 0;
    if (!keyword(sql, i, "DROP") || !skipBlanks(sql, i) || !keyword(sql, i, "TABLE") ||
        !skipBlanks(sql, i) || !keyword(sql, i, "IF") || !skipBlanks(sql, i) ||
        !keyword(sql, i, "EXISTS") || !skipBlanks(sql, i))
        return {};
    std::string table = name(sql, i);
    skipBlanks(sql, i);
    // The name must end the statement: "DROP TABLE IF EXISTS a, b" gives an empty result instead
    // of just a.
    return i == sql.size() ? table : std::string();
}

std::string literalInsertTable(std::string_view sql, bool backslashEscapes) {
    InsertShape shape = insertShape(sql);
    if (shape.values == 0 || !literalRows(sql, shape.values, backslashEscapes, -1))
        return {};
    return std::move(shape.table);
}

} // namespace tav::backup
