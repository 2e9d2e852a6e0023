/*
 * Gives the backup tests scratch databases, fingerprints of a database's content, and ways to run
 * the server's client programs and handle small files. Connections and client runs alike take
 * their settings from privateServer(), so a database made by emptyDatabase() can be filled by
 * runClient() and then opened by the test. Table checksums say nothing about views, triggers or
 * routines, so a comparison of two databases needs programObjects() beside checksums().
 */
#include "backuptest.h"

#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace tav::test {

// Connects without a database, because the named one may not exist yet. It returns settings and
// not a connection, so the caller opens the database itself.
db::ConnectionSettings emptyDatabase(const std::string& name) {
    db::Connection admin;
    admin.open(privateServer(""));
    admin.executeDirect("DROP DATABASE IF EXISTS `" + name + "`");
    admin.executeDirect("CREATE DATABASE `" + name +
                        "` CHARACTER SET utf8mb4 COLLATE utf8mb4_polish_ci");
    return privateServer(name);
}

std::map<std::string, std::string> checksums(db::Connection& conn) {
    std::map<std::string, std::string> sums;
    const db::ResultSet tables =
        conn.executeDirect("SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'");
    for (size_t r = 0; r < tables.rowCount(); ++r) {
        std::string name(tables.raw(r, 0));
        std::string quoted = "`";
        // A backtick inside a name is doubled: a`b becomes `a``b`, with the closing backtick added
        // in the statement.
        for (char c : name)
            quoted += c == '`' ? std::string("``") : std::string(1, c);
        const db::ResultSet sum = conn.executeDirect("CHECKSUM TABLE " + quoted + "`");
        // Keyed by the bare table name; the statement's own first column includes the database
        // name and would make two equal databases differ.
        sums[name] = std::string(sum.raw(0, 1));
    }
    return sums;
}

QStringList programObjects(db::Connection& conn) {
    QStringList names;
    auto add = [&](const char* kind, const std::string& sql, const char* column) {
        const db::ResultSet rs = conn.executeDirect(sql);
        for (size_t r = 0; r < rs.rowCount(); ++r)
            names << QString::fromLatin1(kind) + " " + rs.text(r, column);
    };
    add("view", "SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE()",
        "TABLE_NAME");
    add("trigger", "SHOW TRIGGERS", "Trigger");
    add("procedure", "SHOW PROCEDURE STATUS WHERE Db = DATABASE()", "Name");
    add("function", "SHOW FUNCTION STATUS WHERE Db = DATABASE()", "Name");
    add("event", "SHOW EVENTS", "Name");
    names.sort();
    return names;
}

ProcessResult runClient(const QString& program, const std::string& database,
                        const QStringList& args, const QString& inputFile) {
    const db::ConnectionSettings s = privateServer(database);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), QString::fromStdString(s.password));
    process.setProcessEnvironment(env);
    if (!inputFile.isEmpty())
        process.setStandardInputFile(inputFile);
    // The client programs accept --no-defaults only as the first option, and the database name
    // follows the options.
    QStringList all{QStringLiteral("--no-defaults"),
                    QStringLiteral("--socket=") + QString::fromStdString(s.socket),
                    QStringLiteral("--user=") + QString::fromStdString(s.user)};
    all << args << QString::fromStdString(database);
    process.start(program, all);
    // The limit is five minutes; a program that could not be started also ends here.
    if (!process.waitForFinished(300'000))
        throw std::runtime_error(program.toStdString() + " did not finish");
    // After a crash the exit code means nothing, so -1 stands for it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

QString readText(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    return QString::fromUtf8(f.readAll());
}

void writeText(const QString& fileName, const QByteArray& content) {
    QFile f(fileName);
    // A short write counts as a failure too, so a test never goes on with half a file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

} // namespace tav::test
