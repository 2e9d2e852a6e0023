#pragma once

// The sales tab in a shown, active window over its own database, for the
// tests that type, click and tab through it the way the user does.
#include "global.h"
#include "guiapp.h"
#include "salestab.h"
#include "testdb.h"
#include "ui_salestab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Readable failures: QString shown as text, not as UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace salestest {

using tav::RecordingMessageService;
using tav::sales::SalesTab;

class SalesTabFixture : public ::testing::Test {
protected:
    static void openDatabase(const std::string& name) {
        tav::test::guiApp();
        db_ = std::make_unique<tav::db::Connection>();
        settings_ = tav::test::freshDatabase(name);
        db_->open(settings_);
    }
    // A second workstation on the same database.
    static std::unique_ptr<tav::db::Connection> otherWorkstation() {
        auto other = std::make_unique<tav::db::Connection>();
        other->open(settings_);
        return other;
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        for (const char* table :
             {"tav_sprzedaz", "tav_sprzedaz_poz", "tav_kontrahenci", "tav_limit", "tav_magazyn"})
            db_->execute(std::string("DELETE FROM ") + table);
        tav::settings().PFirma1 = "Ogrody Test";
        tav::settings().PNIP = "";
        tav::settings().PVat = false;
    }

    // Builds the tab after the test has stored its rows, on the first document.
    void showTab() {
        tab = new SalesTab(*db_, flags, &window);
        tab->reloadStockList = [this] { ++stockReloads; };
        ASSERT_TRUE(tav::test::showActive(window, tab));
        tab->openQueries();
        tab->ZQuery1.first();
    }

    Ui::SalesTab& ui() { return *tab->form(); }
    qint64 currentDocument() { return tab->ZQuery1.fieldByName("id").AsInteger(); }

    static qint64 document(int nr, const QString& kind, const QDate& issued, int form = 2,
                           int days = 0, QVariant due = {}) {
        db_->execute(
            "INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy, termin_pl_liczba, "
            "termin_pl, forma_pl) VALUES (:nr, :k, :d, :d, :days, :due, :f)",
            {{"nr", nr}, {"k", kind}, {"d", issued}, {"days", days}, {"due", due}, {"f", form}});
        return qint64(db_->lastInsertId());
    }
    static QString stored(const char* table, const char* column, const std::string& where) {
        return db_->query(std::string("SELECT ") + column + " FROM " + table + " WHERE " + where)
            .text(0, 0);
    }

    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // A click on a row of a grid, as the user moves the list.
    static void clickRow(QAbstractItemView* grid, int row, int column = 0) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, column)).center());
    }
    // The message of a write-back whose row another workstation changed or deleted.
    bool toldRowGone() {
        return shown->lastText().contains(
            QStringLiteral("zmieniony lub usunięty na innym stanowisku"));
    }
    size_t count(RecordingMessageService::Shown::Kind kind) {
        size_t n = 0;
        for (const auto& s : shown->shown())
            n += s.kind == kind;
        return n;
    }

    inline static tav::db::ConnectionSettings settings_;
    inline static std::unique_ptr<tav::db::Connection> db_;
    tav::test::RecordedMessages shown;
    tav::ui::EditFlags flags;
    QWidget window;
    SalesTab* tab = nullptr;
    int stockReloads = 0;
};

} // namespace salestest
