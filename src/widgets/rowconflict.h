#pragma once

#include "dataset.h"
#include "rowwrite.h"

#include <QString>

namespace tav::ui {

// What the user is told when their save meets another workstation's change:
// the fields as stored now beside their own changes.
QString rowConflictText(const db::RowChangedError& conflict);

// Asks whether to put the user's changes on top of the values stored now
// ("Tak") or to drop them ("Nie", the default, as "Tak" writes).
bool askToReapply(const db::RowChangedError& conflict);

// Writes the row; when another workstation changed it meanwhile, shows the
// current values and writes the user's changes on top of them if they agree,
// as often as the row keeps changing. False when the user dropped the
// changes. RowGoneError passes on.
bool writeRowAsking(db::Connection& connection, db::RowWrite write);

// For a data set written with DataSet::setRowWrite: asks as above. With a
// keyField, the set also reloads at the same key after its row was changed
// or deleted elsewhere; a list an EditPattern owns is reloaded by it instead.
void askOnRowConflict(db::DataSet& ds, std::string keyField = {});

} // namespace tav::ui
