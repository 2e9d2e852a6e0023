#pragma once

#include "connection.h"

#include <string>

namespace tav::test {

// Settings for database `database` on the private server: user tav, the build
// password, the socket from MYSQL_UNIX_PORT (or the tree's var/mysqld.sock).
db::ConnectionSettings privateServer(const std::string& database);

// Drops and creates database `name` from sql/schema.sql on the private server,
// upgrades it to the program's schema version and returns its settings.
// Each test suite calls this once with its own name.
db::ConnectionSettings freshDatabase(const std::string& name);

// The same without the upgrade: the first release's tables, as an old
// installation has them.
db::ConnectionSettings firstReleaseDatabase(const std::string& name);

// Runs the statements of file `path` against `database` as the admin user.
void loadSqlFile(const std::string& database, const std::string& path);

} // namespace tav::test
