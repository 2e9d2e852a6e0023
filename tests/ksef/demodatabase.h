#pragma once

#include "ksefxml.h"
#include "testdb.h"

#include <string>

namespace tav::ksef::test {

// A fresh database holding the demo data, with exports checked against the
// test's FA(3) schema: the start of every suite that prints, exports or sends
// invoices.
inline db::ConnectionSettings demoDatabase(const std::string& name) {
    db::ConnectionSettings settings = tav::test::freshDatabase(name);
    tav::test::loadSqlFile(settings.database, TAV_DEMO_SQL);
    qputenv("TAV_KSEF_SCHEMA_DIR", schemaDir().toLocal8Bit());
    return settings;
}

} // namespace tav::ksef::test
