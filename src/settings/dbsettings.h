#pragma once

#include "connection.h"
#include "global.h"

namespace tav {

// The connection the settings values name: PHost, PDatabase, PUsername,
// PPassword and the server's default port.
inline db::ConnectionSettings currentConnectionSettings() {
    db::ConnectionSettings s;
    s.host = PHost.toStdString();
    s.database = PDatabase.toStdString();
    s.user = PUsername.toStdString();
    s.password = PPassword.toStdString();
    return s;
}

} // namespace tav
