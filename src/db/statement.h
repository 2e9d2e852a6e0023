#pragma once
// Internal to tav_db: running one statement text on a session.

#include "resultset.h"

#include <QVariantMap>

#include <mysql.h>

#include <string_view>

namespace tav::db::detail {

struct Outcome {
    ResultSet rows;                  // the last result that had columns (without a sink)
    unsigned long long affected = 0; // of the last statement
    unsigned long long insertId = 0; // 0 when no statement generated one
};

// ":name" parameters bound through the prepared protocol. A statement the
// server cannot prepare runs as text, which is only allowed without parameters.
// With a sink, the rows of every result go there instead of into rows.
Outcome runPrepared(MYSQL* mysql, std::string_view sql, const QVariantMap& params,
                    RowSink* sink = nullptr);

// Text protocol, as is; several statements allowed, every result consumed.
Outcome runText(MYSQL* mysql, std::string_view sql, RowSink* sink = nullptr);

} // namespace tav::db::detail
