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
        return db::PrivateServer().settingsFor(PDatabase.toStdString(), PUsername.toStdString(),
                                               PPassword.toStdString());
    db::ConnectionSettings s;
    s.host = PHost.toStdString();
    s.database = PDatabase.toStdString();
    s.user = PUsername.toStdString();
    s.password = PPassword.toStdString();
    return s;
}

} // namespace tav
