/*
 * Holds the SQL for listing and adding stock items and units.
 */
#include "stockqueries.h"

namespace tav::stock::sql {

// LEFT JOIN keeps items whose unit is unknown, with jm_nazwa NULL. DISTINCT stops repeated
// identical units from doubling an item.
const QString kList = QStringLiteral(
    "SELECT tav_magazyn.*, nj.nazwa AS jm_nazwa FROM tav_magazyn "
    "LEFT JOIN ( SELECT DISTINCT id, nazwa FROM tav_jm ) AS nj ON tav_magazyn.jm = nj.id;");

// Finds the text anywhere in the name; an empty :nazwa gives '%%', which matches every name that
// is not NULL.
const QString kFilter = QStringLiteral(
    "SELECT tav_magazyn.*, nj.nazwa AS jm_nazwa FROM tav_magazyn "
    "LEFT JOIN ( SELECT DISTINCT id, nazwa FROM tav_jm ) AS nj ON tav_magazyn.jm = nj.id "
    "WHERE tav_magazyn.nazwa LIKE CONCAT('%', :nazwa, '%');");

const char* const kInsertItem =
    "INSERT INTO tav_magazyn (nazwa, ean, wyroznik, jm, ilosc, cena, vat) "
    "VALUES (:nazwa, :ean, :wyroznik, :jm, :ilosc, :cena, :vat)";

const char* const kUnitExists = "SELECT id FROM tav_jm WHERE id = :id";
const char* const kInsertUnit =
    "INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES (:id, :nazwa, :pnazwa)";
const char* const kUnitsByName = "SELECT id, nazwa FROM tav_jm ORDER BY nazwa";

} // namespace tav::stock::sql
