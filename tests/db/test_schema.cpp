/*
 * Checks how a database is brought to the schema the program requires, starting from an empty one,
 * from a first-release one with data, and from one that is too new. schemaState() classifies the
 * database, upgradeSchema() runs the missing steps and reports each through a callback, and
 * tav_wersja_schematu holds a row for each step done. The tests open databases with names of their
 * own, so they do not depend on each other's order.
 */
#include "schema.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace tav;

namespace {

int count(db::Connection& c, const char* sql) {
    return int(c.query(sql).integer(0, 0));
}

} // namespace

TEST(Schema, StepsAreNumberedFromOneWithoutGaps) {
    const auto& steps = db::schemaSteps();
    ASSERT_FALSE(steps.empty());
    // upgradeSchema() and requiredSchemaVersion() are compared by count below, which works because
    // step i has the version i + 1.
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].version, int(i + 1)) << steps[i].name;
    EXPECT_EQ(steps.front().name, "schema.sql");
}

TEST(Schema, EmptyDatabaseGetsEveryStep) {
    // Connects without choosing a database, because the one to test is dropped and created here.
    auto settings = test::privateServer("");
    db::Connection admin;
    admin.open(settings);
    admin.executeDirect("DROP DATABASE IF EXISTS tav_test_schema_empty");
    // Only created, with no table loaded, so schemaState() must say Empty rather than Older.
    admin.executeDirect("CREATE DATABASE tav_test_schema_empty CHARACTER SET utf8mb4 "
                        "COLLATE utf8mb4_polish_ci");
    settings.database = "tav_test_schema_empty";
    db::Connection c;
    c.open(settings);
    EXPECT_EQ(db::schemaState(c), db::SchemaState::Empty);
    std::vector<int> seen;
    db::upgradeSchema(c, [&](const db::SchemaStep& s) { seen.push_back(s.version); });
    // The number of steps reported, the required version and the rows in the version table must
    // all agree; a step that ran but was not recorded would run again next time.
    EXPECT_EQ(int(seen.size()), db::requiredSchemaVersion());
    EXPECT_EQ(db::schemaState(c), db::SchemaState::Current);
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM tav_wersja_schematu"), db::requiredSchemaVersion());
    // The steps bring starting data as well as tables.
    EXPECT_GT(count(c, "SELECT COUNT(*) FROM tav_pl_forma"), 0);
}

TEST(Schema, FirstReleaseDatabaseIsUpgradedWithItsDataKept) {
    db::Connection c;
    c.open(test::firstReleaseDatabase("tav_test_schema_seed"));
    c.execute("INSERT INTO tav_kontrahenci (nazwa, NIP) VALUES ('Stary klient', '6793941745')");
    // LAST_INSERT_ID() is the contractor inserted just before on the same connection, so nothing
    // may be inserted between the two statements.
    c.execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, nr_kontrahenta) "
              "VALUES (7, 'f', '2026-03-01', '2026-03-01', LAST_INSERT_ID())");
    EXPECT_EQ(db::schemaVersion(c), 1);
    // With a single step in the list, version 1 would already be current and not Older.
    if (db::requiredSchemaVersion() > 1) {
        EXPECT_EQ(db::schemaState(c), db::SchemaState::Older);
    }
    db::upgradeSchema(c);
    EXPECT_EQ(db::schemaState(c), db::SchemaState::Current);
    EXPECT_EQ(c.query("SELECT nazwa FROM tav_kontrahenci").text(0, 0), "Stary klient");
    EXPECT_EQ(count(c, "SELECT nr_dok FROM tav_sprzedaz"), 7);
    // A second run finds nothing to do.
    db::upgradeSchema(c, [](const db::SchemaStep& s) { ADD_FAILURE() << s.name; });
}

// MariaDB commits DDL statement by statement, so a step cut off part way is
// run again from its start: every step must survive running twice.
TEST(Schema, EveryStepCanRunAgain) {
    db::Connection c;
    c.open(test::freshDatabase("tav_test_schema_again"));
    for (const auto& step : db::schemaSteps()) {
        if (step.version == 1)
            continue; // the first release's file is only ever run on an empty database
        // The database already has each step applied, which makes this the second run.
        // executeBatch() returns its error instead of throwing, so the loop goes on and names
        // every step that fails.
        const auto out = c.executeBatch(step.sql);
        EXPECT_FALSE(out.error) << step.name << ": " << (out.error ? out.error->what() : "");
    }
}

TEST(Schema, NewerDatabaseIsRefused) {
    db::Connection c;
    c.open(test::freshDatabase("tav_test_schema_newer"));
    // One version above the required one stands for a database already upgraded by a later
    // program.
    c.execute("INSERT INTO tav_wersja_schematu VALUES (:v, 'z_przyszlosci.sql', NOW())",
              {{"v", db::requiredSchemaVersion() + 1}});
    EXPECT_EQ(db::schemaState(c), db::SchemaState::Newer);
    try {
        db::upgradeSchema(c);
        FAIL() << "a newer database was upgraded";
    } catch (const db::DbError& e) {
        // Looks for a part of the message, to tell this refusal from any other database error.
        EXPECT_NE(std::string(e.what()).find("nowszą wersję"), std::string::npos) << e.what();
    }
}
