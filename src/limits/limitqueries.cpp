/*
 * Holds the SQL texts that list, insert, delete and total the yearly limits, and the one that
 * values a single document.
 */
#include "limitqueries.h"

namespace tav::limits::sql {

const QString kLimitList = QStringLiteral("SELECT * FROM tav_limit");

// Without COALESCE one NULL month would make the whole total NULL. The backticks are needed
// because the column names consist of digits.
const char* const kLimitYearTotal =
    "UPDATE tav_limit SET limit_rok = COALESCE(`01`, 0) + COALESCE(`02`, 0) + COALESCE(`03`, 0) + "
    "COALESCE(`04`, 0) + COALESCE(`05`, 0) + COALESCE(`06`, 0) + COALESCE(`07`, 0) + "
    "COALESCE(`08`, 0) + "
    "COALESCE(`09`, 0) + COALESCE(`10`, 0) + COALESCE(`11`, 0) + COALESCE(`12`, 0) WHERE rok = "
    ":key";

const QString kLimitDelete = QStringLiteral("DELETE FROM tav_limit WHERE rok = :rok");

// A document without lines yields 0, while an unknown id yields no row at all, so callers can tell
// the two apart.
const char* const kDocumentSale = "SELECT s.data_sprzedazy, "
                                  "COALESCE((SELECT SUM(ROUND(p.ilosc * p.cena, 2)) FROM "
                                  "tav_sprzedaz_poz p WHERE p.id = s.id), 0) "
                                  "AS wartosc FROM tav_sprzedaz s WHERE s.id = :id";

const QString kYears = QStringLiteral("SELECT rok FROM tav_limit;");

const QString kInsertYear = QStringLiteral(
    "INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, `10`, `11`, "
    "`12`, limit_rok) VALUES (:rok, :m01, :m02, :m03, :m04, :m05, :m06, :m07, :m08, :m09, :m10, "
    ":m11, :m12, :limit_rok)");

} // namespace tav::limits::sql
