#include "sqldump.h"

#include "dumpformat.h"
#include "savedsession.h"
#include "sqltext.h"

#include <QFile>
#include <QFileInfo>

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tav::backup {

namespace {

using db::ResultSet;

constexpr char kIncomplete[] = "Kopia nie została utworzona (jest niekompletna): ";

// The session a dump restores into: data exactly as stored (an id 0 stays 0,
// TIMESTAMPs in UTC) and no checks that the order of the tables would trip.
constexpr char kRestoreSqlMode[] = "NO_AUTO_VALUE_ON_ZERO";

std::string localName(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

// Lines of the dump on their way to a file: gathered in a buffer and written
// in large pieces. A failure to write names the dump's file, whatever file
// the lines were going to.
class DumpWriter {
public:
    DumpWriter(const QString& name, int fd, bool syncAsItGoes)
        : name_(name), fd_(fd), syncAsItGoes_(syncAsItGoes) {
        buffer_.reserve(kFlushAt + 64 * 1024);
    }
    virtual ~DumpWriter() {
        if (syncing_.valid())
            syncing_.wait();
        if (fd_ >= 0)
            ::close(fd_);
    }
    DumpWriter(const DumpWriter&) = delete;
    DumpWriter& operator=(const DumpWriter&) = delete;

    std::string& buffer() { return buffer_; }
    void line(std::string_view text) {
        buffer_ += text;
        buffer_ += '\n';
        flushIfFull();
    }
    void flushIfFull() {
        if (buffer_.size() >= kFlushAt)
            flush();
    }

    // Appends what `other` has written, from its start; `other` is done with.
    void append(DumpWriter& other) {
        other.flush();
        flush();
        if (::lseek(other.fd_, 0, SEEK_SET) != 0)
            fail(errno);
        // The kernel copies within the file system; where it cannot, the
        // bytes pass through here.
        while (true) {
            const ssize_t copied =
                ::copy_file_range(other.fd_, nullptr, fd_, nullptr, size_t{1} << 30, 0);
            if (copied == 0)
                return;
            if (copied > 0) {
                written_ += static_cast<size_t>(copied);
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
                fail(errno);
            break;
        }
        buffer_.resize(kFlushAt);
        while (true) {
            const ssize_t got = ::read(other.fd_, buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                fail(errno);
            buffer_.resize(static_cast<size_t>(got));
            if (got == 0)
                return;
            flush();
            buffer_.resize(kFlushAt);
        }
    }

protected:
    void flush() {
        const char* data = buffer_.data();
        size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail(errno);
            }
            data += written;
            left -= static_cast<size_t>(written);
        }
        written_ += buffer_.size();
        buffer_.clear();
        // The disk takes what is written so far while the dump reads on, so
        // the fsync at the end has little left to wait for. Its failures show
        // there.
        if (syncAsItGoes_ && written_ - synced_ >= kSyncEvery &&
            (!syncing_.valid() ||
             syncing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
            synced_ = written_;
            syncing_ = std::async(std::launch::async, [fd = fd_] { ::fdatasync(fd); });
        }
    }
    void waitForSync() {
        if (syncing_.valid())
            syncing_.wait();
    }
    [[noreturn]] void fail(int error) {
        buffer_.clear();
        throw std::runtime_error(kIncomplete + std::string("błąd zapisu pliku ") +
                                 name_.toStdString() + ": " + fileErrorReason(error));
    }

    QString name_;
    int fd_ = -1;

private:
    static constexpr size_t kFlushAt = 1 << 20;
    static constexpr size_t kSyncEvery = 16 << 20;
    const bool syncAsItGoes_;
    std::string buffer_;
    size_t written_ = 0;
    size_t synced_ = 0;
    std::future<void> syncing_; // waited for before the file is closed
};

// The file the dump is written into. It lives under a name that says it is
// partial until commit() moves it, complete and on disk, to a name of its
// own; anything else removes it, so a failed dump leaves nothing behind
// that could be taken for a backup.
class DumpFile : public DumpWriter {
public:
    explicit DumpFile(const QString& name) : DumpWriter(name, -1, true) {
        for (int n = 1; fd_ < 0; ++n) {
            temp_ = localName(name) + ".czesciowy" + (n == 1 ? "" : "-" + std::to_string(n));
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                throw std::runtime_error("Kopia nie została utworzona: nie można utworzyć pliku " +
                                         name.toStdString() + ": " + fileErrorReason(errno));
        }
    }
    ~DumpFile() override {
        waitForSync();
        if (!temp_.empty())
            ::unlink(temp_.c_str());
    }

    // Writes the rest, makes it durable and gives the file its final name:
    // fileName, or fileName with "-2", "-3" ... before ".sql" when a file of
    // that name exists. Never replaces a file, even one that appears meanwhile.
    QString commit() {
        flush();
        waitForSync();
        if (::fsync(fd_) != 0)
            fail(errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail(errno);
        for (int n = 1;; ++n) {
            const QString candidate = numberedName(name_, n);
            if (placeWithoutReplacing(temp_, localName(candidate))) {
                temp_.clear();
                syncFolder(candidate);
                return candidate;
            }
        }
    }

private:
    static QString numberedName(const QString& name, int n) {
        if (n == 1)
            return name;
        const QString number = QStringLiteral("-") + QString::number(n);
        if (name.endsWith(QLatin1String(".sql")))
            return name.left(name.size() - 4) + number + QStringLiteral(".sql");
        return name + number;
    }

    // False when `to` exists.
    bool placeWithoutReplacing(const std::string& from, const std::string& to) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            return false;
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            fail(errno);
        // A file system without the no-replace rename: a hard link fails
        // rather than replace, too.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        if (errno == EEXIST)
            return false;
        if (errno != EPERM && errno != EOPNOTSUPP)
            fail(errno);
        // Neither (a FAT memory stick): check, then rename.
        if (::access(to.c_str(), F_OK) == 0)
            return false;
        if (::rename(from.c_str(), to.c_str()) != 0)
            fail(errno);
        return true;
    }

    static void syncFolder(const QString& file) {
        const int dir = ::open(localName(QFileInfo(file).absolutePath()).c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

    std::string temp_;
};

// Lines written beside the dump by its second session, appended to it once
// that session is done: a file without a name in the dump's folder, which
// disappears with its last descriptor, however the program ends.
class SpillFile : public DumpWriter {
public:
    explicit SpillFile(const QString& dumpName) : DumpWriter(dumpName, -1, false) {
        const std::string folder = localName(QFileInfo(dumpName).absolutePath());
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::string name = localName(dumpName) + ".czesciowy-XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ >= 0)
                ::unlink(name.c_str());
        }
        if (fd_ < 0)
            fail(errno);
    }
};

// While it reads, the dump's session sees what the file will restore into:
// TIMESTAMPs in UTC and definitions written without mode-dependent quoting.
class ReadingSession {
public:
    explicit ReadingSession(db::Connection& conn) : saved_(conn, {"time_zone", "sql_mode"}) {
        conn.executeDirect("SET SESSION time_zone = '+00:00', sql_mode = ''");
    }

private:
    SavedSession saved_;
};

// Every InnoDB table is read at one moment, the one this transaction starts
// at, however the program is used meanwhile: a sale written during the dump
// is either whole in the file or not in it. Tables of other engines keep no
// versions of their rows and are read as they stand when their turn comes.
// The transaction only reads and ends with the dump; the session must not
// hold one of its own, which starting this one would commit.
class ConsistentSnapshot {
public:
    explicit ConsistentSnapshot(db::Connection& conn) : conn_(conn) {
        if (conn.executeDirect("SELECT @@in_transaction").raw(0, 0) != "0")
            throw db::DbError("Połączenie ma otwartą transakcję; kopii nie można zacząć");
        conn.executeDirect("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        conn.executeDirect("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    }
    ~ConsistentSnapshot() {
        try {
            conn_.executeDirect("ROLLBACK");
        } catch (const std::exception&) {
            // A lost session has ended the transaction itself.
        }
    }
    ConsistentSnapshot(const ConsistentSnapshot&) = delete;
    ConsistentSnapshot& operator=(const ConsistentSnapshot&) = delete;

private:
    db::Connection& conn_;
};

std::string text(std::string_view s) {
    return std::string(s);
}

// The object names of one listing statement, first column.
std::vector<std::string> names(db::Connection& conn, std::string_view sql,
                               std::string_view column = {}) {
    const ResultSet rs = conn.executeDirect(sql);
    const size_t col = column.empty() ? 0 : rs.column(column);
    std::vector<std::string> list;
    list.reserve(rs.rowCount());
    for (size_t r = 0; r < rs.rowCount(); ++r)
        list.push_back(text(rs.raw(r, col)));
    return list;
}

struct Definition {
    std::string create;
    std::string sqlMode;  // empty: the object keeps none of its own
    std::string timeZone; // events only
};

// The definition column of a SHOW CREATE statement; nothing when no row.
std::optional<Definition> definition(db::Connection& conn, std::string_view show,
                                     const std::string& name, std::string_view column,
                                     std::string_view what) {
    const ResultSet rs = conn.executeDirect(text(show) + quoteIdentifier(name));
    if (rs.empty())
        return std::nullopt;
    const size_t col = column.empty() ? 1 : rs.column(column);
    // The server hides a routine's text from an account without rights to it;
    // a dump silently missing it would only show at restore time.
    if (rs.isNull(0, col))
        throw db::DbError("Brak uprawnień do odczytu definicji " + text(what) + " " + name);
    Definition d{text(rs.raw(0, col)), {}, {}};
    if (const int mode = rs.columnIndex("sql_mode"); mode >= 0)
        d.sqlMode = text(rs.raw(0, static_cast<size_t>(mode)));
    if (const int zone = rs.columnIndex("time_zone"); zone >= 0)
        d.timeZone = text(rs.raw(0, static_cast<size_t>(zone)));
    return d;
}

std::string setSession(std::string_view variable, std::string_view value) {
    std::string line = "SET SESSION " + text(variable) + " = ";
    appendQuotedText(line, value);
    return line + ";";
}

// A body means what it meant when it was created only under the sql_mode
// (and, for an event's times, the time zone) it was created under.
void writeDelimited(DumpWriter& out, const std::string& statement, const std::string& sqlMode = {},
                    const std::string& timeZone = {}) {
    if (!timeZone.empty())
        out.line(setSession("time_zone", timeZone));
    out.line(setSession("sql_mode", sqlMode));
    const std::string delimiter = pickDelimiter(statement);
    out.line("DELIMITER " + delimiter);
    out.line(statement + delimiter);
    out.line("DELIMITER ;");
    out.line(setSession("sql_mode", kRestoreSqlMode));
    if (!timeZone.empty())
        out.line(setSession("time_zone", "+00:00"));
}

struct ColumnInfo {
    std::string name;
    bool generated = false; // the server computes it; an INSERT may only give DEFAULT
    bool singleFloat = false;
    bool invisible = false; // left out of SELECT * and of an INSERT without a column list
};

// Every column in table order, the invisible ones too: the dump names them
// all, since "*" and a VALUES row without a column list skip invisible ones.
std::vector<ColumnInfo> columnInfo(db::Connection& conn, const std::string& table) {
    const ResultSet rs = conn.query(
        "SELECT COLUMN_NAME, IS_GENERATED = 'ALWAYS', DATA_TYPE = 'float', "
        "EXTRA LIKE '%INVISIBLE%' "
        "FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t "
        "ORDER BY ORDINAL_POSITION",
        {{"t", QString::fromStdString(table)}});
    std::vector<ColumnInfo> info(rs.rowCount());
    for (size_t r = 0; r < rs.rowCount(); ++r)
        info[r] = {text(rs.raw(r, 0)), rs.raw(r, 1) == "1", rs.raw(r, 2) == "1",
                   rs.raw(r, 3) == "1"};
    return info;
}

void writeTable(DumpWriter& out, db::Connection& conn, const std::string& table,
                const std::stop_token& stop) {
    const std::string quoted = quoteIdentifier(table);
    out.line("-- Tabela: " + commentSafe(table));
    out.line("DROP TABLE IF EXISTS " + quoted + ";");
    if (auto create = definition(conn, "SHOW CREATE TABLE ", table, {}, "tabeli"))
        out.line(create->create + ";");

    const std::vector<ColumnInfo> info = columnInfo(conn, table);
    const size_t columns = info.size();
    std::string list;
    for (size_t c = 0; c < columns; ++c) {
        if (c != 0)
            list += ", ";
        appendIdentifier(list, info[c].name);
    }
    // The kinds as the connection layer reports them, from an empty result;
    // the rows themselves are streamed, so a large table never sits in
    // memory twice and the server sends while the lines are written.
    const ResultSet shape = conn.executeDirect("SELECT " + list + " FROM " + quoted + " LIMIT 0");
    if (shape.columnCount() != columns)
        throw db::DbError("Tabela " + table + " zmieniła się w trakcie zapisu kopii");
    std::vector<db::ColumnKind> kinds(columns);
    // The server writes a FLOAT with 6 digits; as a DOUBLE it gives every bit.
    std::string select = "SELECT ";
    for (size_t c = 0; c < columns; ++c) {
        kinds[c] = shape.columns()[c].kind;
        if (c != 0)
            select += ", ";
        appendIdentifier(select, info[c].name);
        if (info[c].singleFloat)
            select += " + 0e0";
    }
    select += " FROM " + quoted;
    const bool anyInvisible =
        std::any_of(info.begin(), info.end(), [](const ColumnInfo& i) { return i.invisible; });

    MYSQL* m = conn.handle();
    if (mysql_real_query(m, select.data(), select.size()) != 0)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> rows(mysql_use_result(m),
                                                                        &mysql_free_result);
    if (!rows)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    if (mysql_num_fields(rows.get()) != columns)
        throw db::DbError("Tabela " + table + " zmieniła się w trakcie zapisu kopii");

    // The plain form keeps the import's fast paths; a column list only where
    // a VALUES row alone would lose columns.
    const std::string prefix =
        "INSERT INTO " + quoted + (anyInvisible ? " (" + list + ")" : std::string()) + " VALUES (";
    std::string& buffer = out.buffer();
    for (unsigned long long count = 1; MYSQL_ROW row = mysql_fetch_row(rows.get()); ++count) {
        if (count % 4096 == 0 && stop.stop_requested())
            throw DumpStopped();
        const unsigned long* lengths = mysql_fetch_lengths(rows.get());
        buffer += prefix;
        for (size_t c = 0; c < columns; ++c) {
            if (c != 0)
                buffer += ", ";
            if (info[c].generated)
                buffer += "DEFAULT";
            else if (!row[c])
                appendNull(buffer);
            else if (info[c].singleFloat)
                appendSingleFloat(buffer, std::string_view(row[c], lengths[c]));
            else
                appendValue(buffer, kinds[c], row[c], lengths[c]);
        }
        buffer += ");\n";
        out.flushIfFull();
    }
    if (mysql_errno(m) != 0)
        throw db::DbError(mysql_error(m), mysql_errno(m));
    out.line("");
}

// A sequence comes back where it stood: the next value it would hand out.
void writeSequence(DumpWriter& out, db::Connection& conn, const std::string& sequence) {
    const std::string quoted = quoteIdentifier(sequence);
    out.line("-- Sekwencja: " + commentSafe(sequence));
    out.line("DROP SEQUENCE IF EXISTS " + quoted + ";");
    if (auto create = definition(conn, "SHOW CREATE SEQUENCE ", sequence, {}, "sekwencji"))
        out.line(create->create + ";");
    const ResultSet state =
        conn.executeDirect("SELECT next_not_cached_value, cycle_count FROM " + quoted);
    if (!state.empty())
        out.line("DO SETVAL(" + quoted + ", " + text(state.raw(0, 0)) + ", 0, " +
                 text(state.raw(0, 1)) + ");");
    out.line("");
}

// Views in an order where each comes after the views it reads from, as far as
// their definitions show it; otherwise in the server's order.
std::vector<std::pair<std::string, std::string>>
orderViews(std::vector<std::pair<std::string, std::string>> views) {
    std::vector<std::pair<std::string, std::string>> ordered;
    std::vector<bool> done(views.size());
    auto reads = [&](size_t a, size_t b) {
        return a != b && views[a].second.find(quoteIdentifier(views[b].first)) != std::string::npos;
    };
    while (ordered.size() < views.size()) {
        size_t pick = views.size();
        for (size_t i = 0; i < views.size() && pick == views.size(); ++i) {
            if (done[i])
                continue;
            bool ready = true;
            for (size_t j = 0; j < views.size() && ready; ++j)
                ready = done[j] || !reads(i, j);
            if (ready)
                pick = i;
        }
        if (pick == views.size()) // a cycle can only come from a name inside a text
            pick = static_cast<size_t>(std::find(done.begin(), done.end(), false) - done.begin());
        done[pick] = true;
        ordered.push_back(views[pick]);
    }
    return ordered;
}

void writeViews(DumpWriter& out, db::Connection& conn) {
    std::vector<std::pair<std::string, std::string>> views;
    for (const std::string& view : names(conn, "SHOW FULL TABLES WHERE Table_type = \"VIEW\"")) {
        auto d = definition(conn, "SHOW CREATE VIEW ", view, {}, "widoku");
        views.emplace_back(view, d ? d->create : std::string());
    }
    for (const auto& [view, create] : orderViews(std::move(views))) {
        out.line("-- Widok: " + commentSafe(view));
        out.line("DROP VIEW IF EXISTS " + quoteIdentifier(view) + ";");
        if (!create.empty())
            out.line(create + ";");
        out.line("");
    }
}

void writeTriggers(DumpWriter& out, db::Connection& conn) {
    const ResultSet triggers = conn.executeDirect("SHOW TRIGGERS");
    for (size_t r = 0; r < triggers.rowCount(); ++r) {
        const std::string name = text(triggers.raw(r, "Trigger"));
        out.line("-- Trigger: " + commentSafe(name));
        out.line("DROP TRIGGER IF EXISTS " + quoteIdentifier(name) + ";");
        writeDelimited(out,
                       "CREATE TRIGGER " + quoteIdentifier(name) + " " +
                           text(triggers.raw(r, "Timing")) + " " + text(triggers.raw(r, "Event")) +
                           " ON " + quoteIdentifier(triggers.raw(r, "Table")) + " FOR EACH ROW " +
                           text(triggers.raw(r, "Statement")),
                       text(triggers.raw(r, "sql_mode")));
        out.line("");
    }
}

void writeRoutines(DumpWriter& out, db::Connection& conn, std::string_view list,
                   std::string_view comment, std::string_view kind, std::string_view column,
                   std::string_view what) {
    for (const std::string& name : names(conn, list, "Name")) {
        out.line(text(comment) + commentSafe(name));
        out.line("DROP " + text(kind) + " IF EXISTS " + quoteIdentifier(name) + ";");
        if (auto d = definition(conn, "SHOW CREATE " + text(kind) + " ", name, column, what))
            writeDelimited(out, d->create, d->sqlMode, d->timeZone);
        out.line("");
    }
}

bool connectionLost(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
           code == CR_SERVER_LOST_EXTENDED || code == CR_CONNECTION_ERROR ||
           code == ER_CONNECTION_KILLED;
}

// Header and footer: the restoring session gets the settings the data was
// read under and gets its own back at the end.
void writeHeader(DumpWriter& out) {
    out.line(
        kDumpHeaderPrefix +
        QDateTime::currentDateTime().toString(QStringLiteral("d-M-yy hh:mm:ss")).toStdString());
    out.line("SET @OLD_CHARACTER_SET_CLIENT = @@CHARACTER_SET_CLIENT, "
             "@OLD_CHARACTER_SET_RESULTS = @@CHARACTER_SET_RESULTS, "
             "@OLD_COLLATION_CONNECTION = @@COLLATION_CONNECTION;");
    out.line("SET NAMES utf8mb4;");
    out.line("SET @OLD_TIME_ZONE = @@TIME_ZONE, TIME_ZONE = '+00:00';");
    out.line(std::string("SET @OLD_SQL_MODE = @@SQL_MODE, SQL_MODE = '") + kRestoreSqlMode + "';");
    out.line("SET @OLD_UNIQUE_CHECKS = @@UNIQUE_CHECKS, UNIQUE_CHECKS = 0;");
    out.line("SET FOREIGN_KEY_CHECKS=0;");
    out.line("");
}

void writeFooter(DumpWriter& out) {
    out.line("SET FOREIGN_KEY_CHECKS=1;");
    out.line("SET UNIQUE_CHECKS = @OLD_UNIQUE_CHECKS;");
    out.line("SET SQL_MODE = @OLD_SQL_MODE;");
    out.line("SET TIME_ZONE = @OLD_TIME_ZONE;");
    out.line("SET CHARACTER_SET_CLIENT = @OLD_CHARACTER_SET_CLIENT, "
             "CHARACTER_SET_RESULTS = @OLD_CHARACTER_SET_RESULTS, "
             "COLLATION_CONNECTION = @OLD_COLLATION_CONNECTION;");
    out.line(kDumpClosingLine);
}

// A second session that reads some of the tables while the dump's own
// session reads the others: the server then works on two at once. Both must
// read the same moment, and the server lets no two sessions share a
// snapshot, so a third session holds every table still (LOCK TABLES ...
// READ waits for the transactions writing them to end and lets no other
// begin) while both snapshots start. Writers wait for those few
// milliseconds only; when the lock is not had within a second (a long
// transaction elsewhere) or the account may not lock or connect again, the
// dump's own session reads alone.
class SecondReader {
public:
    static std::unique_ptr<SecondReader> start(db::Connection& conn,
                                               const std::vector<std::string>& tables,
                                               std::optional<ConsistentSnapshot>& snapshot) {
        auto reader = std::unique_ptr<SecondReader>(new SecondReader);
        try {
            db::ConnectionSettings settings = conn.settings();
            settings.database = std::string(conn.executeDirect("SELECT DATABASE()").raw(0, 0));
            db::Connection locker;
            locker.open(settings);
            reader->conn_.open(settings);
            reader->session_.emplace(reader->conn_);
            std::string lock = "LOCK TABLES ";
            for (size_t i = 0; i < tables.size(); ++i) {
                if (i != 0)
                    lock += ", ";
                appendIdentifier(lock, tables[i]);
                lock += " READ";
            }
            locker.executeDirect("SET SESSION lock_wait_timeout = 1");
            locker.executeDirect(lock);
            snapshot.emplace(conn);
            reader->snapshot_.emplace(reader->conn_);
            locker.executeDirect("UNLOCK TABLES");
            return reader;
        } catch (const db::DbError&) {
            // The locker's session ends with its scope, and its lock with it.
            return nullptr;
        }
    }
    db::Connection& connection() { return conn_; }

private:
    SecondReader() = default;
    db::Connection conn_;
    std::optional<ReadingSession> session_;
    std::optional<ConsistentSnapshot> snapshot_;
};

// The tables split in two shares of about equal size by what the server
// estimates they hold, largest first to the lighter share; each share in the
// order of `tables`.
std::pair<std::vector<std::string>, std::vector<std::string>>
splitBySize(db::Connection& conn, const std::vector<std::string>& tables) {
    const ResultSet sizes =
        conn.executeDirect("SELECT TABLE_NAME, COALESCE(DATA_LENGTH, 0) FROM "
                           "information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                           "AND TABLE_TYPE = 'BASE TABLE'");
    std::map<std::string, unsigned long long> size;
    for (size_t r = 0; r < sizes.rowCount(); ++r)
        size[text(sizes.raw(r, 0))] = std::stoull(text(sizes.raw(r, 1)));
    std::vector<std::string> bySize = tables;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](const auto& a, const auto& b) { return size[a] > size[b]; });
    std::set<std::string> second;
    unsigned long long firstSize = 0, secondSize = 0;
    for (const std::string& t : bySize) {
        if (secondSize < firstSize) {
            second.insert(t);
            secondSize += size[t];
        } else {
            firstSize += size[t];
        }
    }
    std::pair<std::vector<std::string>, std::vector<std::string>> shares;
    for (const std::string& t : tables)
        (second.count(t) ? shares.second : shares.first).push_back(t);
    return shares;
}

QString writeDump(db::Connection& conn, const QString& fileName, const TableProgress& progress,
                  const std::stop_token& stop) {
    DumpFile out(fileName);
    const ReadingSession session(conn);
    const auto tables = names(conn, "SHOW FULL TABLES WHERE Table_type = \"BASE TABLE\"");
    std::optional<ConsistentSnapshot> snapshot;
    std::unique_ptr<SecondReader> second;
    if (tables.size() > 1)
        second = SecondReader::start(conn, tables, snapshot);
    if (!snapshot)
        snapshot.emplace(conn);
    writeHeader(out);

    for (const std::string& sequence :
         names(conn, "SHOW FULL TABLES WHERE Table_type = \"SEQUENCE\""))
        writeSequence(out, conn, sequence);

    auto [own, theirs] =
        second ? splitBySize(conn, tables) : std::pair{tables, std::vector<std::string>()};
    // The second session's tables go to a file of their own, appended once
    // both are done; a failure or a stop on either side stops the other.
    std::stop_source stopBoth;
    const std::stop_callback passOn(stop, [&] { stopBoth.request_stop(); });
    std::future<std::unique_ptr<SpillFile>> spilled;
    if (!theirs.empty())
        spilled = std::async(std::launch::async, [&, theirs = theirs] {
            try {
                auto spill = std::make_unique<SpillFile>(fileName);
                for (const std::string& table : theirs)
                    writeTable(*spill, second->connection(), table, stopBoth.get_token());
                return spill;
            } catch (...) {
                stopBoth.request_stop();
                throw;
            }
        });
    const int count = static_cast<int>(tables.size());
    if (progress)
        progress(0, count);
    try {
        for (int i = 0; i < static_cast<int>(own.size()); ++i) {
            if (progress)
                progress(i + 1, count);
            if (stopBoth.stop_requested())
                throw DumpStopped();
            writeTable(out, conn, own[static_cast<size_t>(i)], stopBoth.get_token());
        }
    } catch (const DumpStopped&) {
        // Stopped by the second session's failure, which is the one to tell.
        if (spilled.valid() && !stop.stop_requested())
            spilled.get();
        throw;
    } catch (...) {
        stopBoth.request_stop();
        if (spilled.valid())
            spilled.wait();
        throw;
    }
    if (spilled.valid()) {
        // The second session's failure is the one to tell; a stop is told
        // only when the user asked for it.
        std::unique_ptr<SpillFile> spill = spilled.get();
        if (stop.stop_requested())
            throw DumpStopped();
        out.append(*spill);
        if (progress)
            progress(count, count);
    }

    // Routines before the views and triggers that call them; a routine's body
    // is only resolved when it runs, so it needs nothing before it.
    writeRoutines(out, conn, "SHOW PROCEDURE STATUS WHERE Db = DATABASE()",
                  "-- Procedura: ", "PROCEDURE", "Create Procedure", "procedury");
    writeRoutines(out, conn, "SHOW FUNCTION STATUS WHERE Db = DATABASE()",
                  "-- Funkcja: ", "FUNCTION", "Create Function", "funkcji");
    writeViews(out, conn);
    writeTriggers(out, conn);
    writeRoutines(out, conn, "SHOW EVENTS", "-- Zdarzenie: ", "EVENT", "Create Event", "zdarzenia");

    writeFooter(out);
    return out.commit();
}

} // namespace

std::string fileErrorReason(int error) {
    switch (error) {
    case ENOSPC:
        return "brak miejsca na dysku";
    case EDQUOT:
        return "przekroczony przydział miejsca na dysku";
    case EFBIG:
        return "plik przekroczył dopuszczalny rozmiar";
    case EACCES:
    case EPERM:
        return "brak uprawnień do zapisu";
    case EROFS:
        return "dysk jest tylko do odczytu";
    case EIO:
        return "błąd wejścia/wyjścia dysku";
    case ENOENT:
        return "folder nie istnieje";
    case ENOTDIR:
        return "ścieżka nie jest folderem";
    case ENAMETOOLONG:
        return "nazwa pliku jest za długa";
    default:
        return std::strerror(error);
    }
}

QString dumpFileName(const QString& folder, const QDateTime& when) {
    return folder + QStringLiteral("/tav_db_") +
           when.toString(QStringLiteral("dd-MM-yyyy-HH-mm-ss")) + QStringLiteral(".sql");
}

QString missingFolderMessage(const QString& folder) {
    return QStringLiteral("Folder ") + folder + QStringLiteral("\nnie istnieje!");
}

QString dumpFinishedMessage(const QString& fileName) {
    return QStringLiteral("Eksport zakończony: ") + fileName;
}

QString dumpDatabase(db::Connection& conn, const QString& fileName, const TableProgress& progress,
                     std::stop_token stop) {
    // Nothing begun, no file made: the plain reason is the whole story.
    if (!conn.isOpen())
        throw db::DbError("Brak połączenia z bazą danych");
    try {
        return writeDump(conn, fileName, progress, stop);
    } catch (const db::DbError& e) {
        if (connectionLost(e.code()))
            throw db::DbError(kIncomplete +
                                  std::string("utracono połączenie z serwerem bazy danych (") +
                                  e.what() + ")",
                              e.code());
        throw db::DbError(kIncomplete + std::string(e.what()), e.code());
    }
}

} // namespace tav::backup
