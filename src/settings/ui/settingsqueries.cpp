/*
 * Holds the SQL texts for reading and changing units and VAT rates; units are found by id, rates
 * by comparing all eight columns.
 */
#include "settingsqueries.h"

namespace tav::programsettings::sql {

const QString kUnits = QStringLiteral("SELECT * FROM tav_jm");

const QString kUnitDelete = QStringLiteral("DELETE FROM tav_jm WHERE id = :id");

const QString kVat = QStringLiteral("SELECT * FROM tav_vat");

// The :OLD_ parameters carry the values before the edit. <=> matches NULL with NULL, where = would
// miss the row, and the casts make 23 and 23.00 compare as equal numbers.
const QString kVatUpdate = QStringLiteral(
    "UPDATE tav_vat SET rok = :rok, pr_a = :pr_a, pr_b = :pr_b, pr_c = :pr_c, pr_d = :pr_d, "
    "pr_e = :pr_e, pr_f = :pr_f, pr_g = :pr_g "
    "WHERE rok <=> CAST(:OLD_rok AS SIGNED) AND pr_a <=> CAST(:OLD_pr_a AS DECIMAL(5,2)) "
    "AND pr_b <=> CAST(:OLD_pr_b AS DECIMAL(5,2)) AND pr_c <=> CAST(:OLD_pr_c AS DECIMAL(5,2)) "
    "AND pr_d <=> CAST(:OLD_pr_d AS DECIMAL(5,2)) AND pr_e <=> CAST(:OLD_pr_e AS DECIMAL(5,2)) "
    "AND pr_f <=> CAST(:OLD_pr_f AS DECIMAL(5,2)) AND pr_g <=> CAST(:OLD_pr_g AS DECIMAL(5,2)) "
    "LIMIT 1");

const QString kVatDelete = QStringLiteral(
    "DELETE FROM tav_vat "
    "WHERE rok <=> CAST(:rok AS SIGNED) AND pr_a <=> CAST(:pr_a AS DECIMAL(5,2)) "
    "AND pr_b <=> CAST(:pr_b AS DECIMAL(5,2)) AND pr_c <=> CAST(:pr_c AS DECIMAL(5,2)) "
    "AND pr_d <=> CAST(:pr_d AS DECIMAL(5,2)) AND pr_e <=> CAST(:pr_e AS DECIMAL(5,2)) "
    "AND pr_f <=> CAST(:pr_f AS DECIMAL(5,2)) AND pr_g <=> CAST(:pr_g AS DECIMAL(5,2)) "
    "LIMIT 1");

// COALESCE yields the first value that is not NULL, so a row with only pr_a filled is inserted,
// while eight NULLs select no row.
const QString kVatInsert = QStringLiteral(
    "INSERT INTO tav_vat (rok, pr_a, pr_b, pr_c, pr_d, pr_e, pr_f, pr_g) "
    "SELECT :rok, :pr_a, :pr_b, :pr_c, :pr_d, :pr_e, :pr_f, :pr_g FROM DUAL "
    "WHERE COALESCE(:rok, :pr_a, :pr_b, :pr_c, :pr_d, :pr_e, :pr_f, :pr_g) IS NOT NULL");

} // namespace tav::programsettings::sql
