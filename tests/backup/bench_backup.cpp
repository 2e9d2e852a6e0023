// bench_backup dump FILE | import FILE
// Runs the dump writer or the importer once against the database named by
// TAV_BENCH_DB on the server at MYSQL_UNIX_PORT, as user tav with the password
// from TAV_DB_PASSWORD (kept out of the command line). Used by bench/backup/run.sh.
#include "connection.h"
#include "sqldump.h"
#include "sqlimport.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

int main(int argc, char* argv[]) {
    if (argc != 3 || (std::strcmp(argv[1], "dump") != 0 && std::strcmp(argv[1], "import") != 0)) {
        std::fprintf(stderr, "usage: bench_backup dump|import FILE\n");
        return 2;
    }
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    try {
        tav::db::ConnectionSettings s;
        s.database = env("TAV_BENCH_DB");
        s.user = "tav";
        s.password = env("TAV_DB_PASSWORD");
        s.socket = env("MYSQL_UNIX_PORT");
        tav::db::Connection conn;
        conn.open(s);
        const QString file = QString::fromLocal8Bit(argv[2]);
        if (std::strcmp(argv[1], "dump") == 0) {
            tav::backup::dumpDatabase(conn, file);
            return 0;
        }
        const tav::backup::ImportResult r = tav::backup::importDump(conn, file);
        std::printf("%s\n", r.message().toUtf8().constData());
        return r.status == tav::backup::ImportResult::Done ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
