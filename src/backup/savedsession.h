#pragma once

#include "connection.h"

#include <initializer_list>
#include <string>

namespace tav::backup {

// "SET SESSION a = …, b = …" with the values the named variables have now.
std::string sessionSetter(db::Connection& conn, std::initializer_list<const char*> variables);

// Keeps the named session variables of a connection as they are now and puts
// them back when it goes, also after an error. The dump and the import run on
// the program's own connection, whose session must come out as it went in.
// Variables are set back in the order given: put autocommit last, since
// turning it on commits what was left open.
class SavedSession {
public:
    SavedSession(db::Connection& conn, std::initializer_list<const char*> variables);
    ~SavedSession();
    SavedSession(const SavedSession&) = delete;
    SavedSession& operator=(const SavedSession&) = delete;

private:
    db::Connection& conn_;
    std::string restore_; // the SET statement that puts them back
};

} // namespace tav::backup
