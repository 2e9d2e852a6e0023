#pragma once
// LOAD DATA input handed from the thread that reads the dump to the thread
// that runs the statement. Pieces wait in a short queue: the server stores
// rows while the next ones are read, and memory holds only a few pieces.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace tav::backup {

class RowStream {
public:
    explicit RowStream(size_t maxWaiting = 2) : maxWaiting_(maxWaiting) {}

    // The reading side. Waits while maxWaiting pieces wait; once the other
    // side has stopped reading, the piece is dropped.
    void push(std::string piece);
    // No more pieces: read() returns 0 once the waiting ones are read.
    void close();

    // The statement's side: up to length bytes, 0 at the end.
    size_t read(char* buffer, size_t length);
    // The statement has ended and reads no more.
    void stopReading();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    std::string current_;
    size_t offset_ = 0;
    size_t maxWaiting_;
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace tav::backup
