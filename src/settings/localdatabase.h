#pragma once

#include "connection.h"

#include <QString>

#include <functional>
#include <string_view>

// The database on this computer: the program's own MariaDB server
// (db::PrivateServer) holding the database "tav" of the user "tav", whose
// random password lives only in config.dat. The settings name it with the
// host kLocalDatabaseHost; everything that connects asks
// currentConnectionSettings() and gets the socket.
namespace tav {

// PHost of the database on this computer. Not a host name any server could
// have, so a configured network server is never taken for it.
inline const QString kLocalDatabaseHost = QStringLiteral("(ten komputer)");

bool usesLocalDatabase();

struct LocalDatabase {
    std::string database;
    std::string user;
    std::string password;
};

// Starts the server (creating it the first time), creates the database and
// its user with a new random password, creates or upgrades the tables and,
// when demo is set and the database holds no document yet, loads the demo
// data. Touches no settings value and no window: it runs off the GUI thread.
// status, when set, is told each stage in Polish. Throws db::DbError.
LocalDatabase setUpLocalDatabase(bool demo, const std::function<void(const QString&)>& status = {});

// PHost, PDatabase, PUsername and PPassword set to the database on this
// computer and config.dat written (created with the first-run values when
// missing, otherwise keeping the firm's data). Throws std::runtime_error.
void saveLocalDatabaseSettings(const LocalDatabase& db);

// Loads the demo data into the connection's database (empty of documents).
void loadDemoData(db::Connection& connection);
// The demo data's SQL.
std::string_view demoSql();

// Starts the server when the settings name the database on this computer and
// it is not running; remembers that this process uses it. Throws DbError.
void ensureLocalDatabaseRunning(const std::function<bool()>& stopRequested = {});
// At the end of the process: when it used the database on this computer and
// no other copy of the program is connected, stops the server. Never throws;
// the caller closes its sessions first.
void leaveLocalDatabase();

} // namespace tav
