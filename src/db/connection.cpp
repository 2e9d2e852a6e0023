/*
 * Wraps one MariaDB client session: opening it, running prepared statements, plain texts and
 * batches, and feeding LOAD DATA LOCAL from memory. The statement methods get the handle from
 * requireOpen, so on a closed connection they throw before the library is called. An insert id of
 * 0 never overwrites lastInsertId_, which therefore keeps the last real id until the next open.
 * NamedLock and Transaction hold a reference to the connection and undo their work in their
 * destructors, so the connection must outlive them.
 */
#include "connection.h"

#include "statement.h"

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tav::db {

// Makes text match literally inside a LIKE pattern: "50%_a" becomes "50\%\_a". Wildcards the
// caller wants must be added afterwards, or they would be escaped too.
QString escapeLike(const QString& text) {
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

RowGoneError::RowGoneError()
    : DbError("Rekord został w międzyczasie zmieniony lub usunięty na innym stanowisku. "
              "Zmiana nie została zapisana; pokazane są dane z bazy.") {}

namespace {

// The library's callbacks for LOAD DATA LOCAL: they serve Connection::loadLocal's
// data once and refuse every other request.
int localInit(void** handle, const char*, void* userdata) {
    auto* local = static_cast<Connection::LocalData*>(userdata);
    *handle = local;
    // Armed only while loadLocal runs its statement. A request from any other statement, or a
    // second one from the same text, gets a non-zero result, which refuses it.
    if (!local->armed)
        return 1;
    local->armed = false;
    return 0;
}

// The count returned is the number of bytes put in buffer; 0 tells the library that the data has
// ended.
int localRead(void* handle, char* buffer, unsigned int length) {
    auto* local = static_cast<Connection::LocalData*>(handle);
    return static_cast<int>((*local->read)(buffer, length));
}

// Nothing to free, as the handle is the Connection's own LocalData.
void localEnd(void*) {}

int localError(void*, char* message, unsigned int length) {
    std::snprintf(message, length, "%s", "Odmowa odczytu pliku lokalnego");
    return 2000; // CR_UNKNOWN_ERROR
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    close();
}

// Drops any earlier session first and stores the new handle only at the end, so after a failure
// the object is closed rather than back on the old session.
void Connection::open(const ConnectionSettings& settings) {
    close();
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        throw DbError("Brak pamięci na połączenie z bazą danych");
    unsigned timeout = settings.connectTimeoutSeconds;
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Local data for LOAD DATA comes only from loadLocal, never from a file.
    const unsigned localInfile = 1;
    mysql_options(mysql, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    // The library keeps the address of localData_, so this object must stay where it is while the
    // session is open.
    mysql_set_local_infile_handler(mysql, localInit, localRead, localEnd, localError, &localData_);

    // Null lets the library use its default host or socket, or connect with no database selected.
    auto orNull = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    // Several statements per text are needed by executeDirect (dump import);
    // parameters never reach a statement text, so this opens no injection path.
    // Found rows: an UPDATE that leaves its row as it was still counts it,
    // so a count of 0 always means the row is not there (executeOnRow).
    const unsigned long flags = CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS;
    // A session that cannot be put in autocommit mode is treated as one that failed to open.
    if (!mysql_real_connect(mysql, orNull(settings.host), settings.user.c_str(),
                            settings.password.c_str(), orNull(settings.database), settings.port,
                            orNull(settings.socket), flags) ||
        mysql_autocommit(mysql, 1) != 0) {
        // Taken before mysql_close, because the error text lives in the handle being freed.
        DbError error(mysql_error(mysql), mysql_errno(mysql));
        mysql_close(mysql);
        throw error;
    }
    mysql_ = mysql;
    lastInsertId_ = 0;
    settings_ = settings;
}

void Connection::close() {
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

MYSQL* Connection::requireOpen() {
    if (!mysql_)
        throw DbError("Brak połączenia z bazą danych");
    return mysql_;
}

ResultSet Connection::query(std::string_view sql, const Params& params) {
    detail::Outcome out = detail::runPrepared(requireOpen(), sql, params);
    if (out.insertId != 0)
        lastInsertId_ = out.insertId;
    return std::move(out.rows);
}

// Passes the rows to the sink instead of collecting them in a ResultSet for the caller.
void Connection::query(std::string_view sql, const Params& params, RowSink& rows) {
    detail::Outcome out = detail::runPrepared(requireOpen(), sql, params, &rows);
    if (out.insertId != 0)
        lastInsertId_ = out.insertId;
}

unsigned long long Connection::execute(std::string_view sql, const Params& params) {
    detail::Outcome out = detail::runPrepared(requireOpen(), sql, params);
    if (out.insertId != 0)
        lastInsertId_ = out.insertId;
    return out.affected;
}

// The WHERE clause decides what counts as gone: with the id alone only a deleted row does, with
// the old values in it a row changed by someone else does too.
unsigned long long Connection::executeOnRow(std::string_view sql, const Params& params) {
    const unsigned long long matched = execute(sql, params);
    if (matched == 0)
        throw RowGoneError();
    return matched;
}

ResultSet Connection::executeDirect(std::string_view sql) {
    detail::Outcome out = detail::runText(requireOpen(), sql);
    if (out.insertId != 0)
        lastInsertId_ = out.insertId;
    return std::move(out.rows);
}

// Reports a failing statement in out.error instead of throwing; only a closed connection throws.
// If the third of five statements fails, completed is 2 and the last two do not run.
Connection::BatchOutcome Connection::executeBatch(std::string_view sql) {
    MYSQL* mysql = requireOpen();
    BatchOutcome out;
    auto stop = [&] { out.error.emplace(mysql_error(mysql), mysql_errno(mysql)); };
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        stop();
        return out;
    }
    // Every result has to be taken before the next statement or query, or the library refuses it
    // as out of sync.
    for (;;) {
        if (MYSQL_RES* rows = mysql_store_result(mysql)) {
            mysql_free_result(rows);
        } else if (mysql_field_count(mysql) != 0) {
            // Columns without a result set mean that reading the rows failed, unlike a statement
            // that gives none. The error is copied first, since fetching the remaining results
            // would overwrite it; those are drained so the session can be used again, and are not
            // counted in completed.
            stop();
            while (mysql_next_result(mysql) == 0) // the rest of the results, if any
                if (MYSQL_RES* more = mysql_store_result(mysql))
                    mysql_free_result(more);
            return out;
        } else if (const auto id = mysql_insert_id(mysql); id != 0) {
            lastInsertId_ = id;
        }
        // Holds the zero-based index of the first statement with a warning: for the second one
        // completed is still 1 here. The count must be read before mysql_next_result moves on.
        if (!out.firstWarning && mysql_warning_count(mysql) != 0)
            out.firstWarning = out.completed;
        ++out.completed;
        const int next = mysql_next_result(mysql);
        if (next < 0) // no more results
            return out;
        if (next > 0) { // the server stopped at this statement
            stop();
            return out;
        }
    }
}

Connection::LoadOutcome Connection::loadLocal(std::string_view sql, std::string_view data) {
    size_t offset = 0;
    // Hands out the data piece by piece: 10 bytes with a buffer of 4 go as 4, 4, 2 and then 0,
    // which ends the load.
    const LocalRead read = [&](char* buffer, size_t length) {
        const size_t n = std::min(length, data.size() - offset);
        std::memcpy(buffer, data.data() + offset, n);
        offset += n;
        return n;
    };
    return loadLocal(sql, read);
}

Connection::LoadOutcome Connection::loadLocal(std::string_view sql, const LocalRead& read) {
    MYSQL* mysql = requireOpen();
    // Points at the caller's read only for the length of the query; clearing it afterwards leaves
    // no pointer to a function that may be gone.
    localData_ = {&read, true};
    const int failed = mysql_real_query(mysql, sql.data(), sql.size());
    localData_ = {};
    if (failed != 0)
        throw DbError(mysql_error(mysql), mysql_errno(mysql));
    // Both counts belong to the latest statement, so they are read before another one runs.
    LoadOutcome out;
    out.rows = mysql_affected_rows(mysql);
    out.warnings = mysql_warning_count(mysql);
    return out;
}

// Gives the state the server last reported, without asking it again. With no session open it is
// autocommit on, no transaction and backslash escapes in force.
Connection::SessionState Connection::sessionState() {
    unsigned status = SERVER_STATUS_AUTOCOMMIT;
    if (mysql_)
        mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return {(status & SERVER_STATUS_AUTOCOMMIT) != 0, (status & SERVER_STATUS_IN_TRANS) != 0,
            (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0};
}

namespace {

// prefix + MD5 of the database name (and ":" key): at most 64 characters,
// whatever the key, and the user's text reaches it only as a parameter.
const char* const kLockName = "CONCAT(:prefix, MD5(CONCAT(COALESCE(DATABASE(), ''), :suffix)))";

} // namespace

// The name is kept as parameters and worked out again on release. It includes the current
// database, so the session must not switch databases while the lock is held.
NamedLock::NamedLock(Connection& connection, const QString& prefix, const QString& key,
                     int waitSeconds, const std::string& busyMessage)
    : connection_(connection), name_{{QStringLiteral("prefix"), prefix},
                                     {QStringLiteral("suffix"), key.isEmpty()
                                                                    ? QStringLiteral("")
                                                                    : QStringLiteral(":") + key}} {
    // A copy, because the release statement has no :wait to fill.
    Params params = name_;
    params.insert(QStringLiteral("wait"), waitSeconds);
    const ResultSet rs =
        connection_.query(std::string("SELECT GET_LOCK(") + kLockName + ", :wait)", params);
    // GET_LOCK gives 0 when the wait runs out and NULL on an error; both end in busyMessage. The
    // destructor does not run after this throw, so nothing is released that was not taken.
    if (rs.isNull(0, 0) || rs.integer(0, 0) != 1)
        throw DbError(busyMessage);
}

NamedLock::~NamedLock() {
    try {
        connection_.query(std::string("SELECT RELEASE_LOCK(") + kLockName + ")", name_);
    } catch (...) {
        // The server frees the lock when the session ends.
    }
}

// START TRANSACTION commits a transaction already open on the session, so two of these must not be
// nested on one connection.
Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.executeDirect("START TRANSACTION");
}

Transaction::~Transaction() {
    // done_ is set only by a successful commit, so leaving the scope early, or after a failed
    // commit, rolls back. A closed connection has nothing left to roll back.
    if (done_ || !connection_.isOpen())
        return;
    // A destructor must not throw; a failed rollback leaves the server to
    // discard the transaction when the session ends.
    mysql_rollback(connection_.handle());
}

// Works once: a second call throws instead of committing whatever the session has begun since.
void Transaction::commit() {
    if (done_)
        throw DbError("Transakcja została już zakończona");
    if (!connection_.isOpen())
        throw DbError("Brak połączenia z bazą danych");
    if (mysql_commit(connection_.handle()) != 0)
        throw DbError(mysql_error(connection_.handle()), mysql_errno(connection_.handle()));
    done_ = true;
}

} // namespace tav::db
