/*
 * Supports saving a database before it is replaced: databaseHoldsData tells whether there is
 * anything to lose, and writeAutomaticDump builds a file name and leaves the writing to
 * dumpDatabase. Both work on the caller's connection.
 */
#include "autodump.h"

#include <QDateTime>
#include <QDir>

#include <stdexcept>

namespace tav::backup {

QString automaticDumpFolder() {
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Dokumenty/backup_db");
}

bool databaseHoldsData(db::Connection& conn) {
    const db::ResultSet tables =
        conn.query("SELECT TABLE_NAME FROM information_schema.TABLES "
                   "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' "
                   // The schema's own record is no one's data.
                   "AND TABLE_NAME <> 'tav_wersja_schematu'");
    for (size_t i = 0; i < tables.rowCount(); ++i) {
        // A name the server gave us, quoted as an identifier; no user text.
        std::string name(tables.raw(i, 0));
        std::string quoted = "`";
        // Doubles each backtick, so a table named a`b is queried as `a``b` and cannot end the
        // quoting early.
        for (char c : name)
            quoted += c == '`' ? std::string("``") : std::string(1, c);
        quoted += "`";
        // One row is enough to answer, so no table is counted and the loop ends at the first that
        // has any.
        if (!conn.query("SELECT 1 FROM " + quoted + " LIMIT 1").empty())
            return true;
    }
    return false;
}

QString writeAutomaticDump(db::Connection& conn, const QString& why,
                           const TableProgress& progress) {
    const QString folder = automaticDumpFolder();
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("Nie można utworzyć folderu kopii " + folder).toStdString());
    const QString name =
        folder + QStringLiteral("/tav_db_automatyczna_") + why +
        QDateTime::currentDateTime().toString(QStringLiteral("_dd-MM-yyyy-HH-mm-ss")) +
        QStringLiteral(".sql");
    return dumpDatabase(conn, name, progress);
}

} // namespace tav::backup
