#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::db {

enum class ColumnKind { Integer, Decimal, Floating, Date, DateTime, Time, Text, Binary };

struct Column {
    std::string name;
    ColumnKind kind = ColumnKind::Text;
    bool nullable = true;
};

// A whole result, fetched at once. Every cell keeps the server's text form
// (UTF-8; DATE as "YYYY-MM-DD", DECIMAL as "123.45") plus a null flag, so the
// callers decide how to interpret it and nothing is lost in a conversion.
//
// Cells live in one character buffer with an index of (offset, length):
// a large result costs two allocations, not one per cell.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(std::vector<Column> columns);

    const std::vector<Column>& columns() const { return columns_; }
    size_t columnCount() const { return columns_.size(); }
    // Case-insensitive (ASCII), -1 if absent.
    int columnIndex(std::string_view name) const;
    // Like columnIndex, but a missing column is a DbError.
    size_t column(std::string_view name) const;

    size_t rowCount() const { return columns_.empty() ? 0 : cells_.size() / columns_.size(); }
    bool empty() const { return rowCount() == 0; }

    bool isNull(size_t row, size_t col) const { return cell(row, col).length == kNull; }
    // Text form, "" for NULL.
    std::string_view raw(size_t row, size_t col) const;
    QString text(size_t row, size_t col) const;
    // 0 for NULL; DbError if the cell is not a whole number ("15.00" counts as 15).
    qint64 integer(size_t row, size_t col) const;
    // 0 for NULL; DbError if the cell is not a number.
    double floating(size_t row, size_t col) const;
    // From "YYYY-MM-DD[...]"; invalid QDate for NULL and for the zero date.
    QDate date(size_t row, size_t col) const;
    // From "YYYY-MM-DD HH:MM:SS[.ffffff]"; invalid QDateTime for NULL and the zero date.
    QDateTime dateTime(size_t row, size_t col) const;
    std::optional<std::string> value(size_t row, size_t col) const;

    // The same accessors by column name (DbError for an unknown name).
    bool isNull(size_t row, std::string_view name) const { return isNull(row, column(name)); }
    std::string_view raw(size_t row, std::string_view name) const { return raw(row, column(name)); }
    QString text(size_t row, std::string_view name) const { return text(row, column(name)); }
    qint64 integer(size_t row, std::string_view name) const { return integer(row, column(name)); }
    double floating(size_t row, std::string_view name) const { return floating(row, column(name)); }
    QDate date(size_t row, std::string_view name) const { return date(row, column(name)); }

    // Editing, for data sets the user changes in place. A new row is all NULL.
    void setCell(size_t row, size_t col, std::optional<std::string> value);
    void appendRow();
    void removeRow(size_t row);
    // Puts the rows of `head` (same columns) in front of this set's rows.
    void prependRows(const ResultSet& head);
    // Puts the rows of `tail` (same columns) after this set's rows.
    void appendRows(const ResultSet& tail);
    // The bytes of text the cells hold.
    size_t textBytes() const { return data_.size() - garbage_; }

    // Filling while fetching: cells arrive row by row, left to right.
    void reserve(size_t rows, size_t bytes);
    void pushCell(std::string_view value);
    void pushNull();

private:
    static constexpr std::uint32_t kNull = UINT32_MAX;
    // Eight bytes a cell: with a dozen or more columns a row's index costs
    // more than its text, and a list of a million documents holds both.
    struct Cell {
        std::uint32_t offset;
        std::uint32_t length; // kNull marks NULL
    };
    // The offset of text at `at` in data_; DbError past what a cell can point to.
    static std::uint32_t offsetAt(size_t at);

    size_t cellIndex(size_t row, size_t col) const; // DbError when out of range
    const Cell& cell(size_t row, size_t col) const { return cells_[cellIndex(row, col)]; }
    std::string describe(size_t row, size_t col) const;

    std::vector<Column> columns_;
    std::vector<Cell> cells_; // row-major
    std::string data_;
    size_t garbage_ = 0; // bytes of data_ no cell points to any more
};

// Takes the rows of a result as they are read, for a caller that keeps them
// in a layout of its own (rows of several statements merged): the result is
// then never held a second time on the way.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Before the first row: the result's columns, its number of rows and a
    // guess of the bytes of text its cells hold; both 0 when the rows are
    // handed over as the server sends them, before their number is known.
    virtual void begin(const std::vector<Column>& columns, size_t rows, size_t bytes) = 0;
    // Then every cell, row by row, left to right.
    virtual void cell(std::string_view value) = 0;
    virtual void null() = 0;
};

} // namespace tav::db
