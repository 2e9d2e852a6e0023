#include "fetch.h"

#include "dberror.h"

#include <algorithm>
#include <charconv>

namespace tav::db::detail {

namespace {

constexpr unsigned kBinaryCharset = 63;

ColumnKind kindOf(const MYSQL_FIELD& field) {
    switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
        return ColumnKind::Integer;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return ColumnKind::Decimal;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
        return ColumnKind::Floating;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return ColumnKind::Date;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_DATETIME2:
    case MYSQL_TYPE_TIMESTAMP2:
        return ColumnKind::DateTime;
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return ColumnKind::Time;
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
        return ColumnKind::Binary;
    default: // strings, blobs, ENUM, SET, JSON, the type of a bare NULL
        return field.charsetnr == kBinaryCharset && field.type != MYSQL_TYPE_NULL
                   ? ColumnKind::Binary
                   : ColumnKind::Text;
    }
}

std::vector<Column> describe(MYSQL_RES* meta) {
    unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<Column> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        columns.push_back(Column{std::string(fields[i].name, fields[i].name_length),
                                 kindOf(fields[i]), (fields[i].flags & NOT_NULL_FLAG) == 0});
    return columns;
}

// Room for the cells of a stored result: every row at the longest length of
// each column (a dozen characters for the numbers and dates the binary
// protocol leaves at 0). Growing the buffer row by row instead copied a long
// list several times over.
size_t expectedBytes(MYSQL_RES* meta, size_t rows) {
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    size_t row = 0;
    for (unsigned i = 0; i < count; ++i)
        row += fields[i].max_length > 0 ? fields[i].max_length : 12;
    // A guess from the metadata is no reason to ask for more than 256 MB at once.
    return std::min<size_t>(row * rows, size_t(256) << 20);
}

// Whole numbers and dates are read in binary and written as text here:
// asking the library for text made it format every such cell through printf,
// most of the time of a long fetch. Zero-filled columns, YEAR and the other
// kinds keep the library's text.
enum class Binary : char { No, Integer, Date };

Binary readInBinary(const MYSQL_FIELD& field) {
    if (field.type == MYSQL_TYPE_DATE)
        return Binary::Date;
    const bool plainInteger = kindOf(field) == ColumnKind::Integer &&
                              field.type != MYSQL_TYPE_YEAR && (field.flags & ZEROFILL_FLAG) == 0;
    return plainInteger ? Binary::Integer : Binary::No;
}

// "YYYY-MM-DD", as the server writes a DATE.
std::string_view dateText(const MYSQL_TIME& t, char (&out)[10]) {
    auto put = [&](int pos, unsigned value, int width) {
        for (int i = pos + width - 1; i >= pos; --i, value /= 10)
            out[i] = char('0' + value % 10);
    };
    put(0, t.year, 4);
    out[4] = '-';
    put(5, t.month, 2);
    out[7] = '-';
    put(8, t.day, 2);
    return std::string_view(out, sizeof out);
}

DbError stmtError(MYSQL_STMT* stmt) {
    return DbError(mysql_stmt_error(stmt), mysql_stmt_errno(stmt));
}

// The rows kept as they arrive, in one result.
class Collected : public RowSink {
public:
    void begin(const std::vector<Column>& columns, size_t rows, size_t bytes) override {
        result = ResultSet(columns);
        result.reserve(rows, bytes);
    }
    void cell(std::string_view value) override { result.pushCell(value); }
    void null() override { result.pushNull(); }

    ResultSet result;
};

} // namespace

ResultSet fetchPrepared(MYSQL_STMT* stmt) {
    Collected rows;
    fetchPrepared(stmt, rows, Fetch::Stored);
    return std::move(rows.result);
}

ResultSet fetchText(MYSQL_RES* result) {
    Collected rows;
    fetchText(result, rows);
    return std::move(rows.result);
}

void fetchPrepared(MYSQL_STMT* stmt, RowSink& result, Fetch how) {
    // Storing first gives exact max_length per column (STMT_ATTR_UPDATE_MAX_LENGTH
    // is set by the caller), so the buffers below fit every cell of a column.
    // Streamed, a column's declared length sizes them, and a longer cell is
    // read whole below.
    const bool stored = how == Fetch::Stored;
    if (stored && mysql_stmt_store_result(stmt) != 0)
        throw stmtError(stmt);
    ResultPtr meta(mysql_stmt_result_metadata(stmt));
    if (!meta)
        throw stmtError(stmt);
    const unsigned count = mysql_num_fields(meta.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
    // Every cell arrives converted to its text form (MYSQL_TYPE_STRING), the
    // same form the text protocol would have sent.
    std::vector<MYSQL_BIND> binds(count);
    std::vector<unsigned long> lengths(count);
    std::vector<my_bool> nulls(count), truncated(count);
    std::vector<size_t> offsets(count);
    std::vector<Binary> binary(count);
    std::vector<long long> integers(count);
    std::vector<MYSQL_TIME> dates(count);
    size_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        offsets[i] = total;
        binary[i] = readInBinary(fields[i]);
        // Room for numbers and dates whose max_length the library leaves at 0.
        const size_t longest =
            stored ? fields[i].max_length : std::min<size_t>(fields[i].length, 4096);
        total += std::max<size_t>(longest, 64) + 1;
    }
    std::string buffer(total, '\0');
    for (unsigned i = 0; i < count; ++i) {
        MYSQL_BIND& bind = binds[i];
        if (binary[i] == Binary::Integer) {
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &integers[i];
            bind.is_unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
        } else if (binary[i] == Binary::Date) {
            bind.buffer_type = MYSQL_TYPE_DATE;
            bind.buffer = &dates[i];
        } else {
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = buffer.data() + offsets[i];
            bind.buffer_length = (i + 1 < count ? offsets[i + 1] : total) - offsets[i];
        }
        bind.length = &lengths[i];
        bind.is_null = &nulls[i];
        bind.error = &truncated[i];
    }
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0)
        throw stmtError(stmt);

    const auto rowCount = stored ? static_cast<size_t>(mysql_stmt_num_rows(stmt)) : 0;
    result.begin(describe(meta.get()), rowCount, expectedBytes(meta.get(), rowCount));
    std::string oversized;
    while (true) {
        int rc = mysql_stmt_fetch(stmt);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            throw stmtError(stmt);
        for (unsigned i = 0; i < count; ++i) {
            if (nulls[i]) {
                result.null();
            } else if (binary[i] == Binary::Date) {
                char text[10];
                result.cell(dateText(dates[i], text));
            } else if (binary[i] == Binary::Integer) {
                char digits[24];
                const auto written =
                    binds[i].is_unsigned
                        ? std::to_chars(digits, digits + sizeof digits,
                                        static_cast<unsigned long long>(integers[i]))
                        : std::to_chars(digits, digits + sizeof digits, integers[i]);
                result.cell(std::string_view(digits, size_t(written.ptr - digits)));
            } else if (truncated[i] || lengths[i] > binds[i].buffer_length) {
                // Should not happen with exact max_length, but never lose data.
                oversized.assign(lengths[i], '\0');
                unsigned long length = 0;
                MYSQL_BIND whole{};
                whole.buffer_type = MYSQL_TYPE_STRING;
                whole.buffer = oversized.data();
                whole.buffer_length = oversized.size();
                whole.length = &length;
                if (mysql_stmt_fetch_column(stmt, &whole, i, 0) != 0)
                    throw stmtError(stmt);
                result.cell(std::string_view(oversized).substr(0, length));
            } else {
                result.cell(
                    std::string_view(static_cast<const char*>(binds[i].buffer), lengths[i]));
            }
        }
    }
    mysql_stmt_free_result(stmt);
}

void fetchText(MYSQL_RES* result, RowSink& rows) {
    const unsigned count = mysql_num_fields(result);
    const auto rowCount = static_cast<size_t>(mysql_num_rows(result));
    rows.begin(describe(result), rowCount, expectedBytes(result, rowCount));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned i = 0; i < count; ++i) {
            if (row[i])
                rows.cell(std::string_view(row[i], lengths[i]));
            else
                rows.null();
        }
    }
}

} // namespace tav::db::detail
