/*
 * Runs one SQL command on an open MariaDB session and returns its rows, affected count and insert
 * id. runPrepared turns named parameters into placeholders, looks up and binds the values,
 * executes, and lets collect read the results; a command the server cannot prepare goes to runText
 * if it has no parameters. With a sink, rows are handed to it, otherwise they are kept in the
 * Outcome. Failures are thrown as DbError, built from the statement or the session, whichever
 * holds the message.
 */
#include "statement.h"

#include "dberror.h"
#include "fetch.h"
#include "sqlparams.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <mysqld_error.h>

#include <memory>
#include <vector>

namespace tav::db::detail {

namespace {

// Lets StmtPtr close the statement on every way out of runPrepared, a throw included.
struct StmtDeleter {
    void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
using StmtPtr = std::unique_ptr<MYSQL_STMT, StmtDeleter>;

DbError stmtError(MYSQL_STMT* stmt) {
    return DbError(mysql_stmt_error(stmt), mysql_stmt_errno(stmt));
}

// For failures without a usable statement handle: mysql_stmt_init returning null, and commands
// sent as text.
DbError sessionError(MYSQL* mysql) {
    return DbError(mysql_error(mysql), mysql_errno(mysql));
}

// Storage a MYSQL_BIND points into; must not move once the binds are set.
struct BoundValue {
    // bindValue fills only the member that fits the parameter's type; the others keep their
    // defaults.
    long long integer = 0;
    double floating = 0.0;
    char flag = 0;
    QByteArray bytes;
    MYSQL_TIME time{};
    // The bind holds a pointer to this length as well as to the bytes, so both must live until the
    // statement has executed.
    unsigned long length = 0;
};

// An exact match wins; failing that, case is ignored, so :ID finds the key "id". The result refers
// into params, which must stay unchanged while it is in use.
const QVariant& findParam(const QVariantMap& params, const std::string& name) {
    const QString key = QString::fromStdString(name);
    auto it = params.constFind(key);
    if (it != params.constEnd())
        return it.value();
    for (it = params.constBegin(); it != params.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    throw DbError("Brak parametru: " + name);
}

void setDate(MYSQL_TIME& time, QDate date) {
    time.year = static_cast<unsigned>(date.year());
    time.month = static_cast<unsigned>(date.month());
    time.day = static_cast<unsigned>(date.day());
}

void setTime(MYSQL_TIME& time, QTime clock) {
    time.hour = static_cast<unsigned>(clock.hour());
    time.minute = static_cast<unsigned>(clock.minute());
    time.second = static_cast<unsigned>(clock.second());
    // second_part counts microseconds: 250 ms becomes 250000.
    time.second_part = static_cast<unsigned long>(clock.msec()) * 1000;
}

void bindValue(MYSQL_BIND& bind, BoundValue& store, const QVariant& value,
               const std::string& name) {
    // NULL is the starting type, so each early return below binds NULL, for a null value of
    // whatever type and for an invalid date or time.
    bind.buffer_type = MYSQL_TYPE_NULL;
    if (!value.isValid() || value.isNull())
        return;
    switch (value.typeId()) {
    case QMetaType::Bool:
        store.flag = value.toBool() ? 1 : 0;
        bind.buffer_type = MYSQL_TYPE_TINY;
        bind.buffer = &store.flag;
        return;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        store.integer = value.toLongLong();
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &store.integer;
        return;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The cast keeps the bits and is_unsigned tells the server how to read them:
        // 18446744073709551615 is held as -1 here but arrives unchanged.
        store.integer = static_cast<long long>(value.toULongLong());
        bind.buffer_type = MYSQL_TYPE_LONGLONG;
        bind.buffer = &store.integer;
        bind.is_unsigned = 1;
        return;
    case QMetaType::Float:
    case QMetaType::Double:
        store.floating = value.toDouble();
        bind.buffer_type = MYSQL_TYPE_DOUBLE;
        bind.buffer = &store.floating;
        return;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // The UTF-8 copy is kept in store because the bind only points at it; a temporary would be
        // gone before execution. Byte arrays go as BLOB, so they are not treated as text in a
        // character set.
        store.bytes =
            value.typeId() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
        store.length = static_cast<unsigned long>(store.bytes.size());
        bind.buffer_type =
            value.typeId() == QMetaType::QString ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
        bind.buffer = store.bytes.data();
        bind.buffer_length = store.length;
        bind.length = &store.length;
        return;
    case QMetaType::QDate:
        if (!value.toDate().isValid())
            return; // an empty date edit means "no date"
        setDate(store.time, value.toDate());
        store.time.time_type = MYSQL_TIMESTAMP_DATE;
        bind.buffer_type = MYSQL_TYPE_DATE;
        bind.buffer = &store.time;
        return;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return;
        setDate(store.time, value.toDateTime().date());
        setTime(store.time, value.toDateTime().time());
        store.time.time_type = MYSQL_TIMESTAMP_DATETIME;
        bind.buffer_type = MYSQL_TYPE_DATETIME;
        bind.buffer = &store.time;
        return;
    case QMetaType::QTime:
        if (!value.toTime().isValid())
            return;
        setTime(store.time, value.toTime());
        store.time.time_type = MYSQL_TIMESTAMP_TIME;
        bind.buffer_type = MYSQL_TYPE_TIME;
        bind.buffer = &store.time;
        return;
    default:
        throw DbError("Nieobsługiwany typ parametru " + name + ": " + value.typeName());
    }
}

// All results of an executed statement; CALL may deliver several.
Outcome collect(MYSQL_STMT* stmt, RowSink* sink) {
    // Each result overwrites affected, and without a sink each row set replaces the one before, so
    // the last one stands. The insert id is replaced only by a non-zero one, so a later result
    // without an id does not erase it. With a sink, all row sets go to the same sink.
    Outcome out;
    while (true) {
        if (mysql_stmt_field_count(stmt) > 0) {
            if (sink)
                fetchPrepared(stmt, *sink, Fetch::Streamed);
            else
                out.rows = fetchPrepared(stmt);
        }
        out.affected = mysql_stmt_affected_rows(stmt);
        if (auto id = mysql_stmt_insert_id(stmt); id != 0)
            out.insertId = id;
        if (!mysql_stmt_more_results(stmt))
            return out;
        if (mysql_stmt_next_result(stmt) > 0)
            throw stmtError(stmt);
    }
}

// Reads and drops whatever results are still pending, so the session stays usable.
void drain(MYSQL* mysql) {
    // Begins with the current result, which may not have been read yet when the error came. A null
    // result is normal for a command without rows; the loop ends when there is no further result
    // or the next one fails.
    do {
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
    } while (mysql_next_result(mysql) == 0);
}

} // namespace

Outcome runPrepared(MYSQL* mysql, std::string_view sql, const QVariantMap& params, RowSink* sink) {
    ParsedStatement parsed = parseNamedParameters(sql);

    // Every value is looked up before the server is asked anything.
    std::vector<const QVariant*> values;
    // One entry per placeholder: a name used twice is looked up and bound twice. The pointers lead
    // into params, so no value is copied here.
    values.reserve(parsed.names.size());
    for (const std::string& name : parsed.names)
        values.push_back(&findParam(params, name));

    StmtPtr stmt(mysql_stmt_init(mysql));
    if (!stmt)
        throw sessionError(mysql);
    if (mysql_stmt_prepare(stmt.get(), parsed.sql.data(), parsed.sql.size()) != 0) {
        // Falls back to plain text only without parameters, since a text command has no way to
        // carry bound values and its '?' would reach the server as it is.
        if (mysql_stmt_errno(stmt.get()) == ER_UNSUPPORTED_PS && parsed.names.empty())
            return runText(mysql, parsed.sql, sink);
        throw stmtError(stmt.get());
    }
    // A '?' written directly in the SQL makes the counts differ: "a = ? AND b = :x" has two
    // placeholders but one name. Without this check the bind array would be shorter than the
    // server expects.
    if (mysql_stmt_param_count(stmt.get()) != parsed.names.size())
        throw DbError("Liczba parametrów polecenia (" +
                      std::to_string(mysql_stmt_param_count(stmt.get())) +
                      ") nie zgadza się z liczbą nazw :parametr (" +
                      std::to_string(parsed.names.size()) + ")");

    // Both vectors get their full size at once, because the binds point into store and growing it
    // would move the values.
    std::vector<MYSQL_BIND> binds(parsed.names.size());
    std::vector<BoundValue> store(parsed.names.size());
    for (size_t i = 0; i < binds.size(); ++i)
        bindValue(binds[i], store[i], *values[i], parsed.names[i]);
    if (!binds.empty() && mysql_stmt_bind_param(stmt.get(), binds.data()) != 0)
        throw stmtError(stmt.get());

    // Asks the client library to work out each column's longest value while storing a result, so
    // it has to be set before any result is read.
    my_bool updateMaxLength = 1;
    mysql_stmt_attr_set(stmt.get(), STMT_ATTR_UPDATE_MAX_LENGTH, &updateMaxLength);
    if (mysql_stmt_execute(stmt.get()) != 0)
        throw stmtError(stmt.get());
    return collect(stmt.get(), sink);
}

Outcome runText(MYSQL* mysql, std::string_view sql, RowSink* sink) {
    // A failure here leaves no results pending, so it is thrown without draining.
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw sessionError(mysql);
    Outcome out;
    try {
        int status = 0;
        do {
            if (ResultPtr result{mysql_store_result(mysql)}) {
                if (sink)
                    fetchText(result.get(), *sink);
                else
                    out.rows = fetchText(result.get());
                // For a row set, affected is the number of rows; for other commands it is the
                // number changed.
                out.affected = mysql_num_rows(result.get());
            } else if (mysql_field_count(mysql) != 0) {
                // No result although the command has columns means that reading the rows failed;
                // with no columns, as after an UPDATE, it is normal.
                throw sessionError(mysql);
            } else {
                out.affected = mysql_affected_rows(mysql);
                if (auto id = mysql_insert_id(mysql); id != 0)
                    out.insertId = id;
            }
            // 0 means another result follows, -1 that there is none, and a positive value that the
            // next statement failed.
            status = mysql_next_result(mysql);
            if (status > 0)
                throw sessionError(mysql);
        } while (status == 0);
    } catch (...) {
        // Also reached when the sink throws. With results left unread, the next command on this
        // session would fail as out of sync.
        drain(mysql);
        throw;
    }
    return out;
}

} // namespace tav::db::detail
