#pragma once

#include "connection.h"
#include "resultset.h"

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tav::db {

// A column of a list read by a statement of its own, when computing it row by
// row costs more than reading it apart: the statement takes :from and :before
// and gives (key, value) rows in key order, at most one per key, for the keys
// in [from, before).
struct KeyedColumn {
    std::string sql;
    size_t position = 0; // its place among the columns of the list
    std::string absent;  // the value of a row whose key the statement does not give
};

// The rows of a list before a given key: `sql` takes :from and :before and
// gives the rows whose column `key` lies in [from, before), in key order,
// without the keyed columns, which are put in by key.
struct RowsBefore {
    std::string sql;
    std::string key;
    std::vector<KeyedColumn> keyed;
};

// The rows of a list read in the background, while the caller's own session
// stays free for its other statements. The keys below `before` are read in
// two ranges at once, and each keyed column beside them, each on a session of
// its own, so the server works on them with several threads; the reading
// thread that finishes last puts the parts together.
class BackgroundRows {
public:
    // `shown` are the list's rows from `before` on: the result has their
    // columns (keyed ones included) and room for them to be appended. Its
    // memory is taken from `room` (a list read before, say) as far as that
    // has any. allRead is called on a reading thread once everything has been
    // read and put together (or has failed).
    BackgroundRows(const ConnectionSettings& settings, RowsBefore rows, const Params& params,
                   qint64 before, const ResultSet& shown, ResultSet room,
                   std::function<void()> allRead);
    ~BackgroundRows(); // waits for the reading threads
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    // Every row in key order, waiting for what is still being read. A part
    // whose session failed (refused, too many connections) is read on
    // `fallback` instead; a failure there is thrown.
    ResultSet take(Connection& fallback);

private:
    struct Part {
        const std::string* sql;
        Params params;
        std::optional<ResultSet> rows;
        std::exception_ptr error;
        std::thread thread;
    };
    void join();
    ResultSet combine();

    RowsBefore what_;
    std::vector<Column> columns_;
    // The result, its memory made ready while the server works (see below).
    ResultSet room_;
    size_t shownRows_;
    size_t shownBytes_;
    std::thread preparing_;
    size_t ranges_ = 2; // parts_[0, ranges_) are the list's rows, then one per keyed column
    std::vector<Part> parts_;
    std::atomic<int> pending_;
    std::optional<ResultSet> combined_;
    std::exception_ptr combineError_;
};

} // namespace tav::db
