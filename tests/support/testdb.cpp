/*
 * Prepares databases on the private test server. Names are checked first, then scripts/db.sh
 * creates the database or loads a file, and a schema upgrade may follow. Callers get connection
 * settings back, not an open connection, and open their own.
 */
#include "testdb.h"

#include "buildconfig.h"
#include "schema.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <stdexcept>

namespace tav::test {

namespace {

const QString kDbScript = QString::fromUtf8(tav::build::kSourceDir) + "/scripts/db.sh";

// The script writes the name into SQL between backquotes; keep it a plain identifier.
void checkName(const std::string& name) {
    // Between 1 and 64 ASCII letters, digits or underscores: "t_stock" passes, while "t-stock" or
    // an empty name throws before the script runs.
    bool plain = !name.empty() && name.size() <= 64;
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_');
    if (!plain)
        throw std::invalid_argument("niepoprawna nazwa testowej bazy danych: " + name);
}

void runScript(const QStringList& args, const QString& inputFile = {}) {
    QProcess process;
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    process.start(kDbScript, args);
    // A script that cannot start also ends here, since the wait then returns false; its stderr is
    // empty in that case and errorString() gives the reason. The limit is two minutes.
    if (!process.waitForFinished(120'000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error("scripts/db.sh " + args.join(' ').toStdString() +
                                 " failed: " + process.readAllStandardError().toStdString() +
                                 process.errorString().toStdString());
    }
}

} // namespace

db::ConnectionSettings privateServer(const std::string& database) {
    db::ConnectionSettings settings;
    settings.host = "localhost";
    settings.database = database;
    settings.user = "tav";
    settings.password = tav::build::kDefaultDbPassword;
    const char* socket = std::getenv("MYSQL_UNIX_PORT");
    // A variable that is set but empty counts as unset and falls back to the socket in the source
    // tree.
    settings.socket = socket && *socket ? std::string(socket)
                                        : std::string(tav::build::kSourceDir) + "/var/mysqld.sock";
    return settings;
}

db::ConnectionSettings freshDatabase(const std::string& name) {
    checkName(name);
    runScript({"fresh", QString::fromStdString(name)});
    // The script loads the first release's tables; the program's own upgrade
    // path brings them to the version it needs, as it does for a user.
    db::Connection connection;
    // The database must exist by now, so the script runs before this connection is opened.
    connection.open(privateServer(name));
    db::upgradeSchema(connection);
    return privateServer(name);
}

db::ConnectionSettings firstReleaseDatabase(const std::string& name) {
    checkName(name);
    runScript({"fresh", QString::fromStdString(name)});
    return privateServer(name);
}

void loadSqlFile(const std::string& database, const std::string& path) {
    checkName(database);
    runScript({"sql", QString::fromStdString(database)}, QString::fromStdString(path));
}

} // namespace tav::test
