/*
 * Computes how much of a month's and its quarter's sales limit remains, and caches the answer for
 * one month. read() sends a single statement covering both periods and turns its row into figures;
 * it uses no cache, so it can run on another connection. of() reads through the cache, while
 * cachedFor() and keep() let a caller do the reading elsewhere. All instances share one generation
 * counter: cached figures count only while their generation equals it, and changed() outdates them
 * all by raising it.
 */
#include "limitstatus.h"

namespace tav::limits {

namespace {

// Bumped by changed(); a status whose figures are of an older generation
// reads them again.
unsigned g_generation = 1;

const char* const kMonthNames[12] = {"styczeń",  "luty",        "marzec",   "kwiecień",
                                     "maj",      "czerwiec",    "lipiec",   "sierpień",
                                     "wrzesień", "październik", "listopad", "grudzień"};

QString column(int month) {
    return QStringLiteral("l.`%1`").arg(month, 2, 10, QLatin1Char('0'));
}

// The bounds are "yyyy-mm-00" texts: a stored date with day 00 (the server
// accepts them, and old dumps carry them) belongs to its month, as it does
// for MONTH(), and the range still runs over the index on the sale date.
QString monthStart(int year, int month) {
    // The end of December and of the fourth quarter both ask for month 13. For 2026 that gives
    // "2027-00-00", which lies after each day of December and before "2027-01-00".
    if (month > 12)
        return QStringLiteral("%1-00-00").arg(year + 1, 4, 10, QLatin1Char('0'));
    return QStringLiteral("%1-%2-00")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'));
}

// The month, and the rest of its quarter, each summed over a sale-date range
// of the index; a NULL month counts as nothing in the quarter, and a quarter
// without any month set has no limit, as a month without one has none.
QString statement(int month, int firstOfQuarter) {
    const QString m = column(month);
    const QString a = column(firstOfQuarter);
    const QString b = column(firstOfQuarter + 1);
    const QString c = column(firstOfQuarter + 2);
    const QString sum = QStringLiteral("(SELECT SUM(ROUND(p.ilosc * p.cena, 2)) FROM tav_sprzedaz "
                                       "s JOIN tav_sprzedaz_poz p ON p.id = s.id "
                                       "WHERE %1)");
    // The end is exclusive: it is the start of the next month, so no month length is needed.
    const QString inMonth =
        sum.arg(QStringLiteral("s.data_sprzedazy >= :od_mc AND s.data_sprzedazy < :do_mc"));
    // For May these two ranges are April and June. In the first month of a quarter the first range
    // is empty, in the last month the second one is. The month's own sales are left out because
    // the statement adds them from sm.
    const QString restOfQuarter =
        sum.arg(QStringLiteral("(s.data_sprzedazy >= :od_kw AND s.data_sprzedazy < :od_mc) "
                               "OR (s.data_sprzedazy >= :do_mc AND s.data_sprzedazy < :do_kw)"));
    // SUM over no rows is NULL, so a month without sales falls back to its full limit, while a
    // month without a limit stays NULL. The six texts must go in with one arg() call, in the order
    // of their placeholders.
    return QStringLiteral(
               "SELECT ROUND(COALESCE(f.lm - f.sm, f.lm), 2) AS Wartosc, ROUND(f.lm, 2) AS xLimit, "
               "ROUND(f.lq - COALESCE(f.sm, 0) - COALESCE(f.so, 0), 2) AS WartoscKw, "
               "ROUND(f.lq, 2) AS xLimitKw, ROUND(COALESCE(f.sm, 0), 2) AS Sprzedaz, "
               "ROUND(COALESCE(f.sm, 0) + COALESCE(f.so, 0), 2) AS SprzedazKw "
               "FROM (SELECT %1 AS lm, "
               "CASE WHEN COALESCE(%2, %3, %4) IS NULL THEN NULL "
               "ELSE COALESCE(%2, 0) + COALESCE(%3, 0) + COALESCE(%4, 0) END AS lq, "
               "%5 AS sm, %6 AS so FROM tav_limit l WHERE l.rok = :rok) f")
        .arg(m, a, b, c, inMonth, restOfQuarter);
}

std::optional<Money> amount(const db::ResultSet& rs, std::string_view name) {
    // NULL and 0 differ here: NULL means that no limit is set, 0 is a limit that the first sale
    // exceeds.
    if (rs.isNull(0, name))
        return std::nullopt;
    return Money::fromDecimal(rs.raw(0, name));
}

int firstMonthOfQuarter(const QDate& day) {
    // The integer division drops the rest: May gives (5 - 1) / 3 * 3 + 1 = 4, which is April.
    return (day.month() - 1) / 3 * 3 + 1;
}

} // namespace

std::optional<LimitFigures> LimitStatus::read(db::Connection& connection, const QDate& day) {
    if (!day.isValid())
        return std::nullopt;
    const int year = day.year();
    const int month = day.month();
    const int q = firstMonthOfQuarter(day);
    const db::ResultSet rs = connection.query(
        statement(month, q).toStdString(), {{QStringLiteral("od_mc"), monthStart(year, month)},
                                            {QStringLiteral("do_mc"), monthStart(year, month + 1)},
                                            {QStringLiteral("od_kw"), monthStart(year, q)},
                                            {QStringLiteral("do_kw"), monthStart(year, q + 3)},
                                            {QStringLiteral("rok"), year}});
    // No row means that the year has no limits; a row whose months are NULL still yields figures,
    // with their sales but without a limit.
    if (rs.empty())
        return std::nullopt;

    // The suffix selects the columns of the statement: none for the month, "Kw" for the quarter.
    // The last day comes from stepping back from the next period: 1 October plus three months is 1
    // January, less a day 31 December.
    auto period = [&rs](const QDate& first, int months, const char* suffix, QString name) {
        const std::string s(suffix);
        PeriodFigures p;
        p.first = first;
        p.last = first.addMonths(months).addDays(-1);
        p.limit = amount(rs, "xLimit" + s);
        p.remaining = amount(rs, "Wartosc" + s);
        p.sales = Money::fromDecimal(rs.raw(0, "Sprzedaz" + s));
        p.name = std::move(name);
        return p;
    };
    LimitFigures figures{period(QDate(year, month, 1), 1, "", monthName(day)),
                         period(QDate(year, q, 1), 3, "Kw", quarterName(day))};
    // Only the month's flag depends on the year; the quarter keeps its default of true.
    figures.month.binding = year < kQuarterOnlyFromYear;
    return figures;
}

const std::optional<LimitFigures>& LimitStatus::of(const QDate& day) {
    const QDate month(day.year(), day.month(), 1);
    if (cachedGeneration_ != g_generation || cachedMonth_ != month) {
        // Invalidated before the read, so that if read() throws, the old figures are not taken for
        // current ones and the next call tries again.
        cachedMonth_ = QDate();
        cached_ = read(connection_, day);
        cachedMonth_ = month;
        cachedGeneration_ = g_generation;
    }
    return cached_;
}

const std::optional<LimitFigures>* LimitStatus::cachedFor(const QDate& day) const {
    const QDate month(day.year(), day.month(), 1);
    // The pointer and the optional say different things: nullptr means that a read is needed, a
    // pointer to an empty optional that the year is known to have no limits.
    return cachedGeneration_ == g_generation && cachedMonth_ == month ? &cached_ : nullptr;
}

void LimitStatus::keep(const QDate& day, unsigned generation, std::optional<LimitFigures> figures) {
    cached_ = std::move(figures);
    cachedMonth_ = QDate(day.year(), day.month(), 1);
    // Stores the caller's generation and not the current one; taking the current one would pass
    // off figures read before a change as fresh.
    cachedGeneration_ = generation;
}

unsigned LimitStatus::generation() {
    return g_generation;
}

void LimitStatus::changed() {
    // The counter starts at 1 and a new LimitStatus at 0, so its first use reads even if this was
    // never called.
    ++g_generation;
}

QString LimitStatus::monthName(const QDate& day) {
    // The date must be valid, since month 0 of an invalid one would index before the table.
    return QString::fromUtf8(kMonthNames[day.month() - 1]) + QLatin1Char(' ') +
           QString::number(day.year());
}

QString LimitStatus::quarterName(const QDate& day) {
    static const char* const roman[4] = {"I", "II", "III", "IV"};
    return QString::fromLatin1(roman[(day.month() - 1) / 3]) + QStringLiteral(" kwartał ") +
           QString::number(day.year());
}

QString LimitStatus::quarterMonths(const QDate& day) {
    // Any day of the quarter will do. For December q is 10, and the zero-based table is read at 9,
    // 10 and 11.
    const int q = firstMonthOfQuarter(day);
    return QString::fromUtf8(kMonthNames[q - 1]) + QStringLiteral(", ") +
           QString::fromUtf8(kMonthNames[q]) + QStringLiteral(", ") +
           QString::fromUtf8(kMonthNames[q + 1]);
}

} // namespace tav::limits
