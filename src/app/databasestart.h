#pragma once

#include "connection.h"

class QWidget;

// What happens between "the settings name a database" and "the tabs can open
// their lists": the first start's choice, the database on this computer, and
// bringing the tables to the version this program needs.
namespace tav::app {

// First start: asks where the data live. Local: the database on this computer
// is created (with the demo data when asked for) and saved in config.dat.
// Network: the caller opens the settings window. Quit: the program ends.
enum class FirstStart { Local, Network, Quit };
FirstStart chooseDatabaseAtFirstStart(QWidget* owner);

// Creates the database on this computer in a busy window and saves it in the
// settings. False after telling the user why it failed.
bool setUpLocalDatabaseWithWindow(QWidget* owner, bool demo);

// The tables of the open session against the program's schema: an empty
// database is offered the tables, an older one an upgrade after an automatic
// dump, a newer one is refused. True when the program can work on it;
// otherwise the user has been told why.
bool prepareSchema(QWidget* owner, db::Connection& conn);

} // namespace tav::app
