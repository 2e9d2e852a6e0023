/*
 * Holds the SELECT statements behind the printouts, with named parameters such as :IdDok for the
 * values to bind. Two list a year's sales or costs with the contractor's name; the others fetch a
 * single document, its buyer, its lines, its payment form and its KSeF record.
 */
#include "printqueries.h"

namespace tav::pdf::sql {

// A document's value as its invoice states it: lines rounded to grosze, then added.
const QString kSalesSql =
    QStringLiteral("SELECT \n"
                   "  s.*, \n"
                   "  k.nazwa AS kontrahent_nazwa, \n"
                   "  COALESCE(p.suma_wartosci, 0) AS wartosc_faktury \n"
                   "FROM tav_sprzedaz s \n"
                   "LEFT JOIN tav_kontrahenci k ON k.id = s.nr_kontrahenta \n"
                   "LEFT JOIN ( \n"
                   "  SELECT id, SUM(ROUND(ilosc * cena, 2)) AS suma_wartosci \n"
                   "  FROM tav_sprzedaz_poz \n"
                   "  GROUP BY id \n"
                   ") p ON p.id = s.id \n"
                   "WHERE YEAR(s.data) = :zmiennaRok");

// The left join keeps a cost whose contractor is not found; its name is then NULL.
const QString kCostsSql =
    QStringLiteral("SELECT \n"
                   "  xko.*, \n"
                   "  k.nazwa AS kontrahent_nazwa \n"
                   "FROM tav_koszty xko \n"
                   "LEFT JOIN tav_kontrahenci k ON k.id = xko.id_kontrahenta \n"
                   "WHERE YEAR(xko.data_zakupu) = :zmiennaRok");

const QString kDocumentSql = QStringLiteral("SELECT * FROM tav_sprzedaz WHERE id = :IdDok");

const QString kBuyerSql = QStringLiteral("SELECT * FROM tav_kontrahenci WHERE id = :IdKontrahenta");

// In this table id is the document's number, shared by all its lines. DISTINCT keeps a unit
// entered twice under the same id and name from doubling a line, and COALESCE replaces missing
// values with 0 or an empty text.
const QString kItemsSql = QStringLiteral(
    "SELECT   COALESCE(nsp.id, 0) AS \"id\",   COALESCE(nsp.id_towaru, 0) AS \"id_towaru\","
    "   COALESCE(nsp.nazwa_tow, '') AS \"nazwa_tow\",   COALESCE(nsp.ilosc, 0.0000) AS \"ilosc\","
    "   COALESCE(nj.nazwa, '') AS \"jm\",   COALESCE(nsp.vat, 0) AS \"VAT\","
    "   COALESCE(nsp.cena, 0.00) AS \"cena\" FROM tav_sprzedaz_poz nsp LEFT JOIN (SELECT DISTINCT "
    "id, nazwa FROM tav_jm) nj ON nsp.jm = nj.id WHERE nsp.id = :IdDok");

const QString kPaymentFormSql = QStringLiteral("SELECT * FROM tav_pl_forma WHERE symbol = :Symbol");

// A document still in the state 'wysylanie' counts too. The sales printout takes the first row and
// prints "nie nadano (OFFLINE)" when the number is empty.
const QString kKsefSentSql =
    QStringLiteral("SELECT srodowisko, xml, nr_ksef FROM tav_ksef_wysylka "
                   "WHERE id_dok = :IdDok AND stan IN ('wysylanie', 'przyjeta')");

} // namespace tav::pdf::sql
