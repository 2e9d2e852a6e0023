#pragma once

#include "limitstatus.h"

#include <QDate>
#include <QString>

// The question asked before a change takes the month or the quarter of a
// document's sale date over its limit. It informs and leaves the choice to
// the user: "Tak" goes on, "Nie" goes back with nothing changed.
namespace tav::limits {

class LimitWarning {
public:
    // Before the net total of document documentId grows by added (items
    // added or edited). True when the change may go on.
    static bool confirmAddedSales(db::Connection& connection, qint64 documentId, Money added);
    // As above, for sales not stored yet whose sale date is saleDate.
    static bool confirmAddedSalesOn(db::Connection& connection, const QDate& saleDate, Money added);

    // Before document documentId gets the sale date newSaleDate.
    static bool confirmSaleDateChange(db::Connection& connection, qint64 documentId,
                                      const QDate& newSaleDate);

    // The warning for figures that grow by monthAdded and quarterAdded, empty
    // when no limit is crossed. A period already over its limit is not
    // crossed again: its labels say so already.
    static QString text(const LimitFigures& before, Money monthAdded, Money quarterAdded);

private:
    static bool ask(const QString& warning);
};

} // namespace tav::limits
