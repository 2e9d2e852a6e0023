#include "salesqueries.h"

namespace tav::sales::sql {

namespace {

// Plain outer joins give the same rows as joins over DISTINCT (id, nazwa) and
// (symbol, nazwa): id and symbol are the primary keys of their tables.
// A date formatted first and replaced when NULL reads as the date replaced by
// the zero date and then formatted ("00.00.0000"), without turning every date
// into text and back.
const QString kColumnsBeforeValue = QStringLiteral(
    "SELECT COALESCE(s.id, 0) AS \"ID\", "
    "COALESCE(s.nr_dok, 0) AS \"Numer\", "
    "COALESCE(s.rodz_dok, '') AS \"R.Dok\", "
    "COALESCE(DATE_FORMAT(s.data, '%d.%m.%Y'), '00.00.0000') AS \"Data wyst.\", "
    "COALESCE(DATE_FORMAT(s.data_sprzedazy, '%d.%m.%Y'), '00.00.0000') AS \"Data sprzed.\", "
    "COALESCE(k.nazwa, '') AS \"Klient\", "
    "COALESCE(DATE_FORMAT(s.termin_pl, '%d.%m.%Y'), '00.00.0000') AS \"TerminPl\", "
    "COALESCE(s.termin_pl_liczba, 0) AS \"TerminPlL\", "
    "COALESCE(f.nazwa, '') AS \"FormaPl\", ");

// Line values rounded to grosze (half up) before summing, as printed and exported.
const QString kValue = QStringLiteral("COALESCE((SELECT SUM(ROUND(p.ilosc * p.cena, 2)) FROM "
                                      "tav_sprzedaz_poz p WHERE p.id = s.id), 0) "
                                      "AS \"Wartosc\", ");
constexpr size_t kValueColumn = 9;
// What kValue gives for a document without items: the sum's two decimals.
const char* const kNoValue = "0.00";

// The header's columns as stored, last so that the grid's columns keep their
// places: a header save compares them with the row as it is now.
const QString kColumnsAfterValue = QStringLiteral(
    "s.nr_kontrahenta, s.data, s.data_sprzedazy, s.termin_pl, s.termin_pl_liczba, s.forma_pl, "
    "s.rodz_dok, s.zaplacono "
    "FROM tav_sprzedaz s "
    "LEFT JOIN tav_kontrahenci k ON k.id = s.nr_kontrahenta "
    "LEFT JOIN tav_pl_forma f ON f.symbol = s.forma_pl");

const QString kDocumentListBase = kColumnsBeforeValue + kValue + kColumnsAfterValue;

} // namespace

// The order a full scan of the table gives, now stated, so that the list can
// be read in parts that fit together.
const QString kDocumentList = kDocumentListBase + QStringLiteral(" ORDER BY s.id");

const QString kDocumentListNotInKsef =
    kDocumentListBase +
    QStringLiteral(
        " WHERE s.rodz_dok IN ('f', 'k') AND NOT EXISTS (SELECT 1 FROM tav_ksef_wysylka w "
        "WHERE w.id_dok = s.id AND w.stan = 'przyjeta') ORDER BY s.id");

const QString kDocumentListTail = QStringLiteral("SELECT * FROM (") + kDocumentListBase +
                                  QStringLiteral(" ORDER BY s.id DESC LIMIT :rows) AS tail "
                                                 "ORDER BY tail.`ID`");

RowsBefore documentListBefore() {
    KeyedColumn value;
    value.sql = "SELECT p.id, COALESCE(SUM(ROUND(p.ilosc * p.cena, 2)), 0) "
                "FROM tav_sprzedaz_poz p WHERE p.id < :before "
                "GROUP BY p.id ORDER BY p.id";
    value.position = kValueColumn;
    value.absent = kNoValue;
    RowsBefore rows;
    // The documents without their value, which kValue would look up one
    // document at a time.
    rows.sql = (kColumnsBeforeValue + kColumnsAfterValue +
                QStringLiteral(" WHERE s.id < :before ORDER BY s.id"))
                   .toStdString();
    rows.key = "ID";
    rows.keyed.push_back(std::move(value));
    return rows;
}

const QString kItems =
    QStringLiteral("SELECT   nsp.id AS ID,   nsp.id_towaru,   nsp.nazwa_tow AS nazwa,   nsp.ilosc, "
                   "  nj.nazwa AS jm,"
                   "   nsp.vat,   nsp.cena,   ROUND(nsp.cena * nsp.ilosc, 2) AS wartosc,"
                   "   (nsp.cena * (1 + nsp.vat / 100.0)) AS cenabr,"
                   "   (nsp.cena * (1 + nsp.vat / 100.0) * nsp.ilosc) AS wartoscbr "
                   "FROM tav_sprzedaz_poz nsp LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_jm) nj "
                   "ON nsp.jm = nj.id "
                   "WHERE nsp.id = :xid");

const QString kBuyer = QStringLiteral("SELECT * FROM tav_kontrahenci WHERE id = :ID");

const QString kPaymentForms = QStringLiteral("SELECT * FROM tav_pl_forma;");

QString remainingLimit(const QString& mm, const QString& yyyy) {
    // mm and yyyy come from the clock, never from the user.
    return QStringLiteral("SELECT FORMAT(COALESCE(tav_limit.") + mm +
           QStringLiteral(" - SUM(tav_sprzedaz_poz.suma_wartosci), tav_limit.") + mm +
           QStringLiteral("),2) AS Wartosc, ") + QStringLiteral("FORMAT(tav_limit.") + mm +
           QStringLiteral(", 2) AS xLimit ") + QStringLiteral("FROM tav_limit ") +
           QStringLiteral(
               "LEFT JOIN tav_sprzedaz ON YEAR(tav_sprzedaz.data_sprzedazy) = tav_limit.rok ") +
           QStringLiteral("AND MONTH(tav_sprzedaz.data_sprzedazy) = ") + mm + QStringLiteral(" ") +
           QStringLiteral("LEFT JOIN ( ") +
           QStringLiteral("  SELECT tav_sprzedaz_poz.id, SUM(tav_sprzedaz_poz.ilosc * "
                          "tav_sprzedaz_poz.cena) AS suma_wartosci ") +
           QStringLiteral("  FROM tav_sprzedaz_poz ") +
           QStringLiteral("  GROUP BY tav_sprzedaz_poz.id ") +
           QStringLiteral(") AS tav_sprzedaz_poz ON tav_sprzedaz.id = tav_sprzedaz_poz.id ") +
           QStringLiteral("WHERE tav_limit.rok = ") + yyyy;
}

// ---------------------------------------------------------------- header

const QString kPaymentFormSymbol =
    QStringLiteral("SELECT symbol FROM tav_pl_forma WHERE nazwa = :nazwa ORDER BY symbol LIMIT 1");

const QString kMarkPaid =
    QStringLiteral("UPDATE tav_sprzedaz SET zaplacono = :zaplacono WHERE id = :id");

// ---------------------------------------------------------------- new document

const char* const kLockBuyer = "SELECT id FROM tav_kontrahenci WHERE id = :id LOCK IN SHARE MODE";

// Corrections ("k") are numbered per year on their own.
const char* const kLastNumber =
    "SELECT MAX(CAST(nr_dok AS SIGNED)) AS ostatni_numer FROM tav_sprzedaz "
    "WHERE rodz_dok IS NULL OR rodz_dok <> 'k'";

const char* const kInsertDocument =
    "INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
    "termin_pl, forma_pl, nr_kontrahenta) VALUES (:ostatninumer, :rodzaj_dok, :datab, "
    ":datasprz, :termin_pl_liczba, :termin_pl, :forma_pl, :nr_kontr)";

const QString kStockList = QStringLiteral("SELECT * FROM tav_magazyn ORDER BY Nazwa;");

// ---------------------------------------------------------------- items and stock

const char* const kItemRaiseExisting =
    "UPDATE tav_sprzedaz_poz SET ilosc = ilosc + 1 WHERE id = :id "
    "AND id_towaru = :id_towaru LIMIT 1";

const char* const kItemInsert =
    "INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, jm, ilosc, cena, vat) "
    "VALUES (:id, :id_towaru, :nazwa_tow, :jm, 1, :cena, :vat)";

const char* const kStockTakeOne =
    "UPDATE tav_magazyn SET ilosc = ilosc -1 WHERE id = :id_towaru and wyroznik = :wyroznik ;";

const char* const kStockGiveBack = "UPDATE tav_magazyn SET ilosc = ilosc + :xIlosc WHERE id = "
                                   ":id_towaru and wyroznik = :wyroznik ;";

const char* const kStockMoveByDifference =
    "UPDATE tav_magazyn SET ilosc = ilosc - :roznica WHERE id = "
    ":id_towaru AND wyroznik = :wyroznik";

// The one row read, even when an older document holds two rows of the same
// stock item: those differ at least in quantity, price or name.
const char* const kItemDelete =
    "DELETE FROM tav_sprzedaz_poz WHERE id = :id AND id_towaru <=> :id_towaru "
    "AND nazwa_tow <=> :nazwa AND ilosc <=> CAST(:ilosc AS DECIMAL(15,4)) "
    "AND cena <=> CAST(:cena AS DECIMAL(15,2)) LIMIT 1";

const char* const kStockOf =
    "SELECT ilosc, wyroznik, (SELECT nazwa FROM tav_jm WHERE tav_jm.id = tav_magazyn.jm LIMIT 1) "
    "AS jm FROM tav_magazyn WHERE id = :id";

const QString kItemWriteBack = QStringLiteral(
    "UPDATE tav_sprzedaz_poz SET nazwa_tow = :nazwa, ilosc = :ilosc, cena = :cena "
    "WHERE id = :OLD_ID AND id_towaru <=> :OLD_id_towaru AND nazwa_tow <=> :OLD_nazwa "
    "AND ilosc <=> CAST(:OLD_ilosc AS DECIMAL(15,4)) AND cena <=> CAST(:OLD_cena AS DECIMAL(15,2)) "
    "LIMIT 1");

} // namespace tav::sales::sql
