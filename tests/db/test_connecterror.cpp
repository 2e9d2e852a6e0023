// The reasons a connection fails, taken from real attempts against the test
// server and the local network stack, so the library's real codes and texts
// are what the mapping is checked against.
#include "connecterror.h"
#include "testdb.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using tav::db::ConnectFailure;
using tav::db::ConnectionSettings;

// Opens a local connection that is meant to fail and hands the thrown DbError, together with the
// settings, to describeConnectFailure. If the open succeeds, ADD_FAILURE records it without
// stopping the test, and the default-built result lets the caller's loop go on to the next case.
ConnectFailure failureOf(const ConnectionSettings& s) {
    tav::db::Connection c;
    try {
        c.open(s);
    } catch (const tav::db::DbError& e) {
        return tav::db::describeConnectFailure(e, s);
    }
    ADD_FAILURE() << "connected to " << s.host << " " << s.socket;
    return {};
}

TEST(ConnectFailureTest, EachCauseGetsItsPolishSentenceAndTheServersWords) {
    const ConnectionSettings good = tav::test::privateServer("mysql");
    // The directory exists but brak.sock is never created in it. The lambda below captures dir by
    // reference, so dir has to outlive the loop that calls it.
    QTemporaryDir dir;
    // One way to break working settings: change edits a copy of them, and sentence is only a
    // fragment that the full text must contain.
    struct Case {
        const char* name;
        std::function<void(ConnectionSettings&)> change;
        ConnectFailure::Cause cause;
        const char* sentence;
    };
    const std::vector<Case> cases = {
        {"wrong password", [](auto& s) { s.password = "zle-haslo"; },
         ConnectFailure::Cause::AccessDenied, "błędna nazwa użytkownika lub hasło"},
        {"unknown user", [](auto& s) { s.user = "nikt_taki"; }, ConnectFailure::Cause::AccessDenied,
         "„nikt_taki”"},
        {"unknown database", [](auto& s) { s.database = "nie_ma_takiej_bazy"; },
         ConnectFailure::Cause::UnknownDatabase, "nie ma bazy danych „nie_ma_takiej_bazy”"},
        {"socket missing", [&](auto& s) { s.socket = (dir.path() + "/brak.sock").toStdString(); },
         ConnectFailure::Cause::SocketMissing, "nie działa (brak gniazda"},
        {"nothing listens on the port",
         [](auto& s) {
             s.host = "127.0.0.1";
             s.port = 1;
             s.socket.clear();
         },
         ConnectFailure::Cause::NotRunning, "127.0.0.1:1 nie działa"},
        {"unknown host",
         [](auto& s) {
             // The .invalid top-level domain is reserved and never resolves, so the failure is
             // about the name and not about the server.
             s.host = "serwer-bazy.invalid";
             s.socket.clear();
         },
         ConnectFailure::Cause::UnknownHost, "Nie znaleziono komputera „serwer-bazy.invalid”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one case's broken field out of the next.
        ConnectionSettings s = good;
        c.change(s);
        const ConnectFailure f = failureOf(s);
        EXPECT_EQ(f.cause, c.cause) << f.details.toStdString();
        EXPECT_TRUE(f.text.contains(QString::fromUtf8(c.sentence))) << f.text.toStdString();
        // The library's own words stay available, with their number.
        EXPECT_TRUE(f.details.startsWith('[')) << f.details.toStdString();
    }
}

TEST(ConnectFailureTest, ClassifiesTheRemainingCodesByTheirNumber) {
    // Nothing connects with these settings; they only go to describeConnectFailure beside a
    // hand-built error.
    const ConnectionSettings s{"baza.firma.lan", "tav", "tav", "", 3306, "", 10};
    struct Case {
        unsigned code;
        const char* text;
        ConnectFailure::Cause cause;
    };
    const std::vector<Case> cases = {
        {2003, "Can't connect to server on 'baza.firma.lan' (110)",
         ConnectFailure::Cause::Unreachable},
        {2002, "Can't connect to server on 'baza.firma.lan' (113)",
         ConnectFailure::Cause::Unreachable},
        {2013, "Lost connection to server at 'handshake'", ConnectFailure::Cause::ServerGone},
        {2006, "Server has gone away", ConnectFailure::Cause::ServerGone},
        {1044, "Access denied for user 'tav'@'%' to database 'tav'",
         ConnectFailure::Cause::AccessDenied},
        {1698, "Access denied for user 'tav'@'localhost'", ConnectFailure::Cause::AccessDenied},
        {1129, "Host is blocked", ConnectFailure::Cause::Other},
    };
    for (const Case& c : cases) {
        // The code labels the case, since two rows may expect the same cause.
        SCOPED_TRACE(c.code);
        const ConnectFailure f =
            tav::db::describeConnectFailure(tav::db::DbError(c.text, c.code), s);
        EXPECT_EQ(f.cause, c.cause);
        EXPECT_TRUE(f.details.contains(QString::fromUtf8(c.text)));
        // Only the presence of a sentence matters here; the wording is checked against real
        // failures above.
        EXPECT_FALSE(f.text.isEmpty());
    }
    // A failure of our own (a server that would not start) explains itself.
    const ConnectFailure own = tav::db::describeConnectFailure(
        tav::db::DbError("Serwer bazy danych nie uruchomił się."), s);
    // This error was built without a code, so its message must come through whole instead of
    // giving way to a sentence chosen by number.
    EXPECT_EQ(own.text, QStringLiteral("Serwer bazy danych nie uruchomił się."));
}

} // namespace
