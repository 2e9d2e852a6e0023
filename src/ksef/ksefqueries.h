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

namespace tav::ksef::sql {

// The KSeF record of one document (tav_ksef_wysylka), by :IdDok.
extern const std::string kSentSql;
// A new attempt: the bytes, their hash and the session, before the invoice leaves.
extern const std::string kSentStartSql;
// An attempt KSeF plainly refused to take in.
extern const std::string kSentForgetSql;
extern const std::string kSentInvoiceRefSql;
extern const std::string kSentStatusSql;
extern const std::string kSentAcceptedSql;

} // namespace tav::ksef::sql
