#pragma once

#include <QByteArray>
#include <QString>

namespace tav::ksef {

// The schema's main file inside a schema folder.
inline constexpr const char* kFa3SchemaFile = "schemat_FA(3)_v1-0E.xsd";

// The folder holding the FA(3) schema files and their catalog.xml: the
// environment value TAV_KSEF_SCHEMA_DIR when set, otherwise the first of
// ksef/ beside the program, ../share/tavola/ksef beside it, ksef/ in the
// working directory and the installed data folder. KsefError when none holds
// the schema.
QString schemaDirectory();

// Checks `xml` against the FA(3) schema in `schemaDir` with libxml2. Imports
// are resolved through the folder's catalog.xml and nothing is ever fetched
// from the network. KsefError naming the first wrong field, in Polish.
void validateFa3(const QByteArray& xml, const QString& schemaDir);

} // namespace tav::ksef
