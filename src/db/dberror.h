#pragma once

#include <stdexcept>
#include <string>

namespace tav::db {

// Every failure of the database layer; what() is the server's text when the
// server reported the failure, otherwise a Polish description.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& message, unsigned code = 0)
        : std::runtime_error(message), code_(code) {}

    // Server error number (ER_... / CR_...), 0 when the failure is our own.
    unsigned code() const { return code_; }

private:
    unsigned code_;
};

} // namespace tav::db
