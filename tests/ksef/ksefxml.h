#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failures: QString shown as text, not as UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tav::ksef::test {

// The schema folder the tests validate against.
QString schemaDir();

// The texts of the elements an XPath selects; the FA(3) namespace has the
// prefix "f" ("/f:Faktura/f:Fa/f:P_15").
QStringList values(const QByteArray& xml, const char* xpath);
// The one text it selects; empty (and a test failure) when there is not exactly one.
QString value(const QByteArray& xml, const char* xpath);

// xmllint --schema over the file, offline through the schema's catalog.
// Empty when the file is valid, otherwise xmllint's complaint.
QString xmllintProblems(const QString& file);

} // namespace tav::ksef::test
