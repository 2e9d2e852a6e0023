#pragma once

// One private database for the stock tests, refilled before every test with
// units and items chosen for the cases: a quote and a percent sign in names,
// an underscore, a unit code no unit has, a NULL price.
#include "guiapp.h"
#include "testdb.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Readable failures: QString shown as text, not as UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace stocktest {

constexpr qint64 kKoszenie = 1;  // service, unit "usł."
constexpr qint64 kNawoz = 2;     // "100%" in the name
constexpr qint64 kTuja = 3;      // a quote in the name, "1000"
constexpr qint64 kZiemia = 4;    // unit 99 exists nowhere, price NULL
constexpr qint64 kKora = 5;      // "Kora_sosnowa", negative quantity
constexpr qint64 kKoraWorek = 6; // "Kora sosnowa": what "Kora_s" matches when _ stays a wildcard

// Types text key by key; keyClicks knows only ASCII, so other letters
// ("ł", "ó") go as key events carrying their text.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

class StockDbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<tav::db::Connection>();
        db_->open(tav::test::freshDatabase("t_stock"));
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        db_->execute("DELETE FROM tav_magazyn");
        db_->execute("DELETE FROM tav_jm");
        db_->execute("ALTER TABLE tav_magazyn AUTO_INCREMENT = 1");
        db_->execute("INSERT INTO tav_jm (id, nazwa, nazwa_pelna) VALUES "
                     "(1, 'kg', 'kilogram'), (20, 'szt.', 'sztuka'), (21, 'kpl.', 'komplet'), "
                     "(22, 'usł.', 'usługa')");
        db_->execute(
            "INSERT INTO tav_magazyn (id, nazwa, ean, wyroznik, jm, ilosc, cena, vat) VALUES "
            "(1, 'Koszenie trawnika', '', 'u', 22, 1, 80.00, 23), "
            "(2, 'Nawóz 100% naturalny', '5901234123457', 't', 1, 12.5, 19.99, 8), "
            "(3, 'Sadzonka ''Tuja'' 1000', NULL, 't', 20, 3, 12.00, 23), "
            "(4, 'Ziemia ogrodowa', NULL, 't', 99, 0.25, NULL, 23), "
            "(5, 'Kora_sosnowa', '123', 't', 20, -2, 5.50, 23), "
            "(6, 'Kora sosnowa worek', NULL, 't', 21, 10, 7.25, 23)");
    }

    static QString stored(qint64 id, const char* column) {
        return db_
            ->query(std::string("SELECT ") + column + " FROM tav_magazyn WHERE id = :id",
                    {{"id", id}})
            .text(0, 0);
    }
    static bool storedNull(qint64 id, const char* column) {
        return db_
            ->query(std::string("SELECT ") + column + " FROM tav_magazyn WHERE id = :id",
                    {{"id", id}})
            .isNull(0, 0);
    }
    static qint64 count(const char* table) {
        return db_->query(std::string("SELECT COUNT(*) FROM ") + table).integer(0, 0);
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Shows a top-level window and waits until it has the keyboard.
    static void showActive(QWidget* w) {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    inline static std::unique_ptr<tav::db::Connection> db_;
    tav::test::RecordedMessages shown;
};

} // namespace stocktest
