/*
 * Lists, totals, deletes and inserts rows of tav_koszty, with values bound by name.
 */
#include "costqueries.h"

namespace tav::costs::sql {

// DISTINCT keeps identical contractor rows from repeating a cost.
const QString kList = QStringLiteral(
    "SELECT tav_koszty.*, DATE_FORMAT(tav_koszty.data_zakupu, '%d.%m.%Y') AS data_zak, "
    "kon.nazwa AS kon_nazwa "
    "FROM tav_koszty LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_kontrahenci) AS kon "
    "ON tav_koszty.id_kontrahenta = kon.id");

// Without matching rows SUM gives NULL, not 0.
const QString kYearTotal = QStringLiteral(
    "SELECT SUM(cena) AS suma FROM tav_koszty WHERE YEAR(data_zakupu) = YEAR(CURDATE());");

const QString kDelete = QStringLiteral("DELETE FROM tav_koszty WHERE id = :id;");

// The parameter :nr_kontrahenta fills the column id_kontrahenta.
const QString kInsertCost = QStringLiteral(
    "INSERT INTO tav_koszty (data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis) "
    "VALUES (:data_zakupu, :nr_dok, :nazwa, :cena, :nr_kontrahenta, :opis)");

} // namespace tav::costs::sql
