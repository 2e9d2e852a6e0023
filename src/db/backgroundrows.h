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

// The rows of one statement read in the background, while the caller's own
// session stays free for its other statements. The statement takes :from and
// :before and gives the rows whose key lies in [from, before) in key order.
// The keys below `before` are read in two ranges at once, each on a session of
// its own, so the server works on both with two threads.
class BackgroundRows {
public:
    // allRead is called on a reading thread once every range has been read
    // (or has failed).
    BackgroundRows(const ConnectionSettings& settings, std::string sql, const Params& params,
                   qint64 before, std::function<void()> allRead);
    ~BackgroundRows(); // waits for the reading threads
    BackgroundRows(const BackgroundRows&) = delete;
    BackgroundRows& operator=(const BackgroundRows&) = delete;

    // Every row in key order, waiting for what is still being read. A range
    // whose session failed (refused, too many connections) is read on
    // `fallback` instead; a failure there is thrown.
    ResultSet take(Connection& fallback);

private:
    struct Range {
        Params params;
        std::optional<ResultSet> rows;
        std::exception_ptr error;
        std::thread thread;
    };
    void join();

    std::string sql_;
    std::vector<Range> ranges_;
    std::atomic<int> pending_;
};

} // namespace tav::db
