#pragma once

#include "connection.h"

#include <functional>
#include <string_view>
#include <vector>

namespace tav::db {

// The register's tables come in numbered steps: step 1 is sql/schema.sql (the
// tables of the first release), every later step is sql/upgrade/NNNN_*.sql.
// The steps are compiled into the program, so the program always knows the
// version it needs and carries the SQL to reach it. A database records the
// steps it has run in tav_wersja_schematu.
struct SchemaStep {
    int version;
    std::string_view name; // file name, for messages and the record
    std::string_view sql;
};

const std::vector<SchemaStep>& schemaSteps();
int requiredSchemaVersion();

// 0: an empty database (no table of ours); 1: the first release's tables
// without a version record; otherwise the highest step recorded.
int schemaVersion(Connection& connection);

enum class SchemaState { Empty, Older, Current, Newer };
SchemaState schemaState(Connection& connection);

// Runs the missing steps in order on the open session, recording each once it
// has run. Steps are written so that running one again after a failure part
// way through does no harm (IF NOT EXISTS everywhere), because MariaDB commits
// DDL statement by statement. Throws DbError; refuses a newer database.
// progress, when set, is told each step before it runs.
void upgradeSchema(Connection& connection,
                   const std::function<void(const SchemaStep&)>& progress = {});

} // namespace tav::db
