#include "ksefqueries.h"

namespace tav::ksef::sql {

const std::string kDocumentSql = "SELECT * FROM tav_sprzedaz WHERE id = :IdDok";

const std::string kBuyerSql = "SELECT * FROM tav_kontrahenci WHERE id = :IdKontrahenta";

const std::string kItemsSql =
    "SELECT COALESCE(nsp.nazwa_tow, '') AS nazwa_tow, COALESCE(nsp.ilosc, 0.0000) AS ilosc,"
    " COALESCE(nj.nazwa, '') AS jm, nsp.vat AS vat, COALESCE(nsp.cena, 0.00) AS cena"
    " FROM tav_sprzedaz_poz nsp LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_jm) nj"
    " ON nsp.jm = nj.id WHERE nsp.id = :IdDok";

const std::string kPaymentFormSql = "SELECT nazwa FROM tav_pl_forma WHERE symbol = :Symbol";

} // namespace tav::ksef::sql
