#include "importexecutor.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tav::backup {

namespace {

// A batch is one round trip and, for transactional tables, one transaction.
constexpr size_t kBatchStatements = 20000;
constexpr size_t kBatchBytes = 4 << 20;
// Room in a packet for the statements around the batch and the packet header.
constexpr size_t kPacketMargin = 1024;

constexpr unsigned kParseError = 1064;      // ER_PARSE_ERROR
constexpr unsigned kEmptyQuery = 1065;      // ER_EMPTY_QUERY
constexpr unsigned kLockWaitTimeout = 1205; // ER_LOCK_WAIT_TIMEOUT
constexpr unsigned kDeadlock = 1213;        // ER_LOCK_DEADLOCK

bool blank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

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
    if (sql.size() - i < upperWord.size())
        return false;
    for (size_t k = 0; k < upperWord.size(); ++k)
        if ((sql[i + k] & ~0x20) != upperWord[k])
            return false;
    const size_t end = i + upperWord.size();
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

// sql[i] opens an apostrophe or backquote string; moves i onto its closing
// quote. False when the string is not closed.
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

// A plain or backquoted name at i; moves i past it. Empty when there is none.
std::string name(std::string_view sql, size_t& i) {
    std::string name;
    if (i < sql.size() && sql[i] == '`') {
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

// True for an INSERT that is certainly one statement and may be joined to
// others with ";": every quote closed, and no semicolon, comment or double
// quote (an identifier under ANSI_QUOTES) outside apostrophes and backquotes.
bool batchable(std::string_view sql, bool backslashEscapes) {
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || i == sql.size() || !blank(sql[i]))
        return false;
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

// The target of "INSERT [IGNORE] [INTO] name" (plain or backquoted, in the
// current database) and, for "INSERT INTO name VALUES", where the rows start.
struct InsertShape {
    std::string table; // empty when not one of these forms
    size_t values = 0;
};

InsertShape insertShape(std::string_view sql) {
    InsertShape shape;
    size_t i = 0;
    if (!keyword(sql, i, "INSERT") || !skipBlanks(sql, i))
        return shape;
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
        shape.values = i;
    }
    return shape;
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
    if (keyword(word, w, "NULL") || keyword(word, w, "TRUE") || keyword(word, w, "FALSE")) {
        i = k;
        return true;
    }
    // _utf8mb4'…', _binary '…', X'…', B'…', N'…'
    const bool prefix =
        word.size() == 1 && std::string_view("xXbBnN").find(c) != std::string_view::npos;
    if (c != '_' && !prefix)
        return false;
    if (!prefix)
        skipBlanks(sql, k);
    if (k == sql.size() || sql[k] != '\'')
        return false;
    i = k;
    bool unused = false;
    return literal(sql, i, backslashEscapes && !prefix, unused);
}

// Walks the rows "(v, …), (v, …)" from i to the end: value(column, i) reads
// the value at i and moves i past it, false for one it does not take;
// rowEnd(columns) follows each row's ")".
template <typename Value, typename RowEnd>
bool walkRows(std::string_view sql, size_t i, Value value, RowEnd rowEnd) {
    for (;;) {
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
        if (sql[i++] != ',')
            return false;
        skipBlanks(sql, i);
    }
}

// "(v, …), (v, …)" from i to the end, every value constant; the value in
// column autoIncrement (when >= 0) must be a nonzero integer, so that no row
// generates an id (a shared INSERT would leave another LAST_INSERT_ID()).
bool literalRows(std::string_view sql, size_t i, bool backslashEscapes, int autoIncrement) {
    if (autoIncrement < -1)
        return false;
    return walkRows(
        sql, i,
        [&](size_t column, size_t& at) {
            bool nonzeroInteger = false;
            return literal(sql, at, backslashEscapes, nonzeroInteger) &&
                   (static_cast<int>(column) != autoIncrement || nonzeroInteger);
        },
        [](size_t) { return true; });
}

// c as LOAD DATA reads it back with backslash escapes.
void appendLoadChar(std::string& out, char c) {
    switch (c) {
    case '\\': out += "\\\\"; break;
    case '\t': out += "\\t"; break;
    case '\n': out += "\\n"; break;
    case '\0': out += "\\0"; break;
    default: out += c;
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
            if (d != '\\' || !backslashEscapes) {
                appendLoadChar(out, d);
                continue;
            }
            if (i == sql.size())
                return false;
            switch (const char e = sql[i++]) {
            case '0': out += "\\0"; break;
            case 'b': out += '\b'; break;
            case 'n': out += "\\n"; break;
            case 'r': out += '\r'; break;
            case 't': out += "\\t"; break;
            case 'Z': out += '\032'; break;
            case '%':
            case '_': // the server keeps these two escapes
                out += "\\\\";
                out += e;
                break;
            default: appendLoadChar(out, e);
            }
        }
    }
    size_t k = i;
    while (k < sql.size() && (wordChar(sql[k]) || sql[k] == '.' ||
                              ((sql[k] == '-' || sql[k] == '+') &&
                               (k == i || sql[k - 1] == 'e' || sql[k - 1] == 'E'))))
        ++k;
    const std::string_view word = sql.substr(i, k - i);
    size_t w = 0;
    if (keyword(word, w, "NULL") && w == word.size()) {
        out += "\\N";
    } else {
        bool nonzeroInteger = false;
        size_t end = i;
        const bool number =
            std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
        if (!number || !numeric || word.find_first_of("xXbB") != std::string_view::npos ||
            !literal(sql, end, false, nonzeroInteger) || end != k)
            return false;
        out += word;
    }
    i = k;
    return true;
}

// The rows "(v, …), (v, …)" from i to the end as lines for LOAD DATA (tab
// between fields, "\N" for NULL, backslash escapes); false unless every
// value is one loadField takes and every row fills every column.
bool tsvRows(std::string_view sql, size_t i, bool backslashEscapes,
             const std::vector<bool>& numeric, std::string& out, size_t& rows) {
    return walkRows(
        sql, i,
        [&](size_t column, size_t& at) {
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
    size_t i = 0;
    return keyword(sql, i, upperWord);
}

std::string quotedName(const std::string& name) {
    std::string quoted = "`";
    for (char c : name) {
        quoted += c;
        if (c == '`')
            quoted += '`';
    }
    return quoted + '`';
}

// From the server's own SHOW CREATE TABLE of an InnoDB table: the statements
// that drop and give back its ordinary indexes, in their order. Nothing for
// a table whose indexes another definition may lean on (foreign keys),
// whose order among other kinds of index could change, or whose storage is
// out of the ordinary.
bool ordinaryKeys(const std::string& table, std::string_view create, std::string& drop,
                  std::string& add) {
    for (std::string_view word : {"FOREIGN KEY", "FULLTEXT", "SPATIAL", "VECTOR", "PARTITION",
                                  "SYSTEM VERSIONING", "REFERENCES"})
        if (create.find(word) != std::string_view::npos)
            return false;
    const size_t close = create.rfind("\n)");
    const size_t closeLine = create.rfind("\n) ENGINE=InnoDB");
    if (close == std::string_view::npos || close != closeLine)
        return false;
    const std::string prefix = "ALTER TABLE " + quotedName(table) + ' ';
    for (size_t from = 0; from < close;) {
        size_t end = create.find('\n', from);
        std::string_view line = create.substr(from, end - from);
        from = end + 1;
        if (!line.starts_with("  KEY `"))
            continue;
        line.remove_prefix(2);
        if (line.ends_with(','))
            line.remove_suffix(1);
        size_t i = 4;
        if (!skipQuoted(line, i, false))
            return false;
        drop += (drop.empty() ? prefix : std::string(", ")) + "DROP KEY ";
        drop += line.substr(4, i - 3);
        add += (add.empty() ? prefix : std::string(", ")) + "ADD ";
        add += line;
    }
    return !drop.empty();
}


} // namespace

std::string createdTable(std::string_view sql) {
    size_t i = 0;
    if (!keyword(sql, i, "CREATE") || !skipBlanks(sql, i) || !keyword(sql, i, "TABLE") ||
        !skipBlanks(sql, i))
        return {};
    if (size_t k = i; keyword(sql, k, "IF"))
        return {};
    std::string table = name(sql, i);
    skipBlanks(sql, i);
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
    return i == sql.size() ? table : std::string();
}

std::string literalInsertTable(std::string_view sql, bool backslashEscapes) {
    InsertShape shape = insertShape(sql);
    if (shape.values == 0 || !literalRows(sql, shape.values, backslashEscapes, -1))
        return {};
    return std::move(shape.table);
}

ImportExecutor::ImportExecutor(db::Connection& conn, bool deferKeys)
    : conn_(conn), mayDeferKeys_(deferKeys) {
    pending_.reserve(kBatchBytes + 64 * 1024);
}

ImportExecutor::~ImportExecutor() {
    // A run ended by an unreadable file still leaves every table whole.
    if (!deferredTable_.empty())
        quietly(restoreSql_);
}

bool ImportExecutor::feed(std::string_view sql) {
    if (feedStatement(sql))
        return true;
    if (!deferredTable_.empty()) {
        quietly(restoreSql_);
        deferredTable_.clear();
    }
    return false;
}

bool ImportExecutor::feedStatement(std::string_view sql) {
    const bool backslashEscapes = conn_.sessionState().backslashEscapes;
    // Rows of literal values are one statement by themselves (no delimiter,
    // comment or other quote can hide among them); anything else is checked.
    const InsertShape shape = insertShape(sql);
    const Table* target = nullptr;
    size_t values = 0;
    if (shape.values != 0) {
        target = &table(shape.table);
        if (target->transactional &&
            literalRows(sql, shape.values, backslashEscapes, target->autoIncrement))
            values = shape.values;
    }
    if (values == 0 && !batchable(sql, backslashEscapes)) {
        if (!flush() || !restoreKeys())
            return false;
        // Anything but a SET may change tables and triggers; a SET may change
        // the character set.
        if (!startsWithWord(sql, "SET"))
            tables_.clear();
        loadCharset_.clear();
        if (!runAlone(sql))
            return false;
        freshTable_ = mayDeferKeys_ ? createdTable(sql) : std::string();
        return true;
    }
    if (!deferredTable_.empty() && shape.table != deferredTable_ && (!flush() || !restoreKeys()))
        return false;
    if (!target && !shape.table.empty())
        target = &table(shape.table);
    const bool transactional = target && target->transactional;

    bool joins = values != 0 && !parts_.empty() && parts_.back().values == values &&
                 part(parts_.size() - 1).substr(0, values) == sql.substr(0, values);
    const size_t cost = joins ? sql.size() - values + 1 : sql.size() + 2;
    const bool full =
        parts_.size() >= kBatchStatements || pendingText_ + cost > batchLimit();
    if (!parts_.empty() && (transactional != pendingTransactional_ || full)) {
        // A first batch that is full: a big table is on its way in.
        if (full && pendingFresh_ && shape.table == freshTable_)
            deferKeys(freshTable_);
        if (!flush())
            return false;
        joins = false;
    }
    if (parts_.empty()) {
        pendingTransactional_ = transactional;
        pendingText_ = 0;
        pendingFresh_ = transactional && !freshTable_.empty() && shape.table == freshTable_;
    } else if (shape.table != freshTable_) {
        pendingFresh_ = false;
    }
    parts_.push_back({pending_.size(), sql.size(), values, joins});
    pendingText_ += joins ? cost : sql.size() + 2;
    pending_ += sql;
    return true;
}

size_t ImportExecutor::freshRowsWaiting() const {
    if (!pendingFresh_ || freshTable_.empty() ||
        !std::all_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.values != 0; }))
        return 0;
    return parts_.size();
}

void ImportExecutor::discardWaiting() {
    pending_.clear();
    parts_.clear();
    pendingText_ = 0;
    pendingFresh_ = false;
}

bool ImportExecutor::finish() {
    if (flush() && restoreKeys())
        return true;
    if (!deferredTable_.empty()) {
        quietly(restoreSql_);
        deferredTable_.clear();
    }
    return false;
}

void ImportExecutor::deferKeys(const std::string& name) {
    // The ALTERs would commit a transaction of the dump's own.
    const db::Connection::SessionState state = conn_.sessionState();
    if (!state.autocommit || state.inTransaction)
        return;
    std::string drop, add;
    try {
        const std::string table = quotedName(name);
        if (conn_.query("SELECT 1 FROM " + table + " LIMIT 1").rowCount() != 0)
            return;
        const std::string create =
            conn_.query("SHOW CREATE TABLE " + table).text(0, 1).toStdString();
        if (!ordinaryKeys(name, create, drop, add))
            return;
        conn_.executeDirect(drop);
    } catch (const db::DbError&) {
        return;
    }
    deferredTable_ = name;
    restoreSql_ = std::move(add);
}

bool ImportExecutor::restoreKeys() {
    if (deferredTable_.empty())
        return true;
    deferredTable_.clear();
    try {
        conn_.executeDirect(restoreSql_);
        return true;
    } catch (const db::DbError& e) {
        fail(restoreSql_, e.what());
        return false;
    }
}

std::string_view ImportExecutor::part(size_t i) const {
    return std::string_view(pending_).substr(parts_[i].offset, parts_[i].length);
}

// A failing INSERT of several rows, or a batch in a transaction, must leave
// nothing behind so that its statements can run again one by one: only
// tables of a transactional engine, and without triggers that might write
// elsewhere.
const ImportExecutor::Table& ImportExecutor::table(const std::string& name) {
    if (auto known = tables_.find(name); known != tables_.end())
        return known->second;
    Table t;
    try {
        const db::Params params{{"t", QString::fromStdString(name)}};
        const db::ResultSet rs =
            conn_.query("SELECT t.ENGINE, (SELECT COUNT(*) FROM information_schema.TRIGGERS g "
                        "WHERE g.EVENT_OBJECT_SCHEMA = t.TABLE_SCHEMA AND g.EVENT_OBJECT_TABLE "
                        "= t.TABLE_NAME) "
                        "FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = DATABASE() "
                        "AND t.TABLE_NAME = :t AND t.TABLE_TYPE = 'BASE TABLE'",
                        params);
        t.transactional = rs.rowCount() == 1 &&
                          rs.text(0, 0).compare("InnoDB", Qt::CaseInsensitive) == 0 &&
                          rs.integer(0, 1) == 0;
        // The place of the AUTO_INCREMENT column among the columns a VALUES
        // row fills (invisible ones are left out); unknown when it is invisible.
        const db::ResultSet columns =
            conn_.query("SELECT EXTRA, DATA_TYPE FROM information_schema.COLUMNS WHERE "
                        "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t ORDER BY ORDINAL_POSITION",
                        params);
        int visible = 0;
        t.loadable = t.transactional && columns.rowCount() > 0;
        for (size_t r = 0; r < columns.rowCount(); ++r) {
            const QString extra = columns.text(r, 0).toLower();
            const bool invisible = extra.contains(QStringLiteral("invisible"));
            if (extra.contains(QStringLiteral("auto_increment")))
                t.autoIncrement = invisible ? -2 : visible;
            if (!invisible)
                ++visible;
            // LOAD DATA would fill these differently from VALUES.
            if (invisible || extra.contains(QStringLiteral("generated")))
                t.loadable = false;
            static const QStringList kNumeric{
                QStringLiteral("tinyint"), QStringLiteral("smallint"), QStringLiteral("mediumint"),
                QStringLiteral("int"),     QStringLiteral("bigint"),   QStringLiteral("decimal"),
                QStringLiteral("float"),   QStringLiteral("double")};
            t.numeric.push_back(kNumeric.contains(columns.text(r, 1).toLower()));
        }
    } catch (const db::DbError&) {
        t = Table{};
    }
    return tables_.emplace(name, t).first->second;
}

size_t ImportExecutor::batchLimit() {
    if (limit_ == 0) {
        size_t packet = kBatchBytes;
        try {
            packet = static_cast<size_t>(conn_.query("SELECT @@max_allowed_packet").integer(0, 0));
        } catch (const db::DbError&) {
        }
        limit_ =
            std::min(kBatchBytes, packet > 2 * kPacketMargin ? packet - kPacketMargin : packet / 2);
    }
    return limit_;
}

bool ImportExecutor::runAlone(std::string_view sql) {
    try {
        conn_.executeDirect(sql);
    } catch (const db::DbError& e) {
        // A statement that is wholly a comment for newer servers ("/*!99999 …*/").
        if (e.code() != kEmptyQuery) {
            fail(sql, e.what());
            return false;
        }
    }
    ++executed_;
    return true;
}

// For the bookkeeping around a batch: its outcome shows in what follows.
bool ImportExecutor::quietly(std::string_view sql) {
    try {
        conn_.executeDirect(sql);
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

bool ImportExecutor::runEach(size_t from) {
    for (size_t i = from; i < parts_.size(); ++i)
        if (!runAlone(part(i)))
            return false;
    return true;
}

bool ImportExecutor::flush() {
    bool ok = true;
    if (!parts_.empty())
        freshTable_.clear();
    if (parts_.size() == 1)
        ok = runAlone(part(0));
    else if (!parts_.empty())
        ok = runBatch();
    pending_.clear();
    parts_.clear();
    pendingText_ = 0;
    return ok;
}

bool ImportExecutor::runBatch() {
    const db::Connection::SessionState state = conn_.sessionState();
    // Inside a transaction of the dump's own (or with auto-commit off) the
    // statements simply join it; otherwise a batch for transactional tables
    // becomes one.
    const bool wrap = pendingTransactional_ && state.autocommit && !state.inTransaction;
    if (wrap && !loadRefused_ && parts_[0].values != 0 &&
        std::all_of(parts_.begin() + 1, parts_.end(), [](const Part& p) { return p.joinsPrevious; }) &&
        loadBatch())
        return true;
    struct Unit {
        size_t first, end; // parts_[first, end): one statement, or rows sharing one INSERT
    };
    std::vector<Unit> units;
    std::string text;
    text.reserve(pendingText_ + 32);
    // Auto-commit off rather than START TRANSACTION, which would end a LOCK
    // TABLES of the dump.
    if (wrap)
        text += "SET autocommit=0;\n";
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (parts_[i].joinsPrevious && !units.empty()) {
            text += ',';
            text += part(i).substr(parts_[i].values);
            units.back().end = i + 1;
            continue;
        }
        if (!units.empty())
            text += ";\n";
        text += part(i);
        units.push_back({i, i + 1});
    }
    if (wrap)
        text += ";\nCOMMIT;\nSET autocommit=1";

    const db::Connection::BatchOutcome outcome = conn_.executeBatch(text);
    if (!outcome.error) {
        executed_ += static_cast<long long>(parts_.size());
        return true;
    }
    const size_t first = wrap ? 1 : 0;
    if (outcome.completed < first) // nothing ran
        return runEach(0);
    if (outcome.completed == first + units.size()) { // the COMMIT: the batch may be gone
        quietly("ROLLBACK");
        quietly("SET autocommit=1");
        return runEach(0);
    }
    if (outcome.completed > first + units.size()) { // committed; only the mode is left
        quietly("SET autocommit=1");
        executed_ += static_cast<long long>(parts_.size());
        return true;
    }
    const Unit& failed = units[outcome.completed - first];
    const unsigned code = outcome.error->code();
    if (wrap) {
        // A deadlock undoes the statements before it too; other failures
        // undo just the failing statement. The server knows which happened.
        bool survived = false;
        try {
            survived = conn_.query("SELECT @@in_transaction").integer(0, 0) == 1;
        } catch (const db::DbError&) {
        }
        if (!survived || !quietly("COMMIT")) {
            quietly("ROLLBACK");
            quietly("SET autocommit=1");
            return runEach(0);
        }
        quietly("SET autocommit=1");
    } else if ((code == kDeadlock || code == kLockWaitTimeout) && failed.end - failed.first > 1) {
        // The dump's own transaction may be gone with the shared INSERT: running its
        // rows again would store them outside it.
        executed_ += static_cast<long long>(failed.first);
        fail(part(failed.first), outcome.error->what());
        return false;
    }
    executed_ += static_cast<long long>(failed.first);
    // Shared rows were undone as one statement; one by one, the failing
    // statement gets its own message. So does a syntax error, which would
    // otherwise quote the statements after it too.
    if (failed.end - failed.first > 1 || code == kParseError)
        return runEach(failed.first);
    fail(part(failed.first), outcome.error->what());
    return false;
}

// True when LOAD DATA stored and committed every row of the batch, with no
// warning; otherwise nothing of it is left.
bool ImportExecutor::loadBatch() {
    const Table& target = table(insertShape(part(0)).table);
    if (!target.loadable)
        return false;
    if (loadCharset_.empty()) {
        // VALUES texts are read in the connection's character set: the
        // client's must be the same, and one whose characters never hold the
        // bytes of a tab, line feed or backslash.
        loadCharset_ = "-";
        try {
            const db::ResultSet rs =
                conn_.query("SELECT @@character_set_client, @@character_set_connection");
            const QString client = rs.text(0, 0);
            static const QStringList kSafe{QStringLiteral("utf8mb4"), QStringLiteral("utf8mb3"),
                                           QStringLiteral("utf8"), QStringLiteral("latin1"),
                                           QStringLiteral("ascii"), QStringLiteral("binary")};
            if (client == rs.text(0, 1) && kSafe.contains(client))
                loadCharset_ = client.toStdString();
        } catch (const db::DbError&) {
        }
    }
    if (loadCharset_ == "-")
        return false;
    loadText_.clear();
    size_t rows = 0;
    const bool backslashEscapes = conn_.sessionState().backslashEscapes;
    for (size_t i = 0; i < parts_.size(); ++i)
        if (!tsvRows(part(i), parts_[i].values, backslashEscapes, target.numeric, loadText_, rows))
            return false;
    if (!quietly("SET autocommit=0"))
        return false;
    try {
        const std::string sql = "LOAD DATA LOCAL INFILE 'tavola' INTO TABLE " +
                                quotedName(insertShape(part(0)).table) + " CHARACTER SET " +
                                loadCharset_ +
                                " FIELDS TERMINATED BY X'09' ESCAPED BY X'5C' "
                                "LINES TERMINATED BY X'0A'";
        const db::Connection::LoadOutcome out = conn_.loadLocal(sql, loadText_);
        if (out.rows == rows && out.warnings == 0 && quietly("COMMIT")) {
            quietly("SET autocommit=1");
            executed_ += static_cast<long long>(parts_.size());
            return true;
        }
    } catch (const db::DbError&) {
        // Not allowed on this server, or not now: the INSERTs will tell.
        loadRefused_ = true;
    }
    quietly("ROLLBACK");
    quietly("SET autocommit=1");
    return false;
}

void ImportExecutor::fail(std::string_view sql, const std::string& error) {
    failedStatement_.assign(sql);
    error_ = error;
}

} // namespace tav::backup
