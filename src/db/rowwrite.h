#pragma once

#include "connection.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tav::db {

// A row the user had on screen, written back without undoing what another
// workstation stored meanwhile. The columns read with the row are compared
// with the row as it is now, under a row lock: any difference and nothing is
// written. Only the columns the user changed are set, so a column nobody on
// this screen touched (a stock quantity that sales move) is never written from
// what an older screen showed.
//
// Comparing the columns read needs no schema change and holds for rows that
// other programs write (a restored dump, an import, the server's console),
// which a version column would only see if every writer kept it.
struct RowColumn {
    std::string name;                // the table's column
    QString caption;                 // what the user knows the field by
    std::optional<std::string> read; // as read with the row shown
    QVariant value;                  // what the user wants stored
    bool decimal = false;            // "12.5" and "12.50" are the same value
    // How the window shows a stored value ("f" -> "Faktura"), for telling
    // the user what changed; unset: as stored, Polish notation for numbers
    // and dates.
    std::function<QString(const QString&)> display;
};

struct RowWrite {
    RowWrite(std::string table_, std::string keyColumn_, QVariant key_)
        : table(std::move(table_)), keyColumn(std::move(keyColumn_)), key(std::move(key_)) {}

    std::string table;
    std::string keyColumn;
    QVariant key;
    std::vector<RowColumn> columns;
    // Run after the update in the same transaction, with :key: a column
    // kept as a sum of others is computed by the server from what is stored,
    // never taken from a screen that missed another workstation's part.
    std::string derived;
    // Runs first, each time the write is tried; what it returns is kept until
    // the write has ended: a server lock for a check that must still hold
    // when the row is stored (a NIP no other contractor has). It may throw to
    // refuse the write.
    std::function<std::shared_ptr<void>(Connection&)> hold;

    // Adds a column; returns it for the caption or decimal flag.
    RowColumn& add(std::string name, QString caption, std::optional<std::string> read,
                   QVariant value, bool decimal = false);
    // Whether the user's value differs from the value read.
    static bool changes(const RowColumn& column);
    bool anyChange() const;
};

// Text a column would hold for value, the way rows read back (dates as
// "YYYY-MM-DD"), or nothing for NULL.
std::optional<std::string> storedText(const QVariant& value);

// The row was changed elsewhere since it was read: nothing was written.
class RowChangedError : public DbError {
public:
    RowChangedError(RowWrite attempted, std::vector<std::optional<std::string>> current);

    const RowWrite& attempted() const { return attempted_; }
    // The values stored now, one per column of attempted().
    const std::vector<std::optional<std::string>>& current() const { return current_; }
    // Whether the other workstation changed this column.
    bool changedElsewhere(size_t column) const;
    // The user's changes put on top of the values stored now: the write to
    // try again once the user has seen them.
    RowWrite reapplied() const;

private:
    RowWrite attempted_;
    std::vector<std::optional<std::string>> current_;
};

// Throws RowGoneError when the row is not there any more, RowChangedError
// when it no longer holds the values read; otherwise writes the changed
// columns. Runs its own transaction.
void writeRow(Connection& connection, const RowWrite& write);

} // namespace tav::db
