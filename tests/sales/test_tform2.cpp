// The new sales document dialog against its own database: numbering (also
// from two workstations at once), payment terms, the contractor search and the
// new contractor menu entry, driven through the shown window.
#include "tform2.h"
#include "ui_tdodajklienta.h"
#include "ui_tform2.h"

#include "guiapp.h"
#include "testdb.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using tav::TForm2;
using tav::db::Connection;
using tav::sales::NewDocument;

namespace {

// The position in this array sets the symbol: SetUp numbers the names from 1, so "Gotówka" is
// stored as 1 and "Przelew" as 2. Tests rely on this, as with formaPl = 1 in doc() or the stored
// forma_pl of 2, so reordering the names changes expected values.
const char* const kFormNames[] = {
    "Gotówka",      "Przelew",    "Karta",      "Płatności online", "Płatności mobilne",
    "Za pobraniem", "Przedpłata", "Kompensata", "Barter",           "Czek",
    "Inny"};

// The database and its connection are shared by the whole suite, while rows, recorded messages and
// reported ids belong to one test. SetUp refills the tables before each test, so a test may change
// or delete what it likes.
class TForm2Test : public ::testing::Test {
protected:
    // The application object has to exist before any widget is built, so it comes first. The
    // settings are kept because some tests open further connections to the same database.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        settings_ = tav::test::freshDatabase("t_sales_tform2");
        db_ = std::make_unique<Connection>();
        db_->open(settings_);
    }
    static void TearDownTestSuite() { db_.reset(); }

    void SetUp() override {
        // Rows are deleted but the tables stay, so contractor ids need not restart at 1. The tests
        // therefore compare with alfa_, bar_ and zeta_, not with literal ids.
        for (const char* table : {"tav_sprzedaz", "tav_kontrahenci", "tav_pl_forma"})
            db_->execute(std::string("DELETE FROM ") + table);
        // Incremented before use, so the first form gets symbol 1 and the last one 11.
        int symbol = 0;
        for (const char* name : kFormNames)
            db_->execute("INSERT INTO tav_pl_forma (symbol, nazwa) VALUES (:s, :n)",
                         {{"s", ++symbol}, {"n", QString::fromUtf8(name)}});
        // The three contractors sort by name as Alfa, Bar, Zeta, which makes Alfa the first row of
        // an unfiltered list. Their quotes, apostrophe and percent sign feed the search test, and
        // Bar has an empty NIP.
        alfa_ = contractor("Alfa", "ALF", "1234563218");
        bar_ = contractor("Bar \"Pod Dębem\"", "O'Hara", "");
        zeta_ = contractor("Zeta 100% sp.", "ZET", "5260250995");
    }

    // Returns the new row's id, read from the same connection straight after the insert, before
    // another insert can replace it.
    static qint64 contractor(const QString& name, const QString& skrot, const QString& nip) {
        db_->execute("INSERT INTO tav_kontrahenci (nazwa, skrot, NIP) VALUES (:n, :s, :nip)",
                     {{"n", name}, {"s", skrot}, {"nip", nip}});
        return qint64(db_->lastInsertId());
    }

    // A click on the first contractor of the list: the user's choice.
    static void pickFirstBuyer(TForm2& f) {
        auto* grid = f.form()->DBGrid1;
        // An item view takes mouse events on its viewport, and visualRect() is in viewport
        // coordinates, so both must refer to it. The window has to be shown and the list must hold
        // at least one row.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 0)).center());
        // A failed ASSERT leaves only this helper; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(grid->currentIndex().isValid());
    }

    // Shows the dialog without a modal loop, so the test can go on driving it. Ids of saved
    // documents arrive in created_ through the callback, which holds this fixture, so the dialog
    // must not outlive the test.
    std::unique_ptr<TForm2> open() {
        auto f =
            std::make_unique<TForm2>(nullptr, *db_, [this](qint64 id) { created_.push_back(id); });
        f->show();
        QApplication::processEvents();
        return f;
    }

    // "Dodaj" of the list's menu, a private person typed and saved; true once
    // the new contractor dialog was filled in.
    static bool addPrivatePersonFromMenu(TForm2& f, const QString& name) {
        bool filled = false;
        // Queued before the menu entry is triggered, because trigger() returns only after the
        // modal dialog has closed. The timer fires inside that dialog's own event loop and fills
        // it in from there.
        QTimer::singleShot(0, [&] {
            // An ASSERT here leaves the lambda only; filled then stays false and the caller's
            // ASSERT_TRUE reports it.
            ASSERT_NE(tav::DodajKlienta, nullptr);
            auto* ui = tav::DodajKlienta->form();
            ui->CheckBox1->click();
            ui->EdNazwa->setText(name);
            ui->Button2->click();
            filled = true;
        });
        // A failing step above must not leave the modal loop waiting for ever.
        tav::test::ModalGuard guard;
        f.popupMenuGrid1()->actions().at(0)->trigger();
        return filled;
    }

    // Focus moves need an active window, also offscreen.
    static void activate(QWidget* w) {
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    // findText() gives -1 for a missing entry, which stops the helper before the box is cleared by
    // that index. Choosing the entry that is already current emits no change signal.
    static void choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }

    // The condition is pasted into the SQL as it stands, so pass only constants or ids turned to
    // text. The default "1" is true for every row and counts the whole table.
    static qint64 count(const std::string& where = "1") {
        return db_->query("SELECT COUNT(*) FROM tav_sprzedaz WHERE " + where).integer(0, 0);
    }

    // Builds a minimal document for Alfa, paid in the first form and due on its issue date, for
    // tests that store without the dialog. It only reads the fixture, so the two threads of the
    // numbering test can call it together.
    NewDocument doc(QChar kind, const QDate& issued) const {
        NewDocument d;
        d.rodzaj = kind;
        d.data = d.dataSprzedazy = d.terminPl = issued;
        d.formaPl = 1;
        d.nrKontrahenta = alfa_;
        return d;
    }

    static inline tav::db::ConnectionSettings settings_;
    static inline std::unique_ptr<Connection> db_;
    tav::test::RecordedMessages shown_;
    // Ids in the order in which documents were reported, so back() is the latest. It starts empty
    // in each test, since gtest builds a new fixture object for each one.
    std::vector<qint64> created_;
    qint64 alfa_ = 0, bar_ = 0, zeta_ = 0;
};

TEST_F(TForm2Test, FirstDocumentIsNumberOneAndNumbersRunOnAcrossKindsAndYears) {
    const QDate today = QDate::currentDate();
    NewDocument first = doc(u'r', today);
    first.nrKontrahenta = alfa_;
    const auto one = tav::sales::insertSalesDocument(*db_, first);
    EXPECT_EQ(one.nrDok, 1);
    // The returned number is compared with the stored row too, so a wrong value in either place
    // shows.
    EXPECT_EQ(db_->query("SELECT nr_dok FROM tav_sprzedaz WHERE id = :id", {{"id", one.id}})
                  .integer(0, 0),
              1);

    // An invoice of last year with number 12, inserted directly, leaves a gap after 1. The next
    // document, a receipt of today, must get 13: the highest number plus one, with no restart for
    // the kind or year and no filling of 2 to 11.
    db_->execute("INSERT INTO tav_sprzedaz (nr_dok, rodz_dok, data, data_sprzedazy) "
                 "VALUES (12, 'f', :d, :d)",
                 {{"d", QDate(today.year() - 1, 12, 30)}});
    const auto next = tav::sales::insertSalesDocument(*db_, doc(u'p', today));
    EXPECT_EQ(next.nrDok, 13);
    EXPECT_EQ(db_->query("SELECT rodz_dok FROM tav_sprzedaz WHERE id = :id", {{"id", next.id}})
                  .text(0, 0),
              "p");
}

TEST_F(TForm2Test, TwoWorkstationsSavingAtOnceNeverShareANumber) {
    constexpr int kPerThread = 200;
    // Connections are opened here: the client library's first set-up is not
    // for several threads at once.
    std::vector<std::unique_ptr<Connection>> connections;
    for (int i = 0; i < 2; ++i) {
        connections.push_back(std::make_unique<Connection>());
        connections.back()->open(settings_);
    }
    std::atomic<int> failures{0};
    // Each thread writes only its own slot, so the texts need no lock; they are read after the
    // joins.
    std::vector<std::string> errors(connections.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < connections.size(); ++t) {
        // The index t is captured by value because the loop changes it. Everything else is
        // captured by reference and lives until the threads are joined.
        threads.emplace_back([&, t] {
            // Each thread stores its own kind, so the test also covers two kinds drawing on one
            // number series at once.
            const QChar kind = t == 0 ? u'f' : u'p';
            // An exception leaving a thread function would end the whole program, so it is caught
            // and turned into a count and a text. The thread that failed stops inserting.
            try {
                for (int i = 0; i < kPerThread; ++i)
                    tav::sales::insertSalesDocument(*connections[t], doc(kind, QDate(2025, 3, 1)));
            } catch (const std::exception& e) {
                ++failures;
                errors[t] = e.what();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(failures.load(), 0) << errors[0] << " / " << errors[1];

    // With 2 x 200 inserts, 400 rows, 400 distinct numbers, a minimum of 1 and a maximum of 400
    // together prove a series with neither duplicates nor gaps.
    const auto rs = db_->query(
        "SELECT COUNT(*), COUNT(DISTINCT nr_dok), MIN(nr_dok), MAX(nr_dok) FROM tav_sprzedaz");
    EXPECT_EQ(rs.integer(0, 0), 2 * kPerThread);
    EXPECT_EQ(rs.integer(0, 1), 2 * kPerThread) << "a number was given twice";
    EXPECT_EQ(rs.integer(0, 2), 1);
    EXPECT_EQ(rs.integer(0, 3), 2 * kPerThread);
}

TEST_F(TForm2Test, OpensOnTodayWithCashAndNoDeferral) {
    auto f = open();
    auto* ui = f->form();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(ui->DateEdit_Data->date(), today);
    EXPECT_EQ(ui->DateEdit_DataSprz->date(), today);
    EXPECT_EQ(ui->DateEdit_TermPl->date(), today);
    EXPECT_EQ(ui->Edit2->text(), "0");
    EXPECT_FALSE(ui->Edit2->isEnabled());
    EXPECT_FALSE(ui->DateEdit_TermPl->isEnabled());
    EXPECT_EQ(ui->ComboBox1->currentText(), "Rachunek");
    EXPECT_EQ(ui->ComboBox2->currentText(), "Gotówka");
    // An ASSERT, so that the loop below does not run over a list of another length.
    ASSERT_EQ(ui->ComboBox2->count(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(ui->ComboBox2->itemText(i), QString::fromUtf8(kFormNames[i]));
    ASSERT_EQ(f->ZQuery1.rowCount(), 3);
    EXPECT_EQ(f->ZQuery1.fieldByName("nazwa").AsString(), "Alfa") << "sorted by name";
    EXPECT_FALSE(ui->DBGrid1->isColumnHidden(0));
    // The NIP is a field of the grid's data, but its column is hidden from the user.
    EXPECT_TRUE(ui->DBGrid1->isColumnHidden(ui->DBGrid1->columnOfField("NIP")));
}

TEST_F(TForm2Test, PaymentFormSetsTheDaysAndTheDueDate) {
    struct Case {
        const char* form;
        const char* days;
        bool enabled;
    };
    // Forms with 7 days and forms with 0 alternate, starting from the cash default. Each choice
    // must therefore change the days and the enabled state left by the one before.
    const Case cases[] = {
        {"Przelew", "7", true}, {"Gotówka", "0", false}, {"Czek", "7", true},
        {"Karta", "0", false},  {"Inny", "7", true},
    };
    auto f = open();
    auto* ui = f->form();
    // A different issue date shows that the due date counts from today.
    ui->DateEdit_Data->setDate(QDate::currentDate().addDays(-3));
    for (const auto& c : cases) {
        choose(ui->ComboBox2, QString::fromUtf8(c.form));
        EXPECT_EQ(ui->Edit2->text(), c.days) << c.form;
        EXPECT_EQ(ui->Edit2->isEnabled(), c.enabled) << c.form;
        // With the issue date three days back, "Przelew" must give today + 7; counting from the
        // issue date would give today + 4.
        EXPECT_EQ(ui->DateEdit_TermPl->date(),
                  QDate::currentDate().addDays(QString(c.days).toInt()))
            << c.form;
        EXPECT_EQ(ui->DateEdit_TermPl->isEnabled(), c.enabled) << c.form;
    }
}

TEST_F(TForm2Test, DaysFieldDropsLeadingZerosAndMovesTheDueDate) {
    auto f = open();
    auto* ui = f->form();
    // The days field is disabled for cash, so a form with deferral has to be chosen before
    // anything can be typed.
    choose(ui->ComboBox2, "Przelew");
    const QDate issued(2025, 2, 20);
    // Editing the days counts from the issue date, unlike choosing a payment form, which counts
    // from today. A fixed date makes the sums exact across the end of February.
    ui->DateEdit_Data->setDate(issued);

    // An emptied field turns into "0" with the cursor behind it, so the next digit is added after
    // the zero.
    ui->Edit2->clear();
    EXPECT_EQ(ui->Edit2->text(), "0");
    EXPECT_EQ(ui->Edit2->cursorPosition(), 1);
    EXPECT_EQ(ui->DateEdit_TermPl->date(), issued);

    // The typing starts behind the "0": each typed zero is dropped again, and the 7 turns "07"
    // into "7". 20 February + 7 days is 27 February.
    QTest::keyClicks(ui->Edit2, "007");
    EXPECT_EQ(ui->Edit2->text(), "7");
    EXPECT_EQ(ui->DateEdit_TermPl->date(), QDate(2025, 2, 27));

    ui->Edit2->selectAll();
    // The first digit replaces the selected text and the letter is refused. 30 days from 20
    // February 2025 is 22 March, as that February has 28 days.
    QTest::keyClicks(ui->Edit2, "30x");
    EXPECT_EQ(ui->Edit2->text(), "30") << "digits only";
    EXPECT_EQ(ui->DateEdit_TermPl->date(), QDate(2025, 3, 22));

    // Text set by code is normalised like typed text, and the cursor ends up behind the last
    // digit. 20 February + 12 days is 4 March.
    ui->Edit2->setText("0012");
    EXPECT_EQ(ui->Edit2->text(), "12");
    EXPECT_EQ(ui->Edit2->cursorPosition(), 2);
    EXPECT_EQ(ui->DateEdit_TermPl->date(), QDate(2025, 3, 4));
}

TEST_F(TForm2Test, DueDateBeforeTheIssueDateIsPulledBackOnLeavingIt) {
    auto f = open();
    // The check runs when the due date loses focus, and focus changes take effect only in an
    // active window.
    activate(f.get());
    auto* ui = f->form();
    choose(ui->ComboBox2, "Przelew");
    const QDate issued = ui->DateEdit_Data->date();

    // The field must hold the focus first, otherwise moving to the button would not count as
    // leaving it.
    ui->DateEdit_TermPl->setFocus(Qt::TabFocusReason);
    ui->DateEdit_TermPl->setDate(issued.addDays(-3));
    ui->Button1->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(shown_->shown().size(), 1u);
    EXPECT_EQ(shown_->lastText(), "Data nie może być wcześniejsza!");
    EXPECT_EQ(ui->DateEdit_TermPl->date(), issued);
    EXPECT_EQ(ui->Edit2->text(), "0");
    // The focus returns to the due date after the message, so the next move to the button leaves
    // the field a second time.
    EXPECT_TRUE(ui->DateEdit_TermPl->lineEdit()->hasFocus());

    // A later date is taken and counted in days.
    shown_->clear();
    ui->DateEdit_TermPl->setDate(issued.addDays(21));
    ui->Button1->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(shown_->shown().empty());
    EXPECT_EQ(ui->Edit2->text(), "21");
    EXPECT_EQ(ui->DateEdit_TermPl->date(), issued.addDays(21));
}

TEST_F(TForm2Test, SavingWithTheDueDateBeforeTheIssueDateCreatesNothingTheFirstTime) {
    auto f = open();
    auto* ui = f->form();
    pickFirstBuyer(*f);
    choose(ui->ComboBox2, "Przelew");
    const QDate issued = ui->DateEdit_Data->date();
    // The field has no focus here and click() does not move it, so the check tested is the one
    // made by saving.
    ui->DateEdit_TermPl->setDate(issued.addDays(-1));
    ui->Button1->click();
    EXPECT_EQ(shown_->lastText(), "Data nie może być wcześniejsza!");
    EXPECT_EQ(ui->DateEdit_TermPl->date(), issued);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(created_.empty());

    // The first click already pulled the due date back to the issue date, so the second one saves
    // with 0 days.
    ui->Button1->click();
    EXPECT_FALSE(f->isVisible());
    ASSERT_EQ(count("termin_pl_liczba = 0 AND termin_pl = data"), 1);
}

TEST_F(TForm2Test, SaveInsertsTheHeaderReportsItsIdAndCloses) {
    auto f = open();
    auto* ui = f->form();
    // Making a record current with locate() counts as choosing the buyer, just as a click in the
    // list does.
    ASSERT_TRUE(f->ZQuery1.locate("id", zeta_));
    choose(ui->ComboBox1, "Faktura");
    choose(ui->ComboBox2, "Przelew");
    ui->DateEdit_Data->setDate(QDate(2025, 1, 10));
    // The sale date differs from the issue date so that swapped columns would show.
    ui->DateEdit_DataSprz->setDate(QDate(2025, 1, 8));
    // Set after the issue date, from which the days are counted: 10 January + 14 is the 24 January
    // expected below.
    ui->Edit2->setText("14");
    ui->Button1->click();

    EXPECT_TRUE(shown_->shown().empty()) << shown_->lastText().toStdString();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Accepted);
    const auto rs = db_->query("SELECT * FROM tav_sprzedaz");
    ASSERT_EQ(rs.rowCount(), 1u);
    ASSERT_EQ(created_.size(), 1u);
    EXPECT_EQ(created_[0], rs.integer(0, "id"));
    EXPECT_EQ(rs.integer(0, "nr_dok"), 1);
    EXPECT_EQ(rs.text(0, "rodz_dok"), "f");
    EXPECT_EQ(rs.date(0, "data"), QDate(2025, 1, 10));
    EXPECT_EQ(rs.date(0, "data_sprzedazy"), QDate(2025, 1, 8));
    EXPECT_EQ(rs.integer(0, "termin_pl_liczba"), 14);
    EXPECT_EQ(rs.date(0, "termin_pl"), QDate(2025, 1, 24));
    // "Przelew" is the second name in kFormNames, hence symbol 2.
    EXPECT_EQ(rs.integer(0, "forma_pl"), 2);
    EXPECT_EQ(rs.integer(0, "nr_kontrahenta"), zeta_);
}

TEST_F(TForm2Test, AFailedFollowUpAfterTheInsertClosesAndNeverInsertsAgain) {
    // Built by hand instead of through open(), because the callback has to throw after the
    // document is stored.
    auto f = std::make_unique<TForm2>(
        nullptr, *db_, [](qint64) { throw std::runtime_error("lista dokumentów zamknięta"); });
    f->show();
    QApplication::processEvents();
    pickFirstBuyer(*f);
    f->form()->Button1->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(shown_->lastText(), "Dokument nr 1 został zapisany, ale nie udało się go pokazać na "
                                  "liście: lista dokumentów zamknięta");
    // click() works on the button of a closed dialog too, so this asks for a second save; the
    // count must stay at 1.
    f->form()->Button1->click();
    EXPECT_EQ(count(), 1) << "stored again under the next number";
}

TEST_F(TForm2Test, ABuyerDeletedOnAnotherWorkstationGetsNoDocument) {
    Connection other;
    other.open(settings_);
    auto f = open();
    ASSERT_TRUE(f->ZQuery1.locate("id", zeta_));
    // Deleted after the dialog loaded its list, so the chosen row is still shown there although it
    // is gone from the database.
    other.execute("DELETE FROM tav_kontrahenci WHERE id = :id", {{"id", zeta_}});
    f->form()->Button1->click();
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(shown_->lastText(), "Wybrany kontrahent został w międzyczasie usunięty na innym "
                                  "stanowisku. Wybierz kontrahenta ponownie.");
}

TEST_F(TForm2Test, KindLettersFollowTheKindList) {
    const std::pair<const char*, const char*> kinds[] = {
        {"Rachunek", "r"}, {"Paragon", "p"}, {"Faktura", "f"}};
    for (const auto& [kind, letter] : kinds) {
        // A save closes the dialog, so each kind gets a new one.
        auto f = open();
        pickFirstBuyer(*f);
        choose(f->form()->ComboBox1, kind);
        f->form()->Button1->click();
        EXPECT_EQ(
            db_->query("SELECT rodz_dok FROM tav_sprzedaz ORDER BY id DESC LIMIT 1").text(0, 0),
            letter);
    }
    // Three documents of three kinds share one series, so the highest number is 3.
    EXPECT_EQ(db_->query("SELECT MAX(nr_dok) FROM tav_sprzedaz").integer(0, 0), 3);
}

TEST_F(TForm2Test, PaymentFormIsStoredByItsSymbolNotItsPlaceInTheList) {
    db_->execute("DELETE FROM tav_pl_forma");
    // Symbols with gaps, so that a list position cannot pass for a symbol: "Kompensata" is fourth
    // in the list but must be stored as 35.
    db_->execute("INSERT INTO tav_pl_forma (symbol, nazwa) VALUES (3, 'Przelew'), "
                 "(10, 'Gotówka'), (20, 'Karta'), (35, 'Kompensata')");
    const std::pair<const char*, qint64> cases[] = {
        {"Kompensata", 35}, {"Gotówka", 10}, {"Przelew", 3}, {"Karta", 20}};
    for (const auto& [form, symbol] : cases) {
        auto f = open();
        pickFirstBuyer(*f);
        // The list is ordered by symbol: "Przelew" has the lowest, 3, while by name "Gotówka"
        // would come first.
        EXPECT_EQ(f->form()->ComboBox2->itemText(0), "Przelew");
        choose(f->form()->ComboBox2, QString::fromUtf8(form));
        f->form()->Button1->click();
        ASSERT_FALSE(created_.empty());
        EXPECT_EQ(db_->query("SELECT forma_pl FROM tav_sprzedaz WHERE id = :id",
                             {{"id", created_.back()}})
                      .integer(0, 0),
                  symbol)
            << form;
    }
}

TEST_F(TForm2Test, SaveWithoutAChosenBuyerAsksForOneAndStoresNothing) {
    auto f = open();
    // The list has rows, so the refusal below comes from the missing choice and not from an empty
    // list.
    ASSERT_GT(f->ZQuery1.rowCount(), 0);
    f->form()->Button1->click();
    EXPECT_EQ(shown_->lastText(), "Wybierz kontrahenta z listy!");
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(count(), 0);

    // A search forgets a choice made in the list before it.
    pickFirstBuyer(*f);
    f->form()->Edit1->setText("Zeta");
    f->form()->Button1->click();
    EXPECT_EQ(count(), 0);

    // The search for "Zeta" is still in force, so the first row is now Zeta and the document goes
    // to zeta_.
    pickFirstBuyer(*f);
    f->form()->Button1->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(count("nr_kontrahenta = " + std::to_string(zeta_)), 1);
}

TEST_F(TForm2Test, NoContractorClosesWithoutADocument) {
    auto f = open();
    f->form()->Edit1->setText("nikt taki");
    // With no contractor listed at all, the save button closes the dialog as rejected without a
    // message, whereas a filled list without a choice keeps it open and asks.
    ASSERT_EQ(f->ZQuery1.rowCount(), 0);
    f->form()->Button1->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(created_.empty());
    EXPECT_TRUE(shown_->shown().empty());
}

TEST_F(TForm2Test, SearchMatchesShortNameNameOrNipAndTakesTheTextLiterally) {
    auto f = open();
    struct Case {
        const char* text;
        std::vector<qint64> ids;
    };
    // Expected ids stand in ascending order, as SetUp inserted them. Read as wildcards, "%" would
    // list all three contractors and "_" would match as well. Outer blanks are cut off, so a
    // search of blanks alone gives the full list.
    const Case cases[] = {
        {"O'Hara", {bar_}},
        {"\"Pod", {bar_}},
        {"'", {bar_}},
        {"100%", {zeta_}},
        {"%", {zeta_}},
        {"_", {}},
        {"\\", {}},
        {"  alf  ", {alfa_}},
        {"5260", {zeta_}},
        {"' OR '1'='1", {}},
        {"", {alfa_, bar_, zeta_}},
        {"   ", {alfa_, bar_, zeta_}},
    };
    for (const auto& c : cases) {
        f->form()->Edit1->setText(QString::fromUtf8(c.text));
        EXPECT_TRUE(shown_->shown().empty()) << c.text << ": " << shown_->lastText().toStdString();
        std::vector<qint64> ids;
        for (int r = 0; r < f->ZQuery1.rowCount(); ++r) {
            f->ZQuery1.moveTo(r);
            ids.push_back(f->ZQuery1.fieldByName("id").AsInteger());
        }
        // The list is sorted by name, so the ids are sorted before they are compared.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

TEST_F(TForm2Test, EnterMovesToTheNextControlAndWrapsAround) {
    auto f = open();
    activate(f.get());
    auto* ui = f->form();
    ui->Edit1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui->Edit1, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), ui->DBGrid1);

    ui->ComboBox1->setFocus(Qt::TabFocusReason);
    // Key_Enter is the key of the number pad; both Enter keys must move the focus, and the chosen
    // kind must stay as it was.
    QTest::keyClick(ui->ComboBox1, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), ui->ComboBox2);
    EXPECT_EQ(ui->ComboBox1->currentText(), "Rachunek");

    // Enter on "Zapisz" moves on, it does not save.
    ui->Button1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui->Button1, Qt::Key_Return);
    // The save button is the last stop, so the focus wraps round to the search field.
    EXPECT_EQ(QApplication::focusWidget(), ui->Edit1);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(count(), 0);
}

TEST_F(TForm2Test, DownLeavesTheSearchForTheListAndEnterThereMovesOn) {
    auto f = open();
    activate(f.get());
    auto& ui = *f->form();
    ui.Edit1->setFocus();
    QTest::keyClicks(ui.Edit1, "zet");
    QTest::keyClick(ui.Edit1, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), ui.DBGrid1);
    ASSERT_EQ(f->ZQuery1.rowCount(), 1);
    EXPECT_EQ(f->ZQuery1.fieldByName("id").AsInteger(), zeta_);
    // Enter in the list moves the focus on but must leave the current record alone, as that is the
    // buyer.
    QTest::keyClick(ui.DBGrid1, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), ui.DBGrid1);
    EXPECT_EQ(f->ZQuery1.fieldByName("id").AsInteger(), zeta_);
}

TEST_F(TForm2Test, NewContractorFromTheMenuBecomesTheCurrentBuyer) {
    // Two private persons of one name: the list must land on the new one.
    const qint64 older = contractor("Jan Nowak", "", "");
    auto f = open();
    f->form()->Edit1->setText("Nowak");
    ASSERT_EQ(f->ZQuery1.rowCount(), 1);

    ASSERT_TRUE(addPrivatePersonFromMenu(*f, "Jan Nowak"));
    EXPECT_EQ(tav::DodajKlienta, nullptr);

    // "Nowak" is still in the search field, so the reloaded list holds both the older and the new
    // person.
    ASSERT_EQ(f->ZQuery1.rowCount(), 2) << "reopened with the search it holds";
    const qint64 newest = db_->query("SELECT MAX(id) FROM tav_kontrahenci").integer(0, 0);
    EXPECT_NE(newest, older);
    EXPECT_EQ(f->ZQuery1.fieldByName("id").AsInteger(), newest);

    // No click in the list is needed: landing on the new contractor already counts as the choice.
    f->form()->Button1->click();
    EXPECT_EQ(count("nr_kontrahenta = " + std::to_string(newest)), 1);
}

TEST_F(TForm2Test, NewContractorHiddenByTheSearchIsStillTheBuyer) {
    // The search shows someone else only; landing on the last row of it would
    // give the document to that contractor. The new one is found in the full
    // list instead, as the new cost dialog does.
    auto f = open();
    f->form()->Edit1->setText("Zeta");
    ASSERT_EQ(f->ZQuery1.rowCount(), 1);

    ASSERT_TRUE(addPrivatePersonFromMenu(*f, "Jan Nowak"));

    const qint64 newest = db_->query("SELECT MAX(id) FROM tav_kontrahenci").integer(0, 0);
    // The search is emptied to bring the new contractor into the list; with "Zeta" kept it could
    // not be shown.
    EXPECT_TRUE(f->form()->Edit1->text().isEmpty());
    EXPECT_EQ(f->ZQuery1.fieldByName("id").AsInteger(), newest);
    f->form()->Button1->click();
    EXPECT_EQ(count("nr_kontrahenta = " + std::to_string(newest)), 1);
}

TEST_F(TForm2Test, RegisteredNipFromTheMenuKeepsTheDialogOpenWithWhatWasTyped) {
    auto f = open();
    // A buyer is chosen beforehand to show that a cancelled entry leaves that choice in place.
    ASSERT_TRUE(f->ZQuery1.locate("id", zeta_));

    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        ASSERT_NE(tav::DodajKlienta, nullptr);
        auto* ui = tav::DodajKlienta->form();
        // This NIP already belongs to Alfa from SetUp, so the save below must be refused.
        ui->EdNIP->setText("1234563218");
        ui->EdNazwa->setText("Alfa");
        ui->Button2->click();
        // Read inside the timer, before Button3 closes the dialog; after trigger() returns there
        // is nothing left to look at.
        stayedOpen = tav::DodajKlienta->isVisible() && ui->EdNazwa->text() == "Alfa";
        ui->Button3->click();
    });
    tav::test::ModalGuard guard;
    f->popupMenuGrid1()->actions().at(0)->trigger();

    EXPECT_EQ(shown_->lastText(), "NIP: 1234563218 już istnieje w bazie!");
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM tav_kontrahenci").integer(0, 0), 3);
    EXPECT_EQ(f->ZQuery1.fieldByName("id").AsInteger(), zeta_) << "cancelled: the list holds still";
}

} // namespace
