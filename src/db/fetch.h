#pragma once
// Internal to tav_db: turning server results into ResultSets.

#include "resultset.h"

#include <mysql.h>

#include <memory>

namespace tav::db::detail {

struct ResultDeleter {
    void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultDeleter>;

// Stored: the whole result is read from the server before the first row is
// handed over, which tells its size. Streamed: each row as it arrives, the
// result never held by the library as a whole.
enum class Fetch { Stored, Streamed };

// The current result of an executed prepared statement, all rows.
ResultSet fetchPrepared(MYSQL_STMT* stmt);
void fetchPrepared(MYSQL_STMT* stmt, RowSink& rows, Fetch how);

// A stored text-protocol result, all rows.
ResultSet fetchText(MYSQL_RES* result);
void fetchText(MYSQL_RES* result, RowSink& rows);

} // namespace tav::db::detail
