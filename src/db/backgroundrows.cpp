#include "backgroundrows.h"

#include <limits>

namespace tav::db {

BackgroundRows::BackgroundRows(const ConnectionSettings& settings, std::string sql,
                               const Params& params, qint64 before, std::function<void()> allRead)
    : sql_(std::move(sql)), ranges_(2), pending_(2) {
    // Keys grow by one from 1, so half of `before` splits the rows about
    // evenly; any split gives the same rows together.
    const qint64 middle = before / 2;
    const qint64 bounds[] = {std::numeric_limits<qint64>::min(), middle, before};
    for (size_t i = 0; i < ranges_.size(); ++i) {
        ranges_[i].params = params;
        ranges_[i].params.insert(QStringLiteral("from"), bounds[i]);
        ranges_[i].params.insert(QStringLiteral("before"), bounds[i + 1]);
    }
    for (Range& range : ranges_) {
        range.thread = std::thread([this, &range, settings, allRead] {
            try {
                Connection session;
                session.open(settings);
                range.rows = session.query(sql_, range.params);
            } catch (...) {
                range.error = std::current_exception();
            }
            if (--pending_ == 0 && allRead)
                allRead();
        });
    }
}

BackgroundRows::~BackgroundRows() {
    join();
}

void BackgroundRows::join() {
    for (Range& range : ranges_)
        if (range.thread.joinable())
            range.thread.join();
}

ResultSet BackgroundRows::take(Connection& fallback) {
    join();
    for (Range& range : ranges_)
        if (!range.rows)
            range.rows = fallback.query(sql_, range.params);
    ResultSet all = std::move(*ranges_.back().rows);
    for (size_t i = ranges_.size() - 1; i-- > 0;)
        all.prependRows(*ranges_[i].rows);
    return all;
}

} // namespace tav::db
