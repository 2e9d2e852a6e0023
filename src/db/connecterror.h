#pragma once

#include "connection.h"

#include <QString>

namespace tav::db {

// Why a session could not be opened, for someone who does not administer a
// database server: a Polish sentence naming the cause and what to do, and the
// client library's or server's own words for the details.
struct ConnectFailure {
    enum class Cause {
        AccessDenied,    // wrong user or password
        UnknownDatabase, // the server has no database of that name
        NotRunning,      // nothing listens on the port of a reachable host
        SocketMissing,   // no local server: the socket file is not there
        UnknownHost,     // the name does not resolve
        Unreachable,     // no answer from the host in time
        ServerGone,      // the server dropped the session while it was opened
        Other,
    };
    Cause cause = Cause::Other;
    QString text;
    QString details;
};

ConnectFailure describeConnectFailure(const DbError& error, const ConnectionSettings& settings);

} // namespace tav::db
