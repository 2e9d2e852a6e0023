// bench_backup dump FILE | import FILE | verify FILE | window-dump FILE | window-import FILE
// Runs the dump writer, the importer or the verification once against the
// database named by TAV_BENCH_DB on the server at MYSQL_UNIX_PORT, as user tav
// with the password from TAV_DB_PASSWORD (kept out of the command line).
// Prints the process's peak resident memory as "peak_kb N" on standard error.
// The window- modes run the dump or the import as the backup window does,
// behind ui::runBusy on an offscreen display, and print the longest stall of
// the GUI thread's event loop meanwhile as "stall_ms N" (a 5 ms timer's
// longest gap between two ticks).
// Used by bench/backup/run.sh.
#include "connection.h"
#include "sqldump.h"
#include "sqlimport.h"
#include "verify.h"

#include "asynctask.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

namespace {

// Runs work as the backup window does and reports the event loop's longest stall.
template <class Work> void measureStall(Work work) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    tick.start();
    tav::ui::runBusy(nullptr, QStringLiteral("Pomiar"), [&](tav::ui::Progress& p) { work(p); });
    std::fprintf(stderr, "stall_ms %lld\n", static_cast<long long>(longest));
}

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
    if (mode != "dump" && mode != "import" && mode != "verify" && mode != "window-dump" &&
        mode != "window-import") {
        std::fprintf(stderr,
                     "usage: bench_backup dump|import|verify|window-dump|window-import FILE\n");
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
        if (mode.starts_with("window-")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            bool ok = true;
            measureStall([&](tav::ui::Progress& p) {
                if (mode == "window-dump")
                    tav::backup::dumpDatabase(conn, file, {}, p.token());
                else
                    ok = tav::backup::importDump(conn, file, {}, p.token()).status ==
                         tav::backup::ImportResult::Done;
            });
            return finish(ok ? 0 : 1);
        }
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
