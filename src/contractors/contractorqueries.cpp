/*
 * Holds the SQL for contractors: listing, searching, duplicate checks, inserting, deleting, and
 * linking to sales and cost documents. Values come in through named placeholders, so callers must
 * bind exactly the names used here. The turnover query returns no row for a contractor without
 * invoice lines, while the document list keeps such documents with a value of 0.
 */
#include "contractorqueries.h"

namespace tav::contractors::sql {

const QString kList = QStringLiteral("SELECT * FROM tav_kontrahenci");

const QString kListByName = QStringLiteral("SELECT * FROM tav_kontrahenci ORDER BY nazwa");

// The :nip branch compares digits with separators taken out: a stored "123-456-78-90" is matched
// as "1234567890", so :nip must be bound without blanks or hyphens. The test for an empty :nip is
// needed because the pattern would otherwise become '%%' and match each contractor with a NIP.
const QString kSearch = QStringLiteral("SELECT * FROM tav_kontrahenci "
                                       "WHERE skrot LIKE CONCAT('%', :szukaj, '%') "
                                       "OR nazwa LIKE CONCAT('%', :szukaj, '%') "
                                       "OR NIP LIKE CONCAT('%', :szukaj, '%') "
                                       // A NIP typed or stored with blanks or
                                       // hyphens is found either way.
                                       "OR (:nip <> '' AND REPLACE(REPLACE(NIP, '-', ''), ' ', '') "
                                       "LIKE CONCAT('%', :nip, '%'))");

// Documents count what their invoices state: lines rounded to grosze, then added.
const QString kTurnover = QStringLiteral(
    "SELECT   tav_sprzedaz.nr_kontrahenta AS kontrahent,   SUM(ROUND(ilosc * cena, 2)) AS Wartosc "
    "FROM tav_sprzedaz JOIN tav_sprzedaz_poz ON tav_sprzedaz.id = tav_sprzedaz_poz.id "
    "WHERE tav_sprzedaz.nr_kontrahenta = :IdKontr "
    "GROUP BY tav_sprzedaz.nr_kontrahenta");

const QString kCountDocuments =
    QStringLiteral("SELECT COUNT(*) AS liczba FROM tav_sprzedaz WHERE nr_kontrahenta = :zmiennaid");

const char* const kCountNip = "SELECT COUNT(*) FROM tav_kontrahenci WHERE NIP = :nip";

// Leaves out the contractor's own row, so saving an unchanged NIP does not count as a duplicate.
const char* const kOtherWithNip =
    "SELECT COUNT(*) FROM tav_kontrahenci WHERE NIP = :nip AND id <> :id";

// The hyphen in the column name `e-mail` requires the backticks; its placeholder is plain :email.
const char* const kInsert =
    "INSERT INTO tav_kontrahenci "
    "(NIP, nazwa, adres, kod, miasto, `e-mail`, osoba, kontakt, www, skrot, uwagi, kraj, "
    "nr_vat_ue, nr_id, jst, gv) "
    "VALUES (:NIP, :nazwa, :adres, :kod, :miasto, :email, :osoba, :kontakt, :www, "
    ":skrot, :uwagi, :kraj, :nr_vat_ue, :nr_id, :jst, :gv)";

// The row lock lasts until the transaction ends, so it protects a later count and delete only when
// they run in the same transaction.
const char* const kLockContractor = "SELECT id FROM tav_kontrahenci WHERE id = :id FOR UPDATE";
// A locking read sees the latest committed documents, where a plain SELECT inside a transaction
// could answer from an older snapshot.
const char* const kCountDocumentsLocked = "SELECT COUNT(*) AS liczba FROM tav_sprzedaz "
                                          "WHERE nr_kontrahenta = :zmiennaid LOCK IN SHARE MODE";
const char* const kDelete = "DELETE FROM tav_kontrahenci WHERE id = :idKontr";

// This statement and the next use the placeholder names :idkontr and :IdDok that the contractor
// picker binds; renaming them here breaks its save.
const QString kSetDocumentBuyer = QStringLiteral("UPDATE tav_sprzedaz\n"
                                                 "SET nr_kontrahenta = :idkontr\n"
                                                 "WHERE id = :IdDok ;");
const QString kSetCostSupplier = QStringLiteral("UPDATE tav_koszty\n"
                                                "SET id_kontrahenta = :idkontr\n"
                                                "WHERE id = :IdDok ;");

// The number is put together by the server, so it matches the documents'
// own numbering whatever the kind letter's case in the table.
const QString kDocuments = QStringLiteral(
    "SELECT tav_sprzedaz.*, CONCAT(nr_dok, '/', YEAR(data), '/', UPPER(rodz_dok)) AS "
    "numer_faktury, "
    "COALESCE(poz.suma_wartosci, 0) AS Wartosc FROM tav_sprzedaz LEFT JOIN (     SELECT id, "
    "SUM(ROUND(ilosc * cena, 2)) AS suma_wartosci     FROM tav_sprzedaz_poz     GROUP BY id ) AS "
    "poz ON "
    "tav_sprzedaz.id = poz.id WHERE tav_sprzedaz.nr_kontrahenta = :nr_kontrahenta;");

} // namespace tav::contractors::sql
