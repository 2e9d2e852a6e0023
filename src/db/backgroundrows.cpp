#include "backgroundrows.h"

#include "dberror.h"

#include <algorithm>
#include <limits>

namespace tav::db {

BackgroundRows::BackgroundRows(const ConnectionSettings& settings, RowsBefore rows,
                               const Params& params, qint64 before, const ResultSet& shown,
                               ResultSet room, std::function<void()> allRead)
    : what_(std::move(rows)), columns_(shown.columns()), room_(std::move(room)),
      shownRows_(shown.rowCount()), shownBytes_(shown.textBytes()),
      parts_(ranges_ + what_.keyed.size()), pending_(int(parts_.size())) {
    // Keys grow by one from 1, so half of `before` splits the rows about
    // evenly; any split gives the same rows together.
    // Fresh memory costs a page fault at first touch, which on a virtual
    // machine came to a quarter of the list's time when the parts were put
    // together. The result's memory is touched here while the server is still
    // working: for as many rows as keys below `before` at the density of keys
    // among the shown rows (at most a few million), and the shown rows.
    room_.recycle(columns_);
    const size_t shownRows = shown.rowCount();
    size_t expected = shownRows;
    if (shownRows > 0 && before > 1 && shown.columnIndex(what_.key) >= 0) {
        const size_t key = shown.column(what_.key);
        const double span = double(shown.integer(shownRows - 1, key)) - double(before) + 1;
        if (span >= 1)
            expected += size_t(std::min(4.0e6, double(before - 1) * double(shownRows) / span));
    }
    const size_t rowBytes = shownRows ? shown.textBytes() / shownRows + 1 : 0;
    preparing_ = std::thread([this, expected, rowBytes] {
        room_.prepare(expected, expected * rowBytes);
    });
    const qint64 middle = before / 2;
    const qint64 bounds[] = {std::numeric_limits<qint64>::min(), middle, before};
    for (size_t i = 0; i < parts_.size(); ++i) {
        Part& part = parts_[i];
        const bool range = i < ranges_;
        part.sql = range ? &what_.sql : &what_.keyed[i - ranges_].sql;
        part.params = params;
        part.params.insert(QStringLiteral("from"), range ? bounds[i] : bounds[0]);
        part.params.insert(QStringLiteral("before"), range ? bounds[i + 1] : before);
    }
    for (Part& part : parts_) {
        part.thread = std::thread([this, &part, settings, allRead] {
            try {
                Connection session;
                session.open(settings);
                part.rows = session.query(*part.sql, part.params);
            } catch (...) {
                part.error = std::current_exception();
            }
            if (--pending_ != 0)
                return;
            // The last one puts the parts together, off the caller's thread.
            bool complete = true;
            for (const Part& each : parts_)
                complete = complete && each.rows.has_value();
            if (complete) {
                try {
                    combined_ = combine();
                } catch (...) {
                    combineError_ = std::current_exception();
                }
            }
            if (allRead)
                allRead();
        });
    }
}

BackgroundRows::~BackgroundRows() {
    join();
}

void BackgroundRows::join() {
    // The parts first: the last of them may still be joining preparing_.
    for (Part& part : parts_)
        if (part.thread.joinable())
            part.thread.join();
    if (preparing_.joinable())
        preparing_.join();
}

ResultSet BackgroundRows::take(Connection& fallback) {
    join();
    if (combineError_)
        std::rethrow_exception(combineError_);
    if (combined_)
        return std::move(*combined_);
    for (Part& part : parts_)
        if (!part.rows)
            part.rows = fallback.query(*part.sql, part.params);
    return combine();
}

ResultSet BackgroundRows::combine() {
    const ResultSet& first = *parts_.front().rows;
    const std::vector<Column>& columns = columns_.empty() ? first.columns() : columns_;
    if (first.columnCount() + what_.keyed.size() != columns.size())
        throw DbError("Części listy mają inne kolumny niż lista");
    // Which keyed column, if any, fills each column of the list.
    std::vector<int> keyedAt(columns.size(), -1);
    for (size_t k = 0; k < what_.keyed.size(); ++k) {
        if (what_.keyed[k].position >= columns.size())
            throw DbError("Kolumna spoza listy");
        keyedAt[what_.keyed[k].position] = int(k);
    }

    size_t rows = 0, bytes = 0;
    for (size_t i = 0; i < parts_.size(); ++i) {
        rows += i < ranges_ ? parts_[i].rows->rowCount() : 0;
        bytes += parts_[i].rows->textBytes();
    }
    if (preparing_.joinable())
        preparing_.join();
    ResultSet all = columns_.empty() ? ResultSet(columns) : std::move(room_);
    // Room for the shown rows as well (a no-op when the prepared room holds all).
    all.reserve(rows + shownRows_, bytes + shownBytes_);

    std::vector<size_t> next(what_.keyed.size(), 0); // keyed rows not yet passed
    for (size_t i = 0; i < ranges_; ++i) {
        const ResultSet& part = *parts_[i].rows;
        if (part.columnCount() != first.columnCount())
            throw DbError("Części listy mają inne kolumny niż lista");
        const size_t keyColumn = what_.keyed.empty() ? 0 : part.column(what_.key);
        for (size_t r = 0; r < part.rowCount(); ++r) {
            const qint64 key = what_.keyed.empty() ? 0 : part.integer(r, keyColumn);
            size_t from = 0;
            for (size_t c = 0; c < columns.size(); ++c) {
                if (keyedAt[c] < 0) {
                    if (part.isNull(r, from))
                        all.pushNull();
                    else
                        all.pushCell(part.raw(r, from));
                    ++from;
                    continue;
                }
                const auto k = size_t(keyedAt[c]);
                const ResultSet& values = *parts_[ranges_ + k].rows;
                size_t& at = next[k];
                while (at < values.rowCount() && values.integer(at, 0) < key)
                    ++at;
                if (at < values.rowCount() && values.integer(at, 0) == key) {
                    if (values.isNull(at, 1))
                        all.pushNull();
                    else
                        all.pushCell(values.raw(at, 1));
                } else {
                    all.pushCell(what_.keyed[k].absent);
                }
            }
        }
    }
    return all;
}

} // namespace tav::db
