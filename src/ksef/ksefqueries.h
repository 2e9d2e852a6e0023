#pragma once

#include <string>

// The statements of the KSeF export: the stored document, its buyer, items and
// payment form.
namespace tav::ksef::sql {

extern const std::string kDocumentSql;
extern const std::string kBuyerSql;
// The printout's items in the printout's order, the numbers as the server
// keeps them.
extern const std::string kItemsSql;
extern const std::string kPaymentFormSql;

} // namespace tav::ksef::sql
