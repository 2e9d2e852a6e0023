/*
 * Keeps a query result as text and converts single cells on demand. Filling appends to one
 * character buffer and to a flat row-major index; the typed readers take their text from raw(),
 * whose lookup checks the bounds. Edits append new text and count the abandoned bytes in garbage_,
 * until setCell() finds enough of them to rebuild the buffer. Views returned by raw() point into
 * that buffer, so a change to the set can invalidate them.
 */
#include "resultset.h"

#include "dberror.h"

#include <algorithm>
#include <charconv>

namespace tav::db {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // Folds A to Z only, whatever the locale; the bytes of UTF-8 letters are compared exactly.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// Reads exactly `width` digits at `pos`; -1 when they are not all digits.
int digitsAt(std::string_view s, size_t pos, size_t width) {
    // Text that ends too early gives -1 as well, which date() relies on.
    if (pos + width > s.size())
        return -1;
    int value = 0;
    for (size_t i = pos; i < pos + width; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return -1;
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

} // namespace

ResultSet::ResultSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

// With duplicate column names the first one wins.
int ResultSet::columnIndex(std::string_view name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (equalsIgnoreCase(columns_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

size_t ResultSet::column(std::string_view name) const {
    int index = columnIndex(name);
    if (index < 0)
        throw DbError("Brak kolumny: " + std::string(name));
    return static_cast<size_t>(index);
}

size_t ResultSet::cellIndex(size_t row, size_t col) const {
    // Without the column check, a column past the end would silently read a cell of the next row.
    // With 5 columns, row 2, column 1 is cell 11.
    if (col >= columns_.size() || row >= rowCount())
        throw DbError("Brak komórki: wiersz " + std::to_string(row) + ", kolumna " +
                      std::to_string(col));
    return row * columns_.size() + col;
}

std::string ResultSet::describe(size_t row, size_t col) const {
    return "„" + std::string(raw(row, col)) + "” (kolumna " + columns_[col].name + ")";
}

// NULL and an empty string look the same here; isNull() tells them apart.
std::string_view ResultSet::raw(size_t row, size_t col) const {
    const Cell& c = cell(row, col);
    if (c.length == kNull)
        return {};
    return std::string_view(data_).substr(c.offset, c.length);
}

QString ResultSet::text(size_t row, size_t col) const {
    std::string_view s = raw(row, col);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<std::string> ResultSet::value(size_t row, size_t col) const {
    if (isNull(row, col))
        return std::nullopt;
    return std::string(raw(row, col));
}

qint64 ResultSet::integer(size_t row, size_t col) const {
    if (isNull(row, col))
        return 0;
    std::string_view s = raw(row, col);
    qint64 value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // A DECIMAL sum of whole numbers arrives as "15.00": still a whole number.
    if (ec == std::errc() && end != s.data() && *end == '.' && end + 1 != s.data() + s.size() &&
        std::all_of(end + 1, s.data() + s.size(), [](char c) { return c == '0'; }))
        end = s.data() + s.size();
    // "15.50" leaves end at the point and "12a" at the letter, so both throw, as do empty text and
    // a number beyond 64 bits.
    if (ec != std::errc() || end != s.data() + s.size())
        throw DbError("Wartość " + describe(row, col) + " nie jest liczbą całkowitą");
    return value;
}

double ResultSet::floating(size_t row, size_t col) const {
    if (isNull(row, col))
        return 0.0;
    std::string_view s = raw(row, col);
    double value = 0.0;
    // Expects a decimal point whatever the locale, as the server writes it.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        throw DbError("Wartość " + describe(row, col) + " nie jest liczbą");
    return value;
}

QDate ResultSet::date(size_t row, size_t col) const {
    if (isNull(row, col))
        return {};
    std::string_view s = raw(row, col);
    int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
    // The digit checks come first: a day found at 8 proves there are ten characters, so s[4] and
    // s[7] exist.
    if (y < 0 || m < 0 || d < 0 || s[4] != '-' || s[7] != '-')
        throw DbError("Wartość " + describe(row, col) + " nie jest datą");
    if (y == 0 || m == 0 || d == 0)
        return {}; // '0000-00-00' and partial zero dates mean "no date"
    // A day the calendar lacks, such as 31 February, gives an invalid QDate, not an error.
    return QDate(y, m, d);
}

QDateTime ResultSet::dateTime(size_t row, size_t col) const {
    QDate day = date(row, col);
    if (!day.isValid())
        return {};
    std::string_view s = raw(row, col);
    // A bare date of ten characters means midnight.
    if (s.size() == 10)
        return QDateTime(day, QTime(0, 0));
    int h = digitsAt(s, 11, 2), mi = digitsAt(s, 14, 2), sec = digitsAt(s, 17, 2);
    if (h < 0 || mi < 0 || sec < 0)
        throw DbError("Wartość " + describe(row, col) + " nie jest datą z godziną");
    int ms = 0;
    if (s.size() > 20 && s[19] == '.') {
        // The digits weigh 100, 10 and 1: ".25" gives 200 + 50 = 250 ms. After three the scale
        // reaches 0, so ".123456" gives 123.
        for (size_t i = 20, scale = 100; i < s.size() && scale > 0; ++i, scale /= 10)
            ms += (s[i] - '0') * static_cast<int>(scale);
    }
    return QDateTime(day, QTime(h, mi, sec, ms));
}

// The old text stays in data_ as garbage and the new text goes to the end, even when it is
// shorter.
void ResultSet::setCell(size_t row, size_t col, std::optional<std::string> value) {
    Cell& c = cells_[cellIndex(row, col)];
    if (c.length != kNull)
        garbage_ += c.length;
    if (!value) {
        c.length = kNull;
    } else {
        // A length equal to kNull would read back as NULL.
        if (value->size() >= kNull)
            throw DbError("Wartość zbyt długa");
        offsetAt(data_.size() + value->size());
        c.offset = std::uint32_t(data_.size());
        c.length = static_cast<std::uint32_t>(value->size());
        data_ += *value;
    }
    // Repeated edits only append; drop the dead bytes once they dominate.
    if (garbage_ > 4096 && garbage_ > data_.size() / 2) {
        std::string compact;
        compact.reserve(data_.size() - garbage_);
        for (Cell& each : cells_) {
            if (each.length == kNull)
                continue;
            const std::uint32_t offset = offsetAt(compact.size());
            // Copies from the old buffer, so the cell's offset may change only afterwards.
            compact.append(data_, each.offset, each.length);
            each.offset = offset;
        }
        data_ = std::move(compact);
        garbage_ = 0;
    }
}

void ResultSet::appendRow() {
    cells_.insert(cells_.end(), columns_.size(), Cell{offsetAt(data_.size()), kNull});
}

// Later rows move down by one. The text is only counted as garbage; the buffer shrinks at a later
// setCell().
void ResultSet::removeRow(size_t row) {
    if (row >= rowCount())
        throw DbError("Brak wiersza: " + std::to_string(row));
    auto first = cells_.begin() + static_cast<std::ptrdiff_t>(row * columns_.size());
    auto last = first + static_cast<std::ptrdiff_t>(columns_.size());
    for (auto it = first; it != last; ++it)
        if (it->length != kNull)
            garbage_ += it->length;
    cells_.erase(first, last);
}

void ResultSet::prependRows(const ResultSet& head) {
    if (head.columns_.size() != columns_.size())
        throw DbError("Wiersze do dołączenia mają inne kolumny");
    std::vector<Cell> cells;
    cells.reserve(head.cells_.size() + cells_.size());
    cells.insert(cells.end(), head.cells_.begin(), head.cells_.end());
    const size_t shift = head.data_.size();
    // Checked before anything changes, so a result that is too large leaves this set as it was.
    offsetAt(shift + data_.size());
    // This set's text moves behind that of head: with 300 bytes in front, offset 10 becomes 310.
    for (const Cell& c : cells_)
        cells.push_back(Cell{std::uint32_t(c.offset + shift), c.length});
    cells_ = std::move(cells);
    data_.insert(0, head.data_);
    // The head's buffer is copied whole, dead bytes included.
    garbage_ += head.garbage_;
}

// Copies cell by cell, unlike prependRows(), so the dead bytes of tail stay behind. Only the
// number of columns is compared, not their names or kinds.
void ResultSet::appendRows(const ResultSet& tail) {
    if (tail.columns_.size() != columns_.size())
        throw DbError("Wiersze do dołączenia mają inne kolumny");
    cells_.reserve(cells_.size() + tail.cells_.size());
    for (const Cell& c : tail.cells_) {
        if (c.length == kNull)
            pushNull();
        else
            pushCell(std::string_view(tail.data_).substr(c.offset, c.length));
    }
}

void ResultSet::reserve(size_t rows, size_t bytes) {
    cells_.reserve(rows * columns_.size());
    data_.reserve(bytes);
}

// Also called just for its check, with the result dropped.
std::uint32_t ResultSet::offsetAt(size_t at) {
    if (at > UINT32_MAX)
        throw DbError("Wynik zapytania jest zbyt duży (ponad 4 GB tekstu)");
    return std::uint32_t(at);
}

// Cells carry no row number: a row exists once columnCount() cells have been pushed, and
// rowCount() leaves out an unfinished one.
void ResultSet::pushCell(std::string_view value) {
    if (value.size() >= kNull)
        throw DbError("Wartość zbyt długa");
    // Tests where the new text will end, so its start fits as well.
    offsetAt(data_.size() + value.size());
    cells_.push_back(Cell{std::uint32_t(data_.size()), static_cast<std::uint32_t>(value.size())});
    data_.append(value);
}

void ResultSet::pushNull() {
    cells_.push_back(Cell{offsetAt(data_.size()), kNull});
}

} // namespace tav::db
