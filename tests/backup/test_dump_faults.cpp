// A dump that fails leaves nothing that looks like a backup and says why; a
// dump that succeeds restores everything, under the session it was read in.
#include "backuptest.h"
#include "dumpformat.h"
#include "scopeexit.h"
#include "sqldump.h"
#include "sqlimport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

using tav::db::Connection;
using namespace tav::backup;
using namespace tav::test;

namespace {

class DumpFaultTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// Enough rows that the file outgrows a small file system.
void fillRows(Connection& c) {
    c.executeDirect("CREATE TABLE a (id INT PRIMARY KEY, s VARCHAR(200));"
                    "CREATE TABLE b (id INT PRIMARY KEY);"
                    "INSERT INTO a SELECT seq, REPEAT('x', 200) FROM seq_1_to_2000;"
                    "INSERT INTO b VALUES (1)");
}

TEST_F(DumpFaultTest, CompleteDumpEndsWithTheClosingLineAndNeverReplacesAFile) {
    Connection c;
    c.open(emptyDatabase("t_dump_names"));
    fillRows(c);
    const QString file = path("kopia.sql");
    EXPECT_EQ(dumpDatabase(c, file), file);
    EXPECT_EQ(files(), QStringList{"kopia.sql"});
    const QString first = readText(file);
    EXPECT_TRUE(first.endsWith(QStringLiteral("\n") + kDumpClosingLine + "\n"));

    // Two dumps in the same second get the same name from dumpFileName.
    EXPECT_EQ(dumpDatabase(c, file), path("kopia-2.sql"));
    EXPECT_EQ(dumpDatabase(c, file), path("kopia-3.sql"));
    EXPECT_EQ(files(), QStringList({"kopia-2.sql", "kopia-3.sql", "kopia.sql"}));
    EXPECT_EQ(readText(file), first);
}

// The server goes away in the middle: killed from a second session when the
// second table is about to be written.
TEST_F(DumpFaultTest, LostServerLeavesNoFileAndSaysSo) {
    Connection c;
    c.open(emptyDatabase("t_dump_lost"));
    fillRows(c);
    const auto id = c.query("SELECT CONNECTION_ID()").integer(0, 0);
    Connection killer;
    killer.open(privateServer("t_dump_lost"));
    const QString file = path("kopia.sql");
    try {
        dumpDatabase(c, file, [&](int position, int) {
            if (position == 2)
                killer.executeDirect("KILL " + std::to_string(id));
        });
        FAIL() << "the dump went through";
    } catch (const tav::db::DbError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Kopia nie została utworzona (jest niekompletna): "
                             "utracono połączenie z serwerem bazy danych",
                             0),
                  0u)
            << text;
    }
    EXPECT_EQ(files(), QStringList());
}

// The child writes the dump into a file system of 16 KiB of its own (a mount
// namespace; an unprivileged user gets one through a user namespace). Where
// the machine allows no mount, a file size limit stops the writes instead.
struct FullDiskResult {
    bool fullDisk = false;
    std::string error;
    std::string leftFiles;
};

bool mountTinyFileSystem(const std::string& folder) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (uid != 0) {
        auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok =
                fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    // Private first, so the mount never shows outside this process.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=16k") == 0;
}

FullDiskResult dumpOntoFullDisk(const std::string& database, const QString& folder) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const bool mounted = mountTinyFileSystem(QFile::encodeName(folder).toStdString());
        if (!mounted) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::string reply(1, mounted ? 'D' : 'L');
        try {
            Connection c;
            c.open(privateServer(database));
            dumpDatabase(c, folder + "/kopia.sql");
        } catch (const std::exception& e) {
            reply += e.what();
        }
        reply += '\n' + QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        const ssize_t written = write(pipeFds[1], reply.data(), reply.size());
        _exit(written == static_cast<ssize_t>(reply.size()) ? 0 : 1);
    }
    close(pipeFds[1]);
    std::string reply;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;)
        reply.append(chunk, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (reply.empty())
        throw std::runtime_error("the dump process gave no answer");
    const size_t lineEnd = reply.find('\n');
    return {reply[0] == 'D', reply.substr(1, lineEnd - 1), reply.substr(lineEnd + 1)};
}

TEST_F(DumpFaultTest, FullDiskLeavesNoFileAndSaysSo) {
    Connection c;
    c.open(emptyDatabase("t_dump_full"));
    fillRows(c);
    const FullDiskResult r = dumpOntoFullDisk("t_dump_full", dir.path());
    RecordProperty("fault", r.fullDisk ? "full file system" : "file size limit");
    const std::string reason =
        r.fullDisk ? "brak miejsca na dysku" : "plik przekroczył dopuszczalny rozmiar";
    EXPECT_EQ(r.error, "Kopia nie została utworzona (jest niekompletna): błąd zapisu pliku " +
                           path("kopia.sql").toStdString() + ": " + reason);
    EXPECT_EQ(r.leftFiles, "");
}

// What a database may hold that a plain copy of rows and definitions loses.
void addRestoreCases(Connection& c) {
    c.executeDirect(
        "CREATE TABLE liczby (id INT AUTO_INCREMENT PRIMARY KEY, fl FLOAT, db DOUBLE,"
        " ts TIMESTAMP NULL, s VARCHAR(20));"
        "INSERT INTO liczby VALUES (1, 16777216, 0.1e0 + 0.2e0, '2025-03-30 01:30:00', 'Łódź'),"
        " (2, 3.14, 1e300, '2025-10-26 02:30:00', 'b'), (3, 123456.789, -1.5e-30, NULL, 'c');"
        "UPDATE liczby SET id = 0 WHERE id = 3;"
        "CREATE SEQUENCE seq_faktury START WITH 100 INCREMENT BY 5 NOCACHE;"
        "DO NEXTVAL(seq_faktury); DO NEXTVAL(seq_faktury);"
        // || joins texts only under the mode these were created in.
        "SET SESSION sql_mode = CONCAT(@@sql_mode, ',PIPES_AS_CONCAT');"
        "CREATE FUNCTION z_wykrzyknik(s VARCHAR(20)) RETURNS VARCHAR(30) DETERMINISTIC"
        " RETURN s || '!';"
        "CREATE TRIGGER trg_liczby BEFORE INSERT ON liczby FOR EACH ROW SET NEW.s = NEW.s || '?';"
        "SET SESSION sql_mode = DEFAULT;"
        // Sorted by name the view comes first; it needs the function.
        "CREATE VIEW a_widok AS SELECT id, z_wykrzyknik(s) AS w FROM liczby");
    c.executeDirect("CREATE PROCEDURE wciecia()\n"
                    "BEGIN\n"
                    "    DECLARE x INT DEFAULT 1;\n"
                    "    IF x = 1 THEN\n"
                    "        SELECT x;\n"
                    "    END IF;\n"
                    "END");
    // The dump's session is not in UTC: its TIMESTAMPs must not shift, and
    // an event keeps the zone its times were given in.
    c.executeDirect("SET SESSION time_zone = '+05:00'");
    c.executeDirect("CREATE EVENT ev_noc ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 03:00:00'"
                    " DISABLE DO DELETE FROM liczby WHERE id < 0");
}

// The first value of the answer, or the error, so one missing object does
// not hide the other questions.
std::string valueOf(Connection& c, const std::string& sql) {
    try {
        const auto rs = c.executeDirect(sql);
        return rs.empty() ? "(brak)" : std::string(rs.raw(0, 0));
    } catch (const tav::db::DbError& e) {
        return e.what();
    }
}

// Each restored database answers as the source does.
void expectSameAnswers(Connection& src, Connection& dst) {
    EXPECT_EQ(checksums(dst), checksums(src));
    EXPECT_EQ(programObjects(dst), programObjects(src));
    const char* questions[] = {
        "SELECT GROUP_CONCAT(id, '=', w ORDER BY id) FROM a_widok",
        "SELECT GROUP_CONCAT(fl = 16777216, UNIX_TIMESTAMP(ts)) FROM liczby WHERE id = 1",
        "SELECT GROUP_CONCAT(id ORDER BY id) FROM liczby",
        "SELECT NEXTVAL(seq_faktury)",
        "SELECT CONCAT(TIME_ZONE, ' ', STARTS) FROM information_schema.EVENTS"
        " WHERE EVENT_SCHEMA = DATABASE()",
        "INSERT INTO liczby (id, s) VALUES (50, 'x'); SELECT s FROM liczby WHERE id = 50",
        "INSERT INTO liczby (s) VALUES ('auto'); SELECT MAX(id) FROM liczby",
    };
    for (const char* q : questions)
        EXPECT_EQ(valueOf(dst, q), valueOf(src, q)) << q;
}

TEST_F(DumpFaultTest, MariadbClientRestoresEverything) {
    Connection src;
    src.open(emptyDatabase("t_dump_cases_src"));
    addRestoreCases(src);
    const std::string sessionBefore = valueOf(src, "SELECT CONCAT(@@time_zone, @@sql_mode)");
    const QString file = path("kopia.sql");
    dumpDatabase(src, file);
    EXPECT_EQ(valueOf(src, "SELECT CONCAT(@@time_zone, @@sql_mode)"), sessionBefore);
    // Routine bodies as they were typed.
    EXPECT_TRUE(readText(file).contains("\n    IF x = 1 THEN\n        SELECT x;\n    END IF;\n"));

    // A client on another character set: the file sets its own.
    emptyDatabase("t_dump_cases_client");
    const ProcessResult client =
        runClient("mariadb", "t_dump_cases_client", {"--default-character-set=latin1"}, file);
    ASSERT_EQ(client.exitCode, 0) << client.err.toStdString();
    Connection dst;
    dst.open(privateServer("t_dump_cases_client"));
    const char* body = "SELECT ROUTINE_DEFINITION FROM information_schema.ROUTINES"
                       " WHERE ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = 'wciecia'";
    EXPECT_EQ(valueOf(dst, body), valueOf(src, body));
    expectSameAnswers(src, dst);
}

TEST_F(DumpFaultTest, OurImportRestoresEverythingAndGivesTheSessionBack) {
    Connection src;
    src.open(emptyDatabase("t_dump_cases_src2"));
    addRestoreCases(src);
    const QString file = path("kopia.sql");
    dumpDatabase(src, file);

    Connection dst;
    dst.open(emptyDatabase("t_dump_cases_import"));
    const char* session = "SELECT CONCAT_WS(' ', @@time_zone, @@sql_mode, @@unique_checks,"
                          " @@foreign_key_checks, @@character_set_client)";
    const std::string before = valueOf(dst, session);
    const ImportResult result = importDump(dst, file);
    ASSERT_EQ(result.status, ImportResult::Done) << result.message().toStdString();
    EXPECT_EQ(valueOf(dst, session), before);
    expectSameAnswers(src, dst);
}

} // namespace

namespace {

// Sales are written by another session between the dump's tables: the copy
// holds each sale whole or not at all, with stock that adds up.
TEST_F(DumpFaultTest, DumpIsOneMomentWhileAnotherSessionWrites) {
    Connection c;
    c.open(emptyDatabase("t_dump_moment"));
    c.executeDirect("CREATE TABLE dok (id INT PRIMARY KEY);"
                    "CREATE TABLE poz (id INT AUTO_INCREMENT PRIMARY KEY, dok INT, ilosc INT);"
                    "CREATE TABLE stan (towar INT PRIMARY KEY, ilosc INT);"
                    "INSERT INTO stan VALUES (1, 1000)");
    Connection seller;
    seller.open(privateServer("t_dump_moment"));
    int sales = 0;
    auto sell = [&] {
        ++sales;
        seller.executeDirect("START TRANSACTION");
        seller.executeDirect("INSERT INTO dok VALUES (" + std::to_string(sales) + ")");
        seller.executeDirect("INSERT INTO poz (dok, ilosc) VALUES (" + std::to_string(sales) +
                             ", 3), (" + std::to_string(sales) + ", 4)");
        seller.executeDirect("UPDATE stan SET ilosc = ilosc - 7 WHERE towar = 1");
        seller.executeDirect("COMMIT");
    };
    sell();
    const QString file = path("kopia.sql");
    dumpDatabase(c, file, [&](int position, int) {
        if (position >= 1)
            sell(); // after the listing, before each table
    });
    ASSERT_EQ(sales, 4);

    Connection dst;
    dst.open(emptyDatabase("t_dump_moment_copy"));
    ASSERT_EQ(importDump(dst, file).status, ImportResult::Done);
    EXPECT_EQ(valueOf(dst, "SELECT COUNT(*) FROM dok"), "1");
    EXPECT_EQ(valueOf(dst, "SELECT COUNT(*) FROM poz WHERE dok NOT IN (SELECT id FROM dok)"), "0");
    EXPECT_EQ(valueOf(dst, "SELECT (SELECT SUM(ilosc) FROM poz) + (SELECT ilosc FROM stan)"),
              "1000");
    // The dump's session comes out without a transaction of its own.
    EXPECT_EQ(valueOf(c, "SELECT @@in_transaction"), "0");
}

// The dump reads its tables on two sessions at once; whatever commits while
// they start, both see the same moment. Sales are committed every half
// millisecond or so while dump after dump is made, each taking the document
// table and its items on different sessions.
TEST_F(DumpFaultTest, BothReadingSessionsSeeOneMoment) {
    Connection c;
    c.open(emptyDatabase("t_dump_two_sessions"));
    c.executeDirect("CREATE TABLE dok (id INT PRIMARY KEY);"
                    "CREATE TABLE poz (id INT AUTO_INCREMENT PRIMARY KEY, dok INT, ilosc INT);"
                    "INSERT INTO dok SELECT seq FROM seq_1_to_2000;"
                    "INSERT INTO poz (dok, ilosc) SELECT seq, 7 FROM seq_1_to_2000");
    std::atomic<bool> selling{true};
    std::thread seller([&] {
        Connection s;
        s.open(privateServer("t_dump_two_sessions"));
        for (int n = 2001; selling; ++n) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            s.executeDirect("START TRANSACTION; INSERT INTO dok VALUES (" + std::to_string(n) +
                            "); INSERT INTO poz (dok, ilosc) VALUES (" + std::to_string(n) +
                            ", 7); COMMIT");
        }
    });
    const tav::ScopeExit stopSelling([&] {
        selling = false;
        seller.join();
    });
    Connection dst;
    dst.open(emptyDatabase("t_dump_two_sessions_copy"));
    for (int round = 0; round < 30; ++round) {
        const QString file = path(QStringLiteral("kopia%1.sql").arg(round));
        dumpDatabase(c, file);
        ASSERT_EQ(importDump(dst, file).status, ImportResult::Done);
        ASSERT_EQ(valueOf(dst, "SELECT (SELECT COUNT(*) FROM dok) - (SELECT COUNT(*) FROM poz)"),
                  "0")
            << "round " << round;
    }
}

// Invisible columns are not in SELECT * nor in a VALUES row without a column
// list; their values must still reach the copy, next to generated columns.
TEST_F(DumpFaultTest, InvisibleColumnsReachTheCopy) {
    Connection src;
    src.open(emptyDatabase("t_dump_invisible"));
    src.executeDirect("CREATE TABLE t (id INT PRIMARY KEY, uwagi VARCHAR(20) INVISIBLE,"
                      " podwojne INT AS (id * 2) VIRTUAL, f FLOAT INVISIBLE);"
                      "INSERT INTO t (id, uwagi, f) VALUES (1, 'ukryte', 0.1), (2, NULL, NULL);"
                      "CREATE TABLE zwykla (id INT PRIMARY KEY); INSERT INTO zwykla VALUES (5)");
    const QString file = path("kopia.sql");
    dumpDatabase(src, file);
    EXPECT_TRUE(readText(file).contains("INSERT INTO `zwykla` VALUES ("));
    EXPECT_TRUE(
        readText(file).contains("INSERT INTO `t` (`id`, `uwagi`, `podwojne`, `f`) VALUES ("));

    const char* rows = "SELECT GROUP_CONCAT(CONCAT_WS(':', id, IFNULL(uwagi, '-'), podwojne,"
                       " IFNULL(f = 0.1e0 + 0, '-')) ORDER BY id) FROM t";
    for (const char* client : {"ours", "mariadb"}) {
        SCOPED_TRACE(client);
        Connection dst;
        dst.open(emptyDatabase("t_dump_invisible_copy"));
        if (std::string(client) == "ours") {
            ASSERT_EQ(importDump(dst, file).status, ImportResult::Done);
        } else {
            const ProcessResult r = runClient("mariadb", "t_dump_invisible_copy", {}, file);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        EXPECT_EQ(valueOf(dst, rows), valueOf(src, rows));
        EXPECT_EQ(valueOf(dst, "SELECT uwagi FROM t WHERE id = 1"), "ukryte");
        EXPECT_EQ(valueOf(dst, "SELECT f = (SELECT f FROM t_dump_invisible.t WHERE id = 1) "
                               "FROM t WHERE id = 1"),
                  "1");
    }
}

} // namespace
