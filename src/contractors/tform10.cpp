/*
 * Binds the shared contractor picker to the statement that stores the chosen contractor as one
 * cost's supplier.
 */
#include "tform10.h"

#include "contractorqueries.h"

namespace tav {

TForm10* Form10 = nullptr;

TForm10::TForm10(QWidget* owner, db::Connection& connection, qint64 costId)
    : ContractorPicker(owner, connection, costId, QStringLiteral("TForm10"),
                       contractors::sql::kSetCostSupplier) {}

} // namespace tav
