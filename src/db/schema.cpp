/*
 * Brings a database to the structure the program needs. schemaVersion finds how far the database
 * has come, schemaState compares that with the last step compiled in, and upgradeSchema runs the
 * steps above it in list order. Each finished step is recorded in tav_wersja_schematu, so an
 * interrupted upgrade goes on after the last one recorded there.
 */
#include "schema.h"

#include <QString>

namespace tav::db {

namespace {

constexpr std::string_view kCreateRecord =
    "CREATE TABLE IF NOT EXISTS tav_wersja_schematu ("
    " wersja INT NOT NULL,"
    " plik VARCHAR(100) NOT NULL,"
    " zastosowano DATETIME NOT NULL,"
    " PRIMARY KEY (wersja)"
    ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_polish_ci";

bool tableExists(Connection& c, const char* name) {
    return !c.query("SELECT 1 FROM information_schema.TABLES "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = :t",
                    {{"t", QString::fromLatin1(name)}})
                .empty();
}

// IGNORE lets a version already recorded pass without an error, which upgradeSchema relies on for
// step 1.
void record(Connection& c, const SchemaStep& step) {
    c.execute("INSERT IGNORE INTO tav_wersja_schematu (wersja, plik, zastosowano) "
              "VALUES (:v, :p, NOW())",
              {{"v", step.version},
               {"p", QString::fromUtf8(step.name.data(), qsizetype(step.name.size()))}});
}

} // namespace

int requiredSchemaVersion() {
    // Takes the last step for the highest, so schemaSteps() has to be in ascending order.
    return schemaSteps().empty() ? 0 : schemaSteps().back().version;
}

int schemaVersion(Connection& c) {
    if (tableExists(c, "tav_wersja_schematu")) {
        // A record table without rows gives 0, as after a failure in step 1, and that step is then
        // run again.
        const ResultSet rows = c.query("SELECT COALESCE(MAX(wersja), 0) FROM tav_wersja_schematu");
        return rows.empty() ? 0 : int(rows.integer(0, 0));
    }
    // The first release had no record; its documents table tells it apart
    // from an empty database.
    return tableExists(c, "tav_sprzedaz") ? 1 : 0;
}

SchemaState schemaState(Connection& c) {
    const int have = schemaVersion(c);
    const int need = requiredSchemaVersion();
    // Tested first, since 0 would otherwise count as Older.
    if (have == 0)
        return SchemaState::Empty;
    if (have < need)
        return SchemaState::Older;
    return have == need ? SchemaState::Current : SchemaState::Newer;
}

void upgradeSchema(Connection& c, const std::function<void(const SchemaStep&)>& progress) {
    // Has to be read before the record table is created: once that table exists, schemaVersion no
    // longer looks for tav_sprzedaz, and a first-release database would give 0 instead of 1.
    const int have = schemaVersion(c);
    if (have > requiredSchemaVersion())
        throw DbError(QString("Baza danych ma nowszą wersję struktury (%1) niż ten program (%2). "
                              "Zaktualizuj program Tavola.")
                          .arg(have)
                          .arg(requiredSchemaVersion())
                          .toStdString());
    c.executeDirect(kCreateRecord);
    // With have = 1 and steps 1 to 3, step 1 is only recorded, then 2 and 3 run.
    for (const SchemaStep& step : schemaSteps()) {
        if (step.version <= have) {
            if (step.version == 1)
                record(c, step); // a first-release database is recorded as such
            continue;
        }
        if (progress)
            progress(step);
        // The batch hands its error back in the outcome. Throwing here, before record(), leaves
        // the step to be tried again; the server's code goes along for the caller.
        const Connection::BatchOutcome out = c.executeBatch(step.sql);
        if (out.error)
            throw DbError(
                QString("Krok %1 (%2) aktualizacji struktury bazy danych nie powiódł się: %3")
                    .arg(step.version)
                    .arg(QString::fromUtf8(step.name.data(), qsizetype(step.name.size())))
                    .arg(QString::fromStdString(out.error->what()))
                    .toStdString(),
                out.error->code());
        record(c, step);
    }
}

} // namespace tav::db
