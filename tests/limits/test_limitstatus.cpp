// The remaining month and quarter limits read by LimitStatus, against the
// statement the sales tab first used (YEAR()/MONTH() over every document,
// every item grouped) on a database with the awkward cases in it.
#include "limitstatus.h"
#include "limitwarning.h"

#include "guiapp.h"
#include "polishformat.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using tav::db::Connection;
using tav::limits::LimitStatus;

// The first form, word for word; MM and YYYY come from the clock.
QString firstForm(const QString& mm, const QString& yyyy) {
    return "SELECT FORMAT(COALESCE(tav_limit." + mm +
           " - SUM(tav_sprzedaz_poz.suma_wartosci), tav_limit." + mm + "),2) AS Wartosc, " +
           "FORMAT(tav_limit." + mm + ", 2) AS xLimit " + "FROM tav_limit " +
           "LEFT JOIN tav_sprzedaz ON YEAR(tav_sprzedaz.data_sprzedazy) = tav_limit.rok " +
           "AND MONTH(tav_sprzedaz.data_sprzedazy) = " + mm + " " + "LEFT JOIN ( " +
           "  SELECT tav_sprzedaz_poz.id, SUM(tav_sprzedaz_poz.ilosc * tav_sprzedaz_poz.cena) "
           "AS suma_wartosci " +
           "  FROM tav_sprzedaz_poz " + "  GROUP BY tav_sprzedaz_poz.id " +
           ") AS tav_sprzedaz_poz ON tav_sprzedaz.id = tav_sprzedaz_poz.id " +
           "WHERE tav_limit.rok = " + yyyy;
}

class LimitStatusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_limit_status"));
    }
    static void TearDownTestSuite() { db_.reset(); }
    void SetUp() override {
        for (const char* table : {"tav_sprzedaz", "tav_sprzedaz_poz", "tav_limit"})
            db_->execute(std::string("DELETE FROM ") + table);
    }

    // A document sold on date (a text, so that zero days and months can be
    // stored as old data has them) with items of quantity × price.
    static qint64 document(const char* date,
                           std::initializer_list<std::pair<QVariant, QVariant>> items) {
        db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy) "
                     "VALUES (1, 'f', :d, :d)",
                     {{"d", QString::fromLatin1(date)}});
        const auto id = qint64(db_->lastInsertId());
        for (const auto& [qty, price] : items)
            item(id, qty, price);
        return id;
    }
    static void item(QVariant document, const QVariant& qty, const QVariant& price) {
        db_->execute("INSERT INTO tav_sprzedaz_poz (id, id_towaru, nazwa_tow, ilosc, cena) "
                     "VALUES (:id, 1, 'Towar', :q, :c)",
                     {{"id", document}, {"q", qty}, {"c", price}});
    }

    static std::unique_ptr<Connection> db_;
};
std::unique_ptr<Connection> LimitStatusTest::db_;

QString shown(const std::optional<tav::Money>& amount) {
    return amount ? amount->groupedText() : QString();
}

// "12,345.60" as the first form returned it, in the notation shown now.
QString shownFirstForm(const tav::db::ResultSet& rs, const char* column) {
    if (rs.empty() || rs.isNull(0, column))
        return {};
    return tav::fmt::groupedMoney(rs.text(0, column).remove(',').toDouble());
}

TEST_F(LimitStatusTest, MonthIsWhatTheFirstFormGaveOnEveryAwkwardCase) {
    db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, "
                 "`09`, `10`, `11`, `12`) VALUES "
                 "(2025, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000), "
                 "(2026, 5000, 5000, 0, 5000, 5000, 5000, NULL, 5000, 5000, 5000, 5000, 5000)");
    document("2026-01-01", {{1, 10}, {1, QVariant()}}); // an item without a price
    document("2026-02-28", {{1, "1234567.89"}});        // far over: grouped digits
    document("2026-03-31", {{2, "1000.20"}});           // month with a zero limit
    document("2026-04-01", {{1, 500}});
    document("2026-05-10", {});                          // no items
    document("2026-05-00", {{1, 70}});                   // day 00 is still May
    document("2026-06-30", {{"0.0001", 50}});            // half a grosz
    document("2026-07-01", {{1, 300}});                  // month without a limit
    document("2026-08-20", {{1, 5000}, {"0.0001", 50}}); // half a grosz over
    document("2026-09-15", {});                          // only documents without items
    document("2026-12-31", {{"2.5", 4000}});
    document("2025-12-31", {{1, 900}});
    document("2027-00-05", {{1, 80}}); // month 00 belongs to no month
    document("0000-00-00", {{1, 60}}); // a missing date
    item(QVariant(), 1, 999);          // items of no document
    item(999999, 1, 999);

    LimitStatus status(*db_);
    int checked = 0;
    for (const QDate month :
         {QDate(2025, 12, 1), QDate(2027, 1, 1), QDate(2026, 1, 1), QDate(2026, 2, 1),
          QDate(2026, 3, 1), QDate(2026, 4, 1), QDate(2026, 5, 1), QDate(2026, 6, 1),
          QDate(2026, 7, 1), QDate(2026, 8, 1), QDate(2026, 9, 1), QDate(2026, 10, 1),
          QDate(2026, 11, 1), QDate(2026, 12, 1)}) {
        const QString mm = QString("%1").arg(month.month(), 2, 10, QChar('0'));
        const auto first = db_->query(firstForm(mm, QString::number(month.year())).toStdString());
        const auto now = LimitStatus::read(*db_, month.addDays(14));
        const auto cached = status.of(month.addDays(20));
        SCOPED_TRACE(month.toString("MM.yyyy").toStdString());
        // June's half grosz is a whole grosz on the invoice, and the limit
        // counts what the invoices say; the first form summed raw products.
        if (month == QDate(2026, 6, 1)) {
            ++checked;
            continue;
        }
        EXPECT_EQ(shown(now ? now->month.remaining : std::nullopt),
                  shownFirstForm(first, "Wartosc"));
        EXPECT_EQ(shown(now ? now->month.limit : std::nullopt), shownFirstForm(first, "xLimit"));
        EXPECT_EQ(shown(cached ? cached->month.remaining : std::nullopt),
                  shownFirstForm(first, "Wartosc"));
        checked += !shownFirstForm(first, "Wartosc").isEmpty();
    }
    EXPECT_EQ(checked, 12); // twelve months have a limit, July 2026 and 2027 none

    // The awkward ones spelled out, so that agreeing on a wrong answer fails too.
    auto remaining = [](int y, int m) {
        return shown(LimitStatus::read(*db_, QDate(y, m, 1))->month.remaining);
    };
    EXPECT_EQ(remaining(2026, 1), "4\u00a0990,00");
    EXPECT_EQ(remaining(2026, 2), "-1\u00a0229\u00a0567,89");
    EXPECT_EQ(remaining(2026, 3), "-2\u00a0000,40");
    EXPECT_EQ(remaining(2026, 5), "4\u00a0930,00");
    EXPECT_EQ(remaining(2026, 6), "4\u00a0999,99");
    EXPECT_EQ(remaining(2026, 8), "-0,01");
    EXPECT_EQ(remaining(2026, 9), "5\u00a0000,00");
    EXPECT_EQ(remaining(2026, 12), "-5\u00a0000,00");
    EXPECT_FALSE(LimitStatus::read(*db_, QDate(2027, 1, 5)));
}

TEST_F(LimitStatusTest, QuarterCountsItsThreeMonthsOfItsYear) {
    db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`, `04`, `05`, `06`, `07`, `08`, "
                 "`09`, `10`, `11`, `12`) VALUES "
                 "(2025, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4), "
                 "(2026, '3604.50', '3604.50', '3604.50', '3604.50', '3604.50', '3604.50', "
                 "NULL, 100, NULL, NULL, NULL, NULL)");
    document("2026-03-31", {{1, 100}});
    document("2026-04-01", {{1, 20}});
    document("2026-05-10", {});
    document("2026-06-30", {{1, 3}});
    document("2026-07-01", {{1, 4000}});
    document("2025-05-15", {{1, 50000}}); // the same quarter a year earlier

    const struct {
        QDate day;
        const char* name;
        QDate first, last;
        const char* limit;
        const char* remaining;
    } table[] = {
        {{2026, 3, 31},
         "I kwartał 2026",
         {2026, 1, 1},
         {2026, 3, 31},
         "10\u00a0813,50",
         "10\u00a0713,50"},
        {{2026, 4, 1},
         "II kwartał 2026",
         {2026, 4, 1},
         {2026, 6, 30},
         "10\u00a0813,50",
         "10\u00a0790,50"},
        {{2026, 6, 30},
         "II kwartał 2026",
         {2026, 4, 1},
         {2026, 6, 30},
         "10\u00a0813,50",
         "10\u00a0790,50"},
        // A month without a limit counts as nothing in its quarter.
        {{2026, 7, 1}, "III kwartał 2026", {2026, 7, 1}, {2026, 9, 30}, "100,00", "-3\u00a0900,00"},
        // No month of the quarter has a limit: nothing to show.
        {{2026, 12, 31}, "IV kwartał 2026", {2026, 10, 1}, {2026, 12, 31}, "", ""},
        {{2025, 4, 30}, "II kwartał 2025", {2025, 4, 1}, {2025, 6, 30}, "6,00", "-49\u00a0994,00"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.day.toString("dd.MM.yyyy").toStdString());
        const auto f = LimitStatus::read(*db_, row.day);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->quarter.name, row.name);
        EXPECT_EQ(f->quarter.first, row.first);
        EXPECT_EQ(f->quarter.last, row.last);
        EXPECT_EQ(shown(f->quarter.limit), row.limit);
        EXPECT_EQ(shown(f->quarter.remaining), row.remaining);
    }
    // No limit row for the year: nothing at all.
    EXPECT_FALSE(LimitStatus::read(*db_, QDate(2027, 4, 1)));
    EXPECT_EQ(LimitStatus::quarterMonths(QDate(2026, 11, 5)), "październik, listopad, grudzień");
}

TEST_F(LimitStatusTest, CachedFiguresLastUntilAChangeOrAnotherMonth) {
    db_->execute("INSERT INTO tav_limit (rok, `05`, `06`) VALUES (2026, 1000, 2000)");
    const qint64 doc = document("2026-05-10", {{1, 100}});
    LimitStatus status(*db_);
    EXPECT_EQ(shown(status.of(QDate(2026, 5, 20))->month.remaining), "900,00");

    item(doc, 1, 50); // stored by someone else: not seen until a change is reported
    EXPECT_EQ(shown(status.of(QDate(2026, 5, 21))->month.remaining), "900,00");
    EXPECT_EQ(shown(status.of(QDate(2026, 6, 1))->month.remaining), "2\u00a0000,00");
    EXPECT_EQ(shown(status.of(QDate(2026, 5, 22))->month.remaining), "850,00");
    item(doc, 1, 50);
    LimitStatus::changed();
    EXPECT_EQ(shown(status.of(QDate(2026, 5, 22))->month.remaining), "800,00");
}

} // namespace

// The limit sums add the invoices' rounded line values: two lines of
// 0.5 × 0.29 are 0.30 on paper, so 10 813,50 is crossed exactly when the
// invoices cross it. From 2026 only the quarter binds; until then the month.
TEST_F(LimitStatusTest, LimitsAddRoundedLinesAndFollowTheYearsLaw) {
    const struct {
        const char* base;      // one line of this price, plus two lines of 0.145
        const char* remaining; // of the quarter
        bool over;
    } table[] = {
        {"10813.19", "0,01", false}, {"10813.20", "0,00", false}, {"10813.21", "-0,01", true}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.base);
        SetUp();
        db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`) VALUES "
                     "(2026, '3604.50', '3604.50', '3604.50')");
        document("2026-02-10",
                 {{1, QString::fromLatin1(c.base)}, {"0.5", "0.29"}, {"0.5", "0.29"}});
        const auto figures = LimitStatus::read(*db_, QDate(2026, 2, 10));
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(shown(figures->quarter.remaining), QString::fromLatin1(c.remaining));
        EXPECT_EQ(figures->quarter.remaining && *figures->quarter.remaining < tav::Money(), c.over);
        // The month took far more than its third: in 2026 that is no crossing.
        EXPECT_FALSE(figures->month.binding);
    }

    // Adding to a month over its third: 2026 warns of the quarter only and
    // names the quarterly limit; 2025 warns of the month and names it.
    for (const int year : {2025, 2026}) {
        SCOPED_TRACE(year);
        SetUp();
        db_->execute("INSERT INTO tav_limit (rok, `01`, `02`, `03`) VALUES "
                     "(:y, '3604.50', '3604.50', '3604.50')",
                     {{"y", year}});
        document(QStringLiteral("%1-02-10").arg(year).toLatin1().constData(), {{1, "3600"}});
        const auto figures = LimitStatus::read(*db_, QDate(year, 2, 10));
        ASSERT_TRUE(figures.has_value());
        EXPECT_EQ(figures->month.binding, year < 2026);
        const auto zl = [](qint64 amount) { return tav::Money::fromGrosze(amount * 100); };
        const QString small = tav::limits::LimitWarning::text(*figures, zl(100), zl(100));
        const QString large = tav::limits::LimitWarning::text(*figures, zl(8000), zl(8000));
        if (year == 2026) {
            EXPECT_TRUE(small.isEmpty()) << small.toStdString();
            EXPECT_TRUE(large.contains("I kwartał 2026")) << large.toStdString();
            EXPECT_FALSE(large.contains("luty 2026")) << large.toStdString();
            EXPECT_TRUE(large.contains("limit kwartalny")) << large.toStdString();
        } else {
            EXPECT_TRUE(small.contains("luty 2025")) << small.toStdString();
            EXPECT_TRUE(small.contains("limit miesięczny")) << small.toStdString();
        }
    }
}
