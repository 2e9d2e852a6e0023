#pragma once

#include <QString>

// The statements of the printed documents: the sales document and the annual
// statements of sales and costs.
namespace tav::pdf::sql {

extern const QString kSalesSql;
extern const QString kCostsSql;

extern const QString kDocumentSql;
extern const QString kBuyerSql;
extern const QString kItemsSql;
// The symbol is bound, so a document without a payment form finds no row and
// prints an empty form instead of breaking the statement.
extern const QString kPaymentFormSql;
// What KSeF holds of the document, when it was sent: environment, bytes, number.
extern const QString kKsefSentSql;

} // namespace tav::pdf::sql
