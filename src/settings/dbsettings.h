#pragma once

#include "connection.h"
#include "global.h"
#include "localdatabase.h"
#include "privateserver.h"

namespace tav {

// The connection the settings values name: PHost, PDatabase, PUsername,
// PPassword and the server's default port; the database on this computer
// through its socket.
inline db::ConnectionSettings currentConnectionSettings() {
    if (usesLocalDatabase())
        return db::PrivateServer().settingsFor(settings().PDatabase.toStdString(),
                                               settings().PUsername.toStdString(),
                                               settings().PPassword.toStdString());
    db::ConnectionSettings s;
    s.host = settings().PHost.toStdString();
    s.database = settings().PDatabase.toStdString();
    s.user = settings().PUsername.toStdString();
    s.password = settings().PPassword.toStdString();
    return s;
}

} // namespace tav
