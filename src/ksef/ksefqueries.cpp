/*
 * Holds the SQL text for reading a sales document and for tracking its submission to KSeF. The
 * first group feeds loadDocument; the second keeps one row per document in tav_ksef_wysylka,
 * started, updated and closed by separate statements. Values are bound by name, so a renamed
 * placeholder must change at its callers too.
 */
#include "ksefqueries.h"

namespace tav::ksef::sql {

const std::string kDocumentSql = "SELECT * FROM tav_sprzedaz WHERE id = :IdDok";

const std::string kBuyerSql = "SELECT * FROM tav_kontrahenci WHERE id = :IdKontrahenta";

// vat is left without COALESCE so that a missing rate arrives as NULL and not as 0%. DISTINCT
// keeps repeated unit rows from doubling an invoice line.
const std::string kItemsSql =
    "SELECT COALESCE(nsp.nazwa_tow, '') AS nazwa_tow, COALESCE(nsp.ilosc, 0.0000) AS ilosc,"
    " COALESCE(nj.nazwa, '') AS jm, nsp.vat AS vat, COALESCE(nsp.cena, 0.00) AS cena,"
    " nsp.id_towaru AS id_towaru"
    " FROM tav_sprzedaz_poz nsp LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_jm) nj"
    " ON nsp.jm = nj.id WHERE nsp.id = :IdDok";

const std::string kPaymentFormSql = "SELECT nazwa FROM tav_pl_forma WHERE symbol = :Symbol";

} // namespace tav::ksef::sql

namespace tav::ksef::sql {

const std::string kSentSql =
    "SELECT id_dok, stan, xml, sha256, srodowisko, nr_ksef, sesja_ref, faktura_ref, status_kod, "
    "status_opis, upo, wyslano, zakonczono FROM tav_ksef_wysylka WHERE id_dok = :IdDok";

// Sending again reuses the document's row and clears the number, status and UPO of the earlier
// attempt, so old results cannot be taken for the new one's.
const std::string kSentStartSql =
    "INSERT INTO tav_ksef_wysylka (id_dok, stan, xml, sha256, srodowisko, sesja_ref, wyslano) "
    "VALUES (:IdDok, 'wysylanie', :Xml, :Sha, :Srodowisko, :Sesja, NOW()) "
    "ON DUPLICATE KEY UPDATE stan = 'wysylanie', xml = VALUES(xml), sha256 = VALUES(sha256), "
    "srodowisko = VALUES(srodowisko), nr_ksef = NULL, sesja_ref = VALUES(sesja_ref), "
    "faktura_ref = NULL, "
    "status_kod = NULL, status_opis = NULL, upo = NULL, wyslano = NOW(), zakonczono = NULL";

const std::string kSentForgetSql = "DELETE FROM tav_ksef_wysylka WHERE id_dok = :IdDok";

const std::string kSentInvoiceRefSql =
    "UPDATE tav_ksef_wysylka SET faktura_ref = :Faktura WHERE id_dok = :IdDok";

const std::string kSentStatusSql =
    "UPDATE tav_ksef_wysylka SET stan = :Stan, status_kod = :Kod, status_opis = :Opis, "
    "zakonczono = NOW() WHERE id_dok = :IdDok";

const std::string kSentAcceptedSql =
    "UPDATE tav_ksef_wysylka SET stan = 'przyjeta', nr_ksef = :Nr, status_kod = :Kod, "
    "status_opis = :Opis, upo = :Upo, zakonczono = NOW() WHERE id_dok = :IdDok";

} // namespace tav::ksef::sql
