#include "limitqueries.h"

namespace tav::limits::sql {

const QString kLimitList = QStringLiteral("SELECT * FROM tav_limit");

const QString kLimitUpdate = QStringLiteral(
    "UPDATE tav_limit SET `01` = :01, `02` = :02, `03` = :03, `04` = :04, `05` = :05, `06` = :06, "
    "`07` = :07, `08` = :08, `09` = :09, `10` = :10, `11` = :11, `12` = :12, limit_rok = "
    ":limit_rok "
    "WHERE rok = :OLD_rok");

const QString kLimitDelete = QStringLiteral("DELETE FROM tav_limit WHERE rok = :rok");

const char* const kDocumentSale =
    "SELECT s.data_sprzedazy, "
    "COALESCE((SELECT SUM(ROUND(p.ilosc * p.cena, 2)) FROM tav_sprzedaz_poz p WHERE p.id = s.id), 0) "
    "AS wartosc FROM tav_sprzedaz s WHERE s.id = :id";

const QString kYears = QStringLiteral("SELECT rok FROM tav_limit;");

const QString kInsertYear = QStringLiteral(
    "INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, `09`, `10`, `11`, "
    "`12`, limit_rok) VALUES (:rok, :m01, :m02, :m03, :m04, :m05, :m06, :m07, :m08, :m09, :m10, "
    ":m11, :m12, :limit_rok)");

} // namespace tav::limits::sql
