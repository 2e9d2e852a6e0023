/*
 * Binds the shared contractor picker to the statement that stores the chosen contractor as one
 * sales document's buyer.
 */
#include "tform8.h"

#include "contractorqueries.h"

namespace tav {

TForm8* Form8 = nullptr;

TForm8::TForm8(QWidget* owner, db::Connection& connection, qint64 documentId)
    : ContractorPicker(owner, connection, documentId, QStringLiteral("TForm8"),
                       contractors::sql::kSetDocumentBuyer) {}

} // namespace tav
