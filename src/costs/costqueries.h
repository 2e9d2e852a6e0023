#pragma once

#include <QString>

// The statements of the costs tab and the new cost dialog.
namespace tav::costs::sql {

// The supplier's name through a left join, so a cost whose supplier was
// deleted is still listed, with an empty name. No ORDER BY: rows come in the
// server's order. The date is also delivered as the grid shows it.
extern const QString kList;
// The server's year, not the workstation's.
extern const QString kYearTotal;
extern const QString kDelete;

extern const QString kInsertCost;

} // namespace tav::costs::sql
