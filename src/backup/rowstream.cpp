/*
 * Passes pieces of bytes from push() to read() through a bounded queue, with one mutex and one
 * condition variable by which each side wakes the other.
 */
#include "rowstream.h"

#include <algorithm>
#include <cstring>

namespace tav::backup {

void RowStream::push(std::string piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || waiting_.size() < maxWaiting_; });
    if (!stopped_)
        waiting_.push_back(std::move(piece));
    changed_.notify_all();
}

void RowStream::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

size_t RowStream::read(char* buffer, size_t length) {
    std::unique_lock lock(mutex_);
    // Loops because a wake-up may bring nothing, and an empty piece must not come back as 0, which
    // means the end.
    while (offset_ == current_.size()) {
        if (!waiting_.empty()) {
            current_ = std::move(waiting_.front());
            waiting_.pop_front();
            offset_ = 0;
            changed_.notify_all();
        } else if (closed_) {
            return 0;
        } else {
            changed_.wait(lock);
        }
    }
    const size_t n = std::min(length, current_.size() - offset_);
    std::memcpy(buffer, current_.data() + offset_, n);
    offset_ += n;
    return n;
}

void RowStream::stopReading() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    waiting_.clear();
    // Wakes a push() blocked on a full queue, which nobody would empty any more.
    changed_.notify_all();
}

} // namespace tav::backup
