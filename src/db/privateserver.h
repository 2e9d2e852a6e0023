#pragma once

#include "connection.h"

#include <QString>

#include <functional>

namespace tav::db {

// A MariaDB server of this user's own, for a firm that runs no database
// server: mariadbd from the distribution, its data under
// $XDG_DATA_HOME/tavola/baza, reachable only through a socket beside it (no
// TCP port), no system service. The server's administrator is this system
// user through the socket (unix_socket authentication), so no administrator
// password exists anywhere.
//
// Every copy of the program and every command-line run share one server: the
// first one that needs it starts it, and whoever leaves last stops it
// (stopIfUnused). A server killed with its pid file and socket left behind
// never blocks the next start.
class PrivateServer {
public:
    // root: the folder that holds baza/, the socket, the pid file and the log.
    explicit PrivateServer(QString root = defaultRoot());

    // $XDG_DATA_HOME/tavola, or ~/.local/share/tavola when XDG_DATA_HOME is
    // unset or not absolute.
    static QString defaultRoot();

    QString root() const { return root_; }
    QString dataFolder() const;
    QString socketPath() const;
    QString pidFile() const;
    QString logFile() const;

    // The data folder holds a server's system tables.
    bool isInitialised() const;
    // A server answers on the socket.
    bool isRunning() const;

    // Creates the data folder the first time, then starts the server unless
    // one is running already, and waits until it answers. True when this call
    // started it. stopRequested, polled while waiting, ends the wait (the
    // server then goes on starting and is shared by the next attempt).
    // Throws DbError with a Polish text and the end of the server's log.
    bool start(const std::function<bool()>& stopRequested = {});

    // Stops the server when no session but the caller's own administrator
    // session is connected; the caller closes its sessions first. True when it
    // stopped (or was not running).
    bool stopIfUnused();
    // Stops it whoever is connected, and waits for the process to end.
    void stop();

    // The administrator's session (this system user through the socket).
    ConnectionSettings adminSettings(const std::string& database = {}) const;
    // A session of user on database through the socket.
    ConnectionSettings settingsFor(const std::string& database, const std::string& user,
                                   const std::string& password) const;

private:
    // Removes a pid file and a socket no living server of ours stands behind.
    void clearStaleFiles() const;
    qint64 livingServerPid() const;
    void waitForExit(qint64 pid) const;
    QString logTail() const;

    QString root_;
};

} // namespace tav::db
