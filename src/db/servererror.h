#pragma once

#include "dberror.h"

#include <QString>

#include <optional>

namespace tav::db {

// A Polish sentence for the server's common statement errors (text too long,
// number out of range, duplicate, a row other rows refer to or one missing,
// a lock wait, a lost connection, a NULL refused), naming the field; nothing
// for an error it does not know, whose own text is then all there is. The
// server's text belongs in the details, for whoever looks into the fault.
std::optional<QString> polishServerError(const DbError& error);

// The field a column is shown as ("ilosc" -> "Ilość"); the column's own name
// when the program has no caption for it.
QString fieldCaption(const QString& column);

} // namespace tav::db
