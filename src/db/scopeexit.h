#pragma once

#include <utility>

namespace tav {

// Runs a function when the scope ends, on every path out of it, a throw
// included: for the one-off "put it back afterwards" that has no class of its
// own. A class that owns something (db::Transaction, a file) stays a class.
//     ScopeExit restore{[&] { setMessageService(nullptr); }};
// The function must not throw: it may run while an exception unwinds.
template <class F> class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() { f_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F f_;
};

} // namespace tav
