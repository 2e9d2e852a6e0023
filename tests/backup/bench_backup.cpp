// bench_backup dump FILE | import FILE | verify FILE
// Runs the dump writer, the importer or the verification once against the
// database named by TAV_BENCH_DB on the server at MYSQL_UNIX_PORT, as user tav
// with the password from TAV_DB_PASSWORD (kept out of the command line).
// Prints the process's peak resident memory as "peak_kb N" on standard error.
// Used by bench/backup/run.sh.
#include "connection.h"
#include "sqldump.h"
#include "sqlimport.h"
#include "verify.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace {

// VmHWM of /proc/self/status: the most memory the process ever held.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

int finish(int status) {
    std::fprintf(stderr, "peak_kb %ld\n", peakKilobytes());
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode != "dump" && mode != "import" && mode != "verify") {
        std::fprintf(stderr, "usage: bench_backup dump|import|verify FILE\n");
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
        if (mode == "dump") {
            tav::backup::dumpDatabase(conn, file);
            return finish(0);
        }
        if (mode == "verify") {
            const tav::backup::VerifyResult r = tav::backup::verifyDump(conn, file);
            std::printf("%s\n", r.message().toUtf8().constData());
            return finish(r.ok() ? 0 : 1);
        }
        const tav::backup::ImportResult r = tav::backup::importDump(conn, file);
        std::printf("%s\n", r.message().toUtf8().constData());
        return finish(r.status == tav::backup::ImportResult::Done ? 0 : 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
