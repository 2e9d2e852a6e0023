#pragma once
// Shared pieces of the backup tests: scratch databases, table checksums and
// the server's own client programs.

#include "connection.h"
#include "testdb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <ostream>
#include <string>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tav::test {

// Drops and creates an empty database `name` (no tables) on the private server.
db::ConnectionSettings emptyDatabase(const std::string& name);

// CHECKSUM TABLE of every base table, by table name.
std::map<std::string, std::string> checksums(db::Connection& conn);

// Names of the views, triggers, procedures, functions and events, sorted, one
// "kind name" entry each.
QStringList programObjects(db::Connection& conn);

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs one of the server's client programs (mariadb, mariadb-dump) against
// `database` as the test user; the password travels in the environment.
ProcessResult runClient(const QString& program, const std::string& database,
                        const QStringList& args, const QString& inputFile = {});

QString readText(const QString& fileName);
void writeText(const QString& fileName, const QByteArray& content);

} // namespace tav::test
