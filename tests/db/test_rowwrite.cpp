// Two sessions on one database stand for two workstations: desk A reads a
// row, desk B changes it, desk A writes back what its user changed.
#include "rowwrite.h"
#include "servererror.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QDate>

#include <memory>
#include <ostream>

using tav::db::Connection;
using tav::db::RowChangedError;
using tav::db::RowGoneError;
using tav::db::RowWrite;

namespace {

// Both sessions live for the whole suite, while the rows are put back before each test, so a test
// may change or delete any row but must not leave a session with an open transaction or a changed
// setting.
class RowWriteTest : public ::testing::Test {
protected:
    // Both connections open the same fresh database. They have to be two sessions: a conflict is
    // only real when the change comes from outside the session that writes.
    static void SetUpTestSuite() {
        const auto settings = tav::test::freshDatabase("t_rowwrite");
        a_ = std::make_unique<Connection>();
        a_->open(settings);
        b_ = std::make_unique<Connection>();
        b_->open(settings);
    }
    static void TearDownTestSuite() {
        a_.reset();
        b_.reset();
    }
    void SetUp() override {
        // The rows below have fixed keys, so what the last test left must go first, or the inserts
        // would meet a duplicate key. A test that deletes its row, or changes it through b_, needs
        // no clean-up of its own.
        for (const char* table : {"tav_sprzedaz", "tav_kontrahenci", "tav_magazyn", "tav_koszty",
                                  "tav_limit", "tav_jm"})
            a_->execute(std::string("DELETE FROM ") + table);
        a_->execute("INSERT INTO tav_sprzedaz (id, nr_dok, rodz_dok, data, data_sprzedazy, "
                    "termin_pl_liczba, "
                    "termin_pl, forma_pl) VALUES (1, 1, 'F', '2025-03-01', '2025-03-01', 14, "
                    "'2025-03-15', 1)");
        // uwagi is stored as NULL on purpose: the test of nulls starts from a column with no
        // value.
        a_->execute("INSERT INTO tav_kontrahenci (id, nazwa, NIP, `e-mail`, uwagi) "
                    "VALUES (1, 'Ogrody Nowak', '6793941745', 'biuro@example.pl', NULL)");
        // The column types decide the text that comes back: ilosc has four decimals and reads as
        // "10.0000", cena has two and reads as "12.00". Expected values in the tests use these
        // forms.
        a_->execute("INSERT INTO tav_magazyn (id, nazwa, ilosc, cena, vat) VALUES (1, 'Tuja', 10, "
                    "12.00, 23)");
        a_->execute("INSERT INTO tav_koszty (id, data_zakupu, nr_dok, nazwa, cena) "
                    "VALUES (1, '2025-02-01', 'FV 1/2025', 'Paliwo', 100.00)");
        a_->execute("INSERT INTO tav_limit (rok, `01`, `02`, limit_rok) VALUES (2025, 1000.00, "
                    "2000.00, 3000.00)");
        a_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES (1, 'kg', 'kilogram')");
    }

    // Reads through desk A's session. Table and column names cannot be bound as parameters, so
    // they are joined into the text, with the column in backticks because names such as e-mail and
    // 01 are not valid bare. Just the key's value is bound. A NULL comes back as an empty
    // optional, which is the form RowWrite::add takes for the value read.
    static std::optional<std::string> read(const std::string& table, const std::string& column,
                                           const std::string& key, const QVariant& keyValue) {
        return a_
            ->query("SELECT `" + column + "` FROM " + table + " WHERE " + key + " = :k",
                    {{"k", keyValue}})
            .value(0, 0);
    }
    // The same reading as text for comparisons. NULL becomes the word "NULL", so a failed check
    // prints something readable and a NULL differs from an empty text.
    static QString stored(const std::string& table, const std::string& column,
                          const std::string& key, const QVariant& keyValue) {
        return QString::fromStdString(read(table, column, key, keyValue).value_or("NULL"));
    }

    // Desk A, the session that reads, calls writeRow and checks the result.
    inline static std::unique_ptr<Connection> a_;
    // Desk B, which changes rows behind A's back.
    inline static std::unique_ptr<Connection> b_;
};

// One row of each table a tab writes back: desk A changes one column, desk B
// another; the two must both survive.
struct DeskCase {
    // Also the suffix of the test's name, so it may hold just letters, digits and underscores and
    // must be unique in the list.
    const char* name;
    std::string table;
    std::string key;
    QVariant keyValue;
    std::string mine; // A's column
    QVariant myValue;
    // Passed to RowWrite::add for A's column: amounts are compared as numbers, so "12.00" and
    // "12.0" count as equal.
    bool decimal;
    std::string theirs;   // B's column
    std::string theirSql; // B's change, by :k
    // What the server returns after theirSql, in the column's own notation: 10 less 2 in ilosc is
    // "8.0000", not "8".
    QString expectedTheirs;
};

// GoogleTest finds this by the argument's type and prints the case's name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const DeskCase& c, std::ostream* os) {
    *os << c.name;
}

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class EveryTable : public RowWriteTest, public ::testing::WithParamInterface<DeskCase> {};

// A reads two columns and changes one, B changes the other, and A's write must stop with both
// values still as they were. Writing conflict.reapplied() must then store A's change beside B's.
TEST_P(EveryTable, ChangeElsewhereStopsTheWriteAndReapplyingKeepsBoth) {
    const DeskCase& c = GetParam();
    RowWrite write{c.table, c.key, c.keyValue};
    // Column 0: the value A read is kept next to the value A wants, so the write can tell whether
    // the row moved in between.
    write.add(c.mine, "mine", read(c.table, c.mine, c.key, c.keyValue), c.myValue, c.decimal);
    // B's column was on A's screen too, unchanged there.
    const auto theirsRead = read(c.table, c.theirs, c.key, c.keyValue);
    // Column 1 goes in with the same value as read and as wanted. It is no change of A's, yet it
    // still takes part in the comparison, and that is how B's change gets noticed.
    write.add(c.theirs, "theirs", theirsRead, QString::fromStdString(theirsRead.value_or("")));
    // Taken before B acts, to prove later that the refused write left A's column alone.
    const QString myBefore = stored(c.table, c.mine, c.key, c.keyValue);

    b_->execute(c.theirSql, {{"k", c.keyValue}});

    try {
        tav::db::writeRow(*a_, write);
        FAIL() << "the change elsewhere went unnoticed";
    } catch (const RowChangedError& conflict) {
        // A refused write must be refused whole: A's column keeps its old value and B's column
        // holds B's new one.
        EXPECT_EQ(stored(c.table, c.mine, c.key, c.keyValue), myBefore)
            << "written despite the change";
        EXPECT_EQ(stored(c.table, c.theirs, c.key, c.keyValue), c.expectedTheirs)
            << "the other desk's change lost";
        // The index is the order of the add() calls: 0 is A's column, 1 is B's.
        EXPECT_FALSE(conflict.changedElsewhere(0));
        EXPECT_TRUE(conflict.changedElsewhere(1));
        // The reapplied write starts from the values found at the conflict, so the comparison
        // passes this time, unless the row has changed once more.
        tav::db::writeRow(*a_, conflict.reapplied());
    }
    EXPECT_EQ(stored(c.table, c.theirs, c.key, c.keyValue), c.expectedTheirs);
    // Checks A's value by RowWrite's own comparison instead of by text. With read replaced by what
    // is stored now, "no change" means that the stored value equals the wanted one, whether it is
    // a date, an amount or a text.
    RowWrite check = write;
    check.columns.resize(1);
    check.columns[0].read = read(c.table, c.mine, c.key, c.keyValue);
    EXPECT_FALSE(RowWrite::changes(check.columns[0]))
        << "A's change not stored: " << *check.columns[0].read;
}

// Each case pairs two different columns of one row. tav_limit is keyed by the year rather than by
// id, and `01`, `02` and `e-mail` also check that column names are quoted when written.
INSTANTIATE_TEST_SUITE_P(
    Tabs, EveryTable,
    ::testing::Values(
        DeskCase{"SaleDateWhileKindChanges", "tav_sprzedaz", "id", 1, "data_sprzedazy",
                 QDate(2025, 3, 2), false, "rodz_dok",
                 "UPDATE tav_sprzedaz SET rodz_dok = 'R' WHERE id = :k", "R"},
        DeskCase{"ContractorNameWhileMailChanges", "tav_kontrahenci", "id", 1, "nazwa",
                 QString("Ogrody Nowak s.c."), false, "e-mail",
                 "UPDATE tav_kontrahenci SET `e-mail` = 'nowak@example.pl' WHERE id = :k",
                 "nowak@example.pl"},
        DeskCase{"PriceWhileTwoAreSold", "tav_magazyn", "id", 1, "cena", QString("13.50"), true,
                 "ilosc", "UPDATE tav_magazyn SET ilosc = ilosc - 2 WHERE id = :k", "8.0000"},
        DeskCase{"CostAmountWhileNumberChanges", "tav_koszty", "id", 1, "cena", QString("120.00"),
                 true, "nr_dok", "UPDATE tav_koszty SET nr_dok = 'FV 2/2025' WHERE id = :k",
                 "FV 2/2025"},
        DeskCase{"JanuaryLimitWhileFebruaryChanges", "tav_limit", "rok", 2025, "01",
                 QString("1500.00"), true, "02", "UPDATE tav_limit SET `02` = 2500 WHERE rok = :k",
                 "2500.00"},
        DeskCase{"UnitNameWhileFullNameChanges", "tav_jm", "id", 1, "nazwa", QString("kg."), false,
                 "nazwa_pelna", "UPDATE tav_jm SET nazwa_pelna = 'kilogramy' WHERE id = :k",
                 "kilogramy"}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers the other half of the rule: a column is set when its value differs from the one read, not
// because it was on the screen.
TEST_F(RowWriteTest, OnlyChangedColumnsAreWrittenSoAStaleQuantityNeverReturns) {
    RowWrite write{"tav_magazyn", "id", 1};
    write.add("nazwa", "Nazwa", "Tuja", QString("Tuja"));
    write.add("cena", "Cena", "12.00", QString("12.0"),
              true); // the same amount, written differently
    EXPECT_FALSE(write.anyChange());
    // Index 1 is cena, the second column added; the price read, "12.00", stays the base of the
    // comparison.
    write.columns[1].value = QString("13.50");
    EXPECT_TRUE(write.anyChange());
    // A column the user did not change is not set, even though the screen
    // held it: a sale between the write and a concurrent read stays.
    tav::db::writeRow(*a_, write);
    EXPECT_EQ(stored("tav_magazyn", "cena", "id", 1), "13.50");
    // ilosc was not part of this write at all and must keep the 10 from SetUp.
    EXPECT_EQ(stored("tav_magazyn", "ilosc", "id", 1), "10.0000");
}

TEST_F(RowWriteTest, ReapplyingTakesTheStoredValuesForColumnsTheUserLeftAlone) {
    RowWrite write{"tav_magazyn", "id", 1};
    // Read and wanted are equal: the user saw the quantity but did not touch it.
    write.add("ilosc", "Ilość", "10.0000", QString("10.0000"), true);
    write.add("cena", "Cena", "12.00", QString("13.50"), true);
    b_->execute("UPDATE tav_magazyn SET ilosc = 8, cena = 12.50 WHERE id = 1");
    try {
        tav::db::writeRow(*a_, write);
        FAIL();
    } catch (const RowChangedError& conflict) {
        // For the quantity both the read and the wanted value become B's 8. For the price the read
        // value becomes 12.50 while A's 13.50 stays the wanted one.
        const RowWrite again = conflict.reapplied();
        EXPECT_FALSE(RowWrite::changes(again.columns[0])); // the quantity stays as B left it
        EXPECT_TRUE(RowWrite::changes(again.columns[1]));  // A's price goes over B's
        // A third desk in between: asked again, not overwritten.
        b_->execute("UPDATE tav_magazyn SET ilosc = 7 WHERE id = 1");
        // The quantity is no change in this write, but it was read as 8 and is now 7, so the write
        // must stop again instead of trusting the first conflict's answer.
        EXPECT_THROW(tav::db::writeRow(*a_, again), RowChangedError);
    }
    EXPECT_EQ(stored("tav_magazyn", "ilosc", "id", 1), "7.0000");
    // 12.50 is B's price: neither of A's two attempts may have stored 13.50.
    EXPECT_EQ(stored("tav_magazyn", "cena", "id", 1), "12.50");
}

// A missing row has an error of its own, since there are no stored values to compare with or to
// reapply over.
TEST_F(RowWriteTest, RowDeletedElsewhereIsGone) {
    RowWrite write{"tav_jm", "id", 1};
    write.add("nazwa", "Skrót", "kg", QString("kg."));
    b_->execute("DELETE FROM tav_jm WHERE id = 1");
    EXPECT_THROW(tav::db::writeRow(*a_, write), RowGoneError);
}

// Runs without writing: anyChange() compares the text the server sent with a QVariant of another
// type.
TEST_F(RowWriteTest, NullsAndDatesCompareAsStored) {
    RowWrite write{"tav_kontrahenci", "id", 1};
    write.add("uwagi", "Uwagi", std::nullopt, QVariant());
    EXPECT_FALSE(write.anyChange());
    write.columns[0].value = QString("");
    EXPECT_TRUE(write.anyChange()); // empty text is not NULL
    RowWrite sale{"tav_sprzedaz", "id", 1};
    // The server's "2025-03-01" and the QDate for the same day must be equal, or opening and
    // saving a row would count as a change.
    sale.add("data", "Data", "2025-03-01", QDate(2025, 3, 1));
    EXPECT_FALSE(sale.anyChange());
}

// Table names go into the SQL text and cannot be bound, so a name with anything beyond a plain
// identifier must raise an error. The last line shows that the table still exists and its row is
// unchanged.
TEST_F(RowWriteTest, NamesThatAreNotPlainIdentifiersAreRefused) {
    RowWrite write{"tav_jm; DROP TABLE tav_jm", "id", 1};
    write.add("nazwa", "Skrót", "kg", QString("g"));
    EXPECT_THROW(tav::db::writeRow(*a_, write), tav::db::DbError);
    EXPECT_EQ(stored("tav_jm", "nazwa", "id", 1), "kg");
}

} // namespace

namespace {

// The server's own failures, provoked for real, come out in Polish with the
// field named; the numbers are the server's, not assumed.
TEST_F(RowWriteTest, CommonServerErrorsAreToldInPolishNamingTheField) {
    // polish is the start of the expected message, so wording after it may change without breaking
    // the test.
    struct Case {
        const char* sql;
        const char* polish;
    };
    // Four different failures: text too long, number out of range, duplicate key and NULL in a
    // required column. The duplicate relies on SetUp having stored the unit with id 1.
    const Case cases[] = {
        {"UPDATE tav_kontrahenci SET nazwa = REPEAT('x', 300) WHERE id = 1",
         "Tekst w polu „Nazwa” jest za długi"},
        {"UPDATE tav_magazyn SET ilosc = 1e13 WHERE id = 1",
         "Liczba w polu „Ilość” jest poza zakresem"},
        {"INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES (1, 'kg', 'kilogram')",
         "Wpis „1” już istnieje"},
        {"UPDATE tav_sprzedaz SET data = NULL WHERE id = 1",
         "Pole „Data wystawienia” nie może być puste"},
    };
    for (const Case& c : cases) {
        try {
            a_->execute(c.sql);
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const tav::db::DbError& e) {
            const auto polish = tav::db::polishServerError(e);
            // The mapping returns nothing for an error it does not know; the assertion stops here
            // before the result is dereferenced.
            ASSERT_TRUE(polish) << e.code() << " " << e.what();
            EXPECT_TRUE(polish->startsWith(QString::fromUtf8(c.polish))) << polish->toStdString();
        }
    }
    // Held by another session past this one's patience.
    b_->execute("START TRANSACTION");
    // FOR UPDATE keeps the row locked until B's transaction ends, so A's update below has to wait.
    b_->query("SELECT * FROM tav_jm WHERE id = 1 FOR UPDATE");
    // One second, so that the wait ends in the timeout error soon instead of after the server's
    // much longer default.
    a_->execute("SET SESSION innodb_lock_wait_timeout = 1");
    try {
        a_->execute("UPDATE tav_jm SET nazwa = 'g' WHERE id = 1");
        ADD_FAILURE() << "no lock wait";
    } catch (const tav::db::DbError& e) {
        const auto polish = tav::db::polishServerError(e);
        ASSERT_TRUE(polish) << e.what();
        EXPECT_TRUE(polish->contains("zmieniany na innym stanowisku"));
    }
    // The session serves the other tests too and must not keep the short timeout.
    a_->execute("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    // Releases the lock; otherwise the DELETE in the next SetUp would wait for it.
    b_->execute("ROLLBACK");
    // An error the mapping does not know keeps its own text.
    EXPECT_FALSE(tav::db::polishServerError(tav::db::DbError("Coś innego", 9999)));
    // An error made without a server code must not be mapped either.
    EXPECT_FALSE(tav::db::polishServerError(tav::db::DbError("Nasz własny komunikat")));
}

} // namespace
