#include "salesqueries.h"

namespace tav::sales::sql {

namespace {

// Plain outer joins give the same rows as joins over DISTINCT (id, nazwa) and
// (symbol, nazwa): id and symbol are the primary keys of their tables.
const QString kDocumentListBase = QStringLiteral(
    "SELECT COALESCE(s.id, 0) AS \"ID\", "
    "COALESCE(s.nr_dok, 0) AS \"Numer\", "
    "COALESCE(s.rodz_dok, '') AS \"R.Dok\", "
    "DATE_FORMAT(COALESCE(s.data, '0000-00-00'), '%d.%m.%Y') AS \"Data wyst.\", "
    "DATE_FORMAT(COALESCE(s.data_sprzedazy, '0000-00-00'), '%d.%m.%Y') AS \"Data sprzed.\", "
    "COALESCE(k.nazwa, '') AS \"Klient\", "
    "DATE_FORMAT(COALESCE(s.termin_pl, '0000-00-00'), '%d.%m.%Y') AS \"TerminPl\", "
    "COALESCE(s.termin_pl_liczba, 0) AS \"TerminPlL\", "
    "COALESCE(f.nazwa, '') AS \"FormaPl\", "
    // Line values rounded to grosze (half up) before summing, as printed and exported.
    "COALESCE((SELECT SUM(ROUND(p.ilosc * p.cena, 2)) FROM tav_sprzedaz_poz p WHERE p.id = s.id), 0) "
    "AS \"Wartosc\", "
    "s.nr_kontrahenta "
    "FROM tav_sprzedaz s "
    "LEFT JOIN tav_kontrahenci k ON k.id = s.nr_kontrahenta "
    "LEFT JOIN tav_pl_forma f ON f.symbol = s.forma_pl");

} // namespace

// The order a full scan of the table gives, now stated, so that the list can
// be read in parts that fit together.
const QString kDocumentList = kDocumentListBase + QStringLiteral(" ORDER BY s.id");

const QString kDocumentListTail = QStringLiteral("SELECT * FROM (") + kDocumentListBase +
                                  QStringLiteral(" ORDER BY s.id DESC LIMIT :rows) AS tail "
                                                 "ORDER BY tail.`ID`");

const QString kDocumentListBefore = kDocumentListBase +
    QStringLiteral(" WHERE s.id >= :from AND s.id < :before ORDER BY s.id");

const QString kItems = QStringLiteral(
    "SELECT   nsp.id AS ID,   nsp.id_towaru,   nsp.nazwa_tow AS nazwa,   nsp.ilosc,   nj.nazwa AS jm,"
    "   nsp.vat,   nsp.cena,   ROUND(nsp.cena * nsp.ilosc, 2) AS wartosc,"
    "   (nsp.cena * (1 + nsp.vat / 100.0)) AS cenabr,"
    "   (nsp.cena * (1 + nsp.vat / 100.0) * nsp.ilosc) AS wartoscbr "
    "FROM tav_sprzedaz_poz nsp LEFT JOIN (SELECT DISTINCT id, nazwa FROM tav_jm) nj ON nsp.jm = nj.id "
    "WHERE nsp.id = :xid");

const QString kBuyer = QStringLiteral("SELECT * FROM tav_kontrahenci WHERE id = :ID");

const QString kPaymentForms = QStringLiteral("SELECT * FROM tav_pl_forma;");

QString remainingLimit(const QString& mm, const QString& yyyy) {
    // mm and yyyy come from the clock, never from the user.
    return QStringLiteral("SELECT FORMAT(COALESCE(tav_limit.") + mm +
           QStringLiteral(" - SUM(tav_sprzedaz_poz.suma_wartosci), tav_limit.") + mm +
           QStringLiteral("),2) AS Wartosc, ") + QStringLiteral("FORMAT(tav_limit.") + mm +
           QStringLiteral(", 2) AS xLimit ") + QStringLiteral("FROM tav_limit ") +
           QStringLiteral("LEFT JOIN tav_sprzedaz ON YEAR(tav_sprzedaz.data_sprzedazy) = tav_limit.rok ") +
           QStringLiteral("AND MONTH(tav_sprzedaz.data_sprzedazy) = ") + mm + QStringLiteral(" ") +
           QStringLiteral("LEFT JOIN ( ") +
           QStringLiteral("  SELECT tav_sprzedaz_poz.id, SUM(tav_sprzedaz_poz.ilosc * "
                          "tav_sprzedaz_poz.cena) AS suma_wartosci ") +
           QStringLiteral("  FROM tav_sprzedaz_poz ") + QStringLiteral("  GROUP BY tav_sprzedaz_poz.id ") +
           QStringLiteral(") AS tav_sprzedaz_poz ON tav_sprzedaz.id = tav_sprzedaz_poz.id ") +
           QStringLiteral("WHERE tav_limit.rok = ") + yyyy;
}

} // namespace tav::sales::sql
