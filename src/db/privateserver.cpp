/*
 * Runs a MariaDB server that belongs to the current system user: creates its data folder once,
 * launches mariadbd detached on a local socket and shuts it down. Two separate probes steer this:
 * whether a session opens on the socket, and whether the pid file names a living process started
 * on this data folder. start() and stop() need both, because a server may be alive without
 * answering yet. The object's only state is the root folder, so copies of the program meet through
 * the files, the socket and the server itself.
 */
#include "privateserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace tav::db {

namespace {

// The timeout text thrown at the end of start() spells out 90 seconds, so the two have to change
// together.
constexpr auto kStartTimeout = std::chrono::seconds(90);
constexpr auto kStopTimeout = std::chrono::seconds(90);
// sun_path holds 108 bytes with its terminating zero.
constexpr int kMaxSocketPath = 100;

// The effective user counts, as in userOption(). The name serves both as the account created at
// install time and as the login in adminSettings(), so the two agree. USER is read only when the
// user database has no entry.
QString systemUserName() {
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

// PATH comes first, then fixed folders, since the sbin ones are often absent from an ordinary
// user's PATH. A missing program throws, so the callers can pass the result straight to QProcess.
QString findServerProgram(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"),
                                                      QStringLiteral("/usr/local/sbin"),
                                                      QStringLiteral("/usr/bin")});
    if (found.isEmpty())
        throw DbError(("Nie znaleziono programu " + name +
                       " (pakiet mariadb-server-core). Zainstaluj go poleceniem: "
                       "sudo apt install mariadb-server-core")
                          .toStdString());
    return found;
}

// Signal 0 delivers nothing and only tests whether the process could be signalled. The pid > 0
// guard matters: kill() takes 0 and negative numbers as process groups. Another user's process is
// reported as not alive.
bool processAlive(qint64 pid) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// mariadbd refuses to run as root unless told so; as anyone else the option
// would only earn a warning, so it is given to root alone.
QStringList userOption() {
    if (geteuid() == 0)
        return {QStringLiteral("--user=root")};
    return {};
}

} // namespace

PrivateServer::PrivateServer(QString root) : root_(std::move(root)) {}

QString PrivateServer::defaultRoot() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // A relative path would move the database along with the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // One spelling per folder matters: the root is hashed in socketPath() and compared as text in
    // livingServerPid(). "/data/" becomes "/data/tavola", not "/data//tavola".
    return QDir::cleanPath(base + QStringLiteral("/tavola"));
}

QString PrivateServer::dataFolder() const {
    return root_ + QStringLiteral("/baza");
}

QString PrivateServer::socketPath() const {
    const QString beside = root_ + QStringLiteral("/baza.sock");
    // Counted in encoded bytes, not characters: a Polish letter takes two in UTF-8.
    if (beside.toLocal8Bit().size() <= kMaxSocketPath)
        return beside;
    // A deep home folder: the kernel takes no longer socket path, so it goes
    // to the temporary folder under a name only this data folder gives.
    const QByteArray hash =
        QCryptographicHash::hash(root_.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QDir::tempPath() +
           QStringLiteral("/tavola-%1-%2.sock").arg(geteuid()).arg(QString::fromLatin1(hash));
}

QString PrivateServer::pidFile() const {
    return root_ + QStringLiteral("/baza.pid");
}
QString PrivateServer::logFile() const {
    return root_ + QStringLiteral("/baza.log");
}

// start() gives the folder this name only after a complete install, so finding the system schema
// inside is enough.
bool PrivateServer::isInitialised() const {
    return QFileInfo(dataFolder() + QStringLiteral("/mysql")).isDir();
}

ConnectionSettings PrivateServer::adminSettings(const std::string& database) const {
    ConnectionSettings s;
    s.host = "localhost";
    s.socket = socketPath().toStdString();
    s.user = systemUserName().toStdString();
    s.database = database;
    // Bounds each probe in isRunning(), which start() repeats while it polls.
    s.connectTimeoutSeconds = 5;
    return s;
}

ConnectionSettings PrivateServer::settingsFor(const std::string& database, const std::string& user,
                                              const std::string& password) const {
    ConnectionSettings s;
    s.host = "localhost";
    s.socket = socketPath().toStdString();
    s.user = user;
    s.password = password;
    s.database = database;
    return s;
}

// A socket file alone proves nothing, as a killed server leaves one behind, so a real
// administrator login decides. Any DbError counts as "not running", a refused login included.
bool PrivateServer::isRunning() const {
    if (!QFileInfo::exists(socketPath()))
        return false;
    try {
        Connection c;
        c.open(adminSettings());
        return true;
    } catch (const DbError&) {
        return false;
    }
}

// Returns 0 whenever the pid file is missing, unreadable or not a number, or the process is gone
// or is not a server on this folder.
qint64 PrivateServer::livingServerPid() const {
    QFile f(pidFile());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = f.readAll().trimmed().toLongLong(&ok);
    if (!ok || !processAlive(pid))
        return 0;
    // After a reboot the number may belong to any process: only a server
    // on this data folder counts.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray args = cmdline.readAll();
    // /proc separates arguments with zero bytes. Matching the closing one keeps a server on
    // ".../baza2" from passing for ".../baza". The text must equal the --datadir argument start()
    // passes.
    return args.contains(("--datadir=" + dataFolder()).toLocal8Bit() + '\0') ? pid : 0;
}

void PrivateServer::clearStaleFiles() const {
    // Deleting the socket of a living server would leave it running but unreachable.
    if (livingServerPid() != 0)
        return;
    QFile::remove(pidFile());
    QFile::remove(socketPath());
}

// Gives at most the last 4000 bytes: a log of 10000 is read from 6000, possibly in mid-line.
// Without a log the text is empty, so an error message can still be built.
QString PrivateServer::logTail() const {
    QFile f(logFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = f.size();
    if (size > 4000)
        f.seek(size - 4000);
    return QString::fromLocal8Bit(f.readAll()).trimmed();
}

// Works in three stages: a complete data folder, a process on it, an answer on the socket. Each is
// skipped when already met, so a repeated call picks up where an interrupted one ended.
bool PrivateServer::start(const std::function<bool()>& stopRequested) {
    if (isRunning())
        return false;
    if (!QDir().mkpath(root_))
        throw DbError(("Nie można utworzyć folderu " + root_).toStdString());
    // Only the owner may enter the folder. Applied on each call that gets here, so a folder that
    // already existed is narrowed too.
    QFile::setPermissions(root_,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    if (!isInitialised()) {
        // Built beside and renamed when complete: an install cut short never
        // passes for a data folder.
        const QString building = root_ + QStringLiteral("/baza.tworzenie");
        // Leftovers of an install that was cut short.
        QDir(building).removeRecursively();
        // Whatever else lives there is not ours to delete.
        if (QFileInfo::exists(dataFolder()))
            throw DbError(("Folder " + dataFolder() +
                           " istnieje, ale nie zawiera bazy danych. Przenieś go w inne miejsce "
                           "i spróbuj ponownie.")
                              .toStdString());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The administrator account it creates is named after USER.
        env.insert(QStringLiteral("USER"), systemUserName());
        install.setProcessEnvironment(env);
        install.start(findServerProgram(QStringLiteral("mariadb-install-db")),
                      QStringList{QStringLiteral("--no-defaults"),
                                  QStringLiteral("--datadir=") + building,
                                  QStringLiteral("--auth-root-authentication-method=socket"),
                                  QStringLiteral("--skip-test-db")} +
                          userOption());
        // Waits up to three minutes. False also covers a program that never started; a crash
        // counts as finished, hence the separate look at exitStatus() before the exit code means
        // anything.
        const bool finished = install.waitForFinished(180000);
        const QString output = QString::fromLocal8Bit(install.readAll()).trimmed();
        if (!finished || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) {
            QDir(building).removeRecursively();
            throw DbError(("Nie udało się utworzyć bazy danych w folderze " + dataFolder() + ".\n" +
                           output.right(2000))
                              .toStdString());
        }
        // Both names lie directly under root_. If the rename fails, the next start() discards the
        // built folder and installs again.
        if (!QDir().rename(building, dataFolder()))
            throw DbError(("Nie można utworzyć folderu " + dataFolder()).toStdString());
    }

    bool startedHere = false;
    qint64 spawned = 0;
    // A living server that did not answer above may still be starting; it is waited for below
    // rather than joined by a second one on the same files.
    if (livingServerPid() == 0) {
        clearStaleFiles();
        // --no-defaults has to stay first, as MariaDB programs accept it only there. It keeps
        // system-wide option files from changing this server.
        const QStringList args = QStringList{QStringLiteral("--no-defaults"),
                                             QStringLiteral("--datadir=") + dataFolder(),
                                             QStringLiteral("--socket=") + socketPath(),
                                             QStringLiteral("--pid-file=") + pidFile(),
                                             QStringLiteral("--log-error=") + logFile(),
                                             QStringLiteral("--skip-networking"),
                                             QStringLiteral("--character-set-server=utf8mb4"),
                                             QStringLiteral("--collation-server=utf8mb4_polish_ci"),
                                             QStringLiteral("--max-allowed-packet=256M")} +
                                 userOption();
        // Detached: the server outlives the copy that started it, so other
        // copies keep it, and a crash of the program leaves it serving.
        QProcess server;
        server.setProgram(findServerProgram(QStringLiteral("mariadbd")));
        server.setArguments(args);
        server.setWorkingDirectory(root_);
        // Its words go to its log; a terminal or a caller's pipe is not held open.
        server.setStandardInputFile(QProcess::nullDevice());
        server.setStandardOutputFile(QProcess::nullDevice());
        server.setStandardErrorFile(QProcess::nullDevice());
        // The pid stored in spawned lets the loop below notice an early death instead of waiting
        // out the deadline.
        if (!server.startDetached(&spawned))
            throw DbError("Nie można uruchomić serwera bazy danych (mariadbd).");
        startedHere = true;
    }

    // A steady clock, so setting the system time neither shortens nor stretches the wait. The
    // install above is not counted in it.
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isRunning())
            return startedHere;
        // An empty function must be tested first, since calling it would throw.
        if (stopRequested && stopRequested())
            throw DbError("Przerwano uruchamianie bazy danych.");
        // Another copy may have won the data folder; its server is as good.
        if (spawned != 0 && !processAlive(spawned) && livingServerPid() == 0) {
            // A last chance for a server that came up between the two checks. It is not the
            // process launched here, so the result is false.
            QThread::msleep(300);
            if (isRunning())
                return false;
            throw DbError(("Serwer bazy danych nie uruchomił się. Ostatnie wpisy dziennika " +
                           logFile() + ":\n" + logTail())
                              .toStdString());
        }
        QThread::msleep(100);
    }
    throw DbError(("Serwer bazy danych nie odpowiedział w ciągu 90 sekund. Dziennik: " + logFile() +
                   "\n" + logTail())
                      .toStdString());
}

// Gives up silently after kStopTimeout, so returning does not prove that the process has ended.
void PrivateServer::waitForExit(qint64 pid) const {
    const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    while (processAlive(pid) && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(100);
}

void PrivateServer::stop() {
    // Read before the shutdown, because the server removes its pid file on the way out and the
    // wait below needs the number.
    const qint64 pid = livingServerPid();
    // A server that answers is asked through SQL; one that is alive but silent gets SIGTERM, which
    // mariadbd treats as a request for an orderly shutdown.
    if (isRunning()) {
        try {
            Connection admin;
            admin.open(adminSettings());
            admin.executeDirect("SHUTDOWN");
        } catch (const DbError&) {
            // It went away meanwhile, or dropped the session as it stopped.
        }
    } else if (pid != 0) {
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    if (pid != 0)
        waitForExit(pid);
    // Checks for a living process again, so a server that outlasted the wait keeps its files.
    clearStaleFiles();
}

bool PrivateServer::stopIfUnused() {
    if (!isRunning()) {
        clearStaleFiles();
        return true;
    }
    {
        // The block ends this Connection's life before stop() opens its own. The query leaves out
        // its own session and the server's internal threads: with one other copy connected the
        // count is 1 and the server stays.
        Connection admin;
        admin.open(adminSettings());
        // Sessions still logging in count as users: they are a copy starting.
        const ResultSet others = admin.query(
            "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() "
            "AND COMMAND <> 'Daemon' AND USER NOT IN ('system user', 'event_scheduler')");
        if (others.integer(0, 0) > 0)
            return false;
    }
    stop();
    return true;
}

} // namespace tav::db
