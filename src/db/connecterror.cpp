/*
 * Turns the error of a failed connect into a cause, a Polish explanation and technical details.
 * The error code picks the case; for the two general connection codes, the system error number at
 * the end of the library's text decides between a missing socket, a refusal and an unreachable
 * host. What fits no case ends as Other with a general sentence. Only the error and the settings
 * are used, so no open session is needed.
 */
#include "connecterror.h"

#include <QRegularExpression>

#include <cerrno>

namespace tav::db {

namespace {

// Client library codes (errmsg.h) and server codes (mysqld_error.h) of a
// failed connect; spelled out here so this file needs neither header's
// macros leaking into its users.
constexpr unsigned kDbAccessDenied = 1044;
constexpr unsigned kAccessDenied = 1045;
constexpr unsigned kBadDb = 1049;
constexpr unsigned kAccessDeniedNoPassword = 1698;
// This code and the next say only that no connection came about; the system's number in the text
// tells why.
constexpr unsigned kConnectionError = 2002;
constexpr unsigned kConnHostError = 2003;
constexpr unsigned kUnknownHost = 2005;
constexpr unsigned kServerGone = 2006;
constexpr unsigned kServerLost = 2013;
constexpr unsigned kServerLostExtended = 2055;

// The library ends its texts with the system's error number: "(111)".
int systemErrorOf(const QString& text) {
    // The number must be in brackets at the very end, with at most white space after it: a text
    // ending in "(111)" gives 111. A text without one gives 0, which the caller treats as no
    // answer from the host.
    static const QRegularExpression number(QStringLiteral("\\((\\d+)\\)\\s*$"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Names the server for the messages. A socket takes precedence over the host, an empty host reads
// as localhost, and port 0 is left out: host "baza" with port 3307 gives "baza:3307", with port 0
// just "baza".
QString where(const ConnectionSettings& s) {
    if (!s.socket.empty())
        return QStringLiteral("na tym komputerze (gniazdo %1)")
            .arg(QString::fromStdString(s.socket));
    const QString host = QString::fromStdString(s.host.empty() ? "localhost" : s.host);
    return s.port ? QStringLiteral("%1:%2").arg(host).arg(s.port) : host;
}

} // namespace

ConnectFailure describeConnectFailure(const DbError& error, const ConnectionSettings& s) {
    ConnectFailure f;
    if (error.code() == 0) {
        // Our own failure (the server on this computer would not start, say):
        // its text is already the explanation.
        f.text = QString::fromUtf8(error.what());
        // The cause stays Other and details stay empty, so the caller has only the text to show.
        return f;
    }
    f.details = QString::fromUtf8(error.what());
    // Code 1045 puts "[1045] " before the original words. The words are filled in last, so a
    // percent sign in them is not taken for a place to fill.
    if (error.code())
        f.details = QStringLiteral("[%1] %2").arg(error.code()).arg(f.details);
    const QString server = where(s);
    const QString user = QString::fromStdString(s.user);
    const QString database = QString::fromStdString(s.database);
    // Matters only for codes 2002 and 2003; the other cases are settled by the code alone.
    const int sysError = systemErrorOf(QString::fromUtf8(error.what()));
    using C = ConnectFailure::Cause;

    switch (error.code()) {
    case kAccessDenied:
    case kAccessDeniedNoPassword:
        f.cause = C::AccessDenied;
        f.text = QStringLiteral("Serwer bazy danych %1 odrzucił logowanie użytkownika „%2”: "
                                "błędna nazwa użytkownika lub hasło.\n"
                                "Sprawdź je w oknie „Ustawienia”.")
                     .arg(server, user);
        return f;
    case kDbAccessDenied:
        // The same cause as a wrong password, though here the login itself succeeded and the right
        // to the database is lacking; only the text tells the two apart.
        f.cause = C::AccessDenied;
        f.text =
            QStringLiteral("Użytkownik „%1” nie ma dostępu do bazy danych „%2” na serwerze %3.\n"
                           "Administrator serwera może go nadać poleceniem:\n"
                           "GRANT ALL PRIVILEGES ON `%2`.* TO '%1'@'%';")
                .arg(user, database, server);
        return f;
    case kBadDb:
        f.cause = C::UnknownDatabase;
        f.text =
            QStringLiteral("Na serwerze %1 nie ma bazy danych „%2”.\n"
                           "Sprawdź nazwę bazy w oknie „Ustawienia” albo utwórz ją "
                           "(jako administrator serwera):\n"
                           "CREATE DATABASE `%2` CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci;")
                .arg(server, database);
        return f;
    case kUnknownHost:
        f.cause = C::UnknownHost;
        // Uses the bare host, not the server text with its port, since it is the name that failed
        // to resolve.
        f.text = QStringLiteral("Nie znaleziono komputera „%1” w sieci. Sprawdź nazwę serwera "
                                "w oknie „Ustawienia” i połączenie z siecią.")
                     .arg(QString::fromStdString(s.host));
        return f;
    case kServerGone:
    case kServerLost:
    case kServerLostExtended:
        f.cause = C::ServerGone;
        f.text = QStringLiteral("Serwer bazy danych %1 przerwał połączenie podczas logowania. "
                                "Mógł zostać zatrzymany albo jest przeciążony; spróbuj ponownie "
                                "za chwilę.")
                     .arg(server);
        return f;
    case kConnectionError:
    case kConnHostError:
        // ENOENT comes from connecting to a socket file that does not exist, so the server meant
        // is on this computer. With no socket in the settings the message speaks of the default
        // one.
        if (sysError == ENOENT) {
            f.cause = C::SocketMissing;
            f.text = QStringLiteral("Serwer bazy danych na tym komputerze nie działa (brak gniazda "
                                    "%1).\nUruchom go albo wybierz w oknie „Ustawienia” serwer "
                                    "w sieci.")
                         .arg(QString::fromStdString(s.socket.empty() ? "domyślnego" : s.socket));
            return f;
        }
        // The library connects without blocking and reports a refusal with
        // the number of its first step (EINPROGRESS).
        if (sysError == ECONNREFUSED || sysError == EINPROGRESS) {
            f.cause = C::NotRunning;
            f.text =
                QStringLiteral("Serwer bazy danych %1 nie działa: komputer odpowiada, ale nikt "
                               "nie przyjmuje połączeń. Uruchom serwer bazy danych albo sprawdź "
                               "jego adres w oknie „Ustawienia”.")
                    .arg(server);
            return f;
        }
        // A text without a system number (0) is counted here as well, next to the timeout and the
        // missing routes.
        if (sysError == ETIMEDOUT || sysError == EHOSTUNREACH || sysError == ENETUNREACH ||
            sysError == 0) {
            f.cause = C::Unreachable;
            f.text =
                QStringLiteral("Serwer bazy danych %1 jest nieosiągalny: nie odpowiada w sieci. "
                               "Sprawdź, czy komputer z bazą jest włączony i czy działa sieć.")
                    .arg(server);
            return f;
        }
        // Another system number, such as EACCES, gets the general text below.
        break;
    default:
        break;
    }
    // Reached by codes not listed above and by unlisted system numbers; details then carry the
    // only precise information.
    f.cause = C::Other;
    f.text = QStringLiteral("Nie można połączyć się z bazą danych „%1” na serwerze %2.")
                 .arg(database, server);
    return f;
}

} // namespace tav::db
