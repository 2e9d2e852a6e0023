// The new contractor dialog against the real database and the registry
// stand-in: the window is shown offscreen and driven by its buttons.
#include "tdodajklienta.h"
#include "ui_tdodajklienta.h"

#include "buildconfig.h"
#include "global.h"
#include "guiapp.h"
#include "nip.h"
#include "registrystandin.h"
#include "testdb.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Readable failures: QString shown as text, not as UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

using tav::TDodajKlienta;
using tav::db::Connection;

namespace {

// Thirty-two characters, the length the dialog takes for a real key. The tooltip test cuts it to
// 31 and pads it to 33, and both count as having no key.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

struct NipCase {
    const char* nip;
    bool valid;
};

// The check digit is the weighted sum of the first nine digits modulo 11, with weights 6 5 7 2 3 4
// 5 6 7. For 123456321 the sum is 118 and 118 mod 11 = 8, so 1234563218 passes. For 123456789 the
// sum is 230, which leaves 10, and no single digit can match that. The function takes its text as
// it is: blanks and hyphens are refused here, and removing them is the caller's work.
TEST(CzyPoprawnyNIP, ChecksumLengthAndCharacters) {
    const NipCase cases[] = {
        {"1234563218", true},
        {"5260250995", true},
        {"2000000001", true},
        {"1234563217", false}, // wrong check digit
        {"1234563210", false},
        {"1234567890", false}, // weighted sum leaves 10: no check digit fits
        {"1234567891", false},
        {"1234567899", false},
        {"123456321", false},     // 9 digits
        {"12345632180", false},   // 11 digits
        {"123-456-32-18", false}, // hyphens are not removed
        {"123-45-63-21", false},
        {" 1234563218", false},
        {"1234563218 ", false},
        {"12345a3218", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDodajKlienta::CzyPoprawnyNIP(QString::fromUtf8(c.nip)), c.valid) << c.nip;

    // A remainder of 10 refuses every last digit.
    for (char last = '0'; last <= '9'; ++last)
        EXPECT_FALSE(TDodajKlienta::CzyPoprawnyNIP(QStringLiteral("123456789") + QChar(last)));
    // Digits of other scripts are not the digits 0-9.
    EXPECT_FALSE(TDodajKlienta::CzyPoprawnyNIP(QStringLiteral("١٢٣٤٥٦٣٢١٨")));
}

class DodajKlientaTest : public ::testing::Test {
protected:
    // Runs once, before the first test. The application object comes first because widgets cannot
    // be created without one.
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<Connection>();
        db_->open(tav::test::freshDatabase("t_contractors_dodajklienta"));
        registry_ = std::make_unique<tav::test::RegistryStandIn>();
        registry_->start();
    }
    static void TearDownTestSuite() {
        registry_->stop();
        registry_.reset();
        db_.reset();
    }

    // A failed ASSERT here makes googletest skip the test body, so no test runs against a server
    // that is not there. useFromClient() undoes the addresses an earlier test may have put into
    // the environment.
    void SetUp() override {
        ASSERT_TRUE(registry_->running()) << "the registry stand-in did not start";
        registry_->useFromClient();
        // Tests assert exact row counts, so rows left by an earlier test would break them.
        db_->execute("DELETE FROM tav_kontrahenci");
        tav::settings().PBFApiKey = kKey;
    }

    // A dialog shown the way its openers show it, minus the modal loop.
    std::unique_ptr<TDodajKlienta>
    open(std::function<void(const TDodajKlienta::Saved&)> after = {}) {
        // The callback is moved into the dialog, so whatever it captures by reference must be
        // declared before the dialog in the test and outlive it.
        auto d = std::make_unique<TDodajKlienta>(nullptr, *db_, std::move(after));
        d->show();
        // Delivers the pending show and layout events, so that the test starts with a dialog that
        // is really on screen.
        QApplication::processEvents();
        return d;
    }

    // The condition is pasted into the statement as it stands, so callers pass complete SQL with
    // their own quotes. The default "1" is true for every row and counts the whole table.
    static qint64 count(const QString& where = QStringLiteral("1")) {
        return db_->query("SELECT COUNT(*) FROM tav_kontrahenci WHERE " + where.toStdString())
            .integer(0, 0);
    }

    static std::unique_ptr<Connection> db_;
    static std::unique_ptr<tav::test::RegistryStandIn> registry_;
    // googletest builds a new fixture object for each test, so the recorded messages start empty.
    // Within a test they pile up, and loops that expect exactly one message call clear() first.
    tav::test::RecordedMessages shown;
};
std::unique_ptr<Connection> DodajKlientaTest::db_;
std::unique_ptr<tav::test::RegistryStandIn> DodajKlientaTest::registry_;

TEST_F(DodajKlientaTest, LookupButtonWorksWithoutAKeyAndItsTooltipSaysWhatWillBeAsked) {
    const QString both = "Pobiera dane firmy z Bazy Firm, a gdy ta ich nie zwróci – z wykazu "
                         "podatników VAT (Ministerstwo Finansów).";
    const QString noKey = "Brak klucza API Bazy Firm – dane firmy zostaną pobrane z wykazu "
                          "podatników VAT (Ministerstwo Finansów).";
    // Lengths 0, 31, 32 and 33: only the exact length selects the tooltip that names both sources.
    const std::pair<QString, QString> keys[] = {
        {QString(), noKey}, {kKey.left(31), noKey}, {kKey, both}, {kKey + "0", noKey}};
    for (const auto& [key, tip] : keys) {
        // The key is set before the dialog is opened, and each key gets a dialog of its own, so
        // the tooltip is checked as it stands right after opening.
        tav::settings().PBFApiKey = key;
        auto d = open();
        EXPECT_TRUE(d->form()->Button1->isEnabled()) << key.size();
        EXPECT_EQ(d->form()->Button1->toolTip(), tip) << key.size();
    }

    // No registry address: the tooltip says so, and the button still works.
    tav::settings().PBFApiKey = kKey;
    qputenv("TAV_REGISTRY_URL", "");
    // With the variable empty, the address built into the program can still apply. The tooltip
    // about a missing address can only be expected in a build that has no such default.
    if (QByteArray(tav::build::kDefaultRegistryUrl).isEmpty()) {
        auto d = open();
        EXPECT_TRUE(d->form()->Button1->isEnabled());
        EXPECT_EQ(d->form()->Button1->toolTip(),
                  "Baza Firm: nie ustawiono adresu usługi (TAV_REGISTRY_URL) – dane firmy zostaną "
                  "pobrane z wykazu podatników VAT (Ministerstwo Finansów).");
    }

    // Neither source usable: disabled, and the tooltip says why.
    qputenv("TAV_VATLIST_URL", "http://localhost:1");
    // The registry address is still empty at this point and the VAT register's address is one the
    // dialog does not accept as usable. Without a key as well, no source is left.
    tav::settings().PBFApiKey.clear();
    {
        auto d = open();
        EXPECT_FALSE(d->form()->Button1->isEnabled());
        EXPECT_TRUE(
            d->form()->Button1->toolTip().startsWith("Wyszukiwanie niedostępne: brak klucza"))
            << d->form()->Button1->toolTip().toStdString();
    }
    registry_->useFromClient();

    auto d = open();
    auto* f = d->form();
    QTest::keyClicks(f->EdNIP, "1234563218");
    // Ticking the box marks a private person: the typed number is dropped, the field is locked and
    // there is nothing left to look up. Unticking makes both usable again.
    f->CheckBox1->click();
    EXPECT_TRUE(f->EdNIP->text().isEmpty());
    EXPECT_TRUE(f->EdNIP->isReadOnly());
    EXPECT_FALSE(f->Button1->isEnabled());
    f->CheckBox1->click();
    EXPECT_FALSE(f->EdNIP->isReadOnly());
    EXPECT_TRUE(f->Button1->isEnabled());
}

TEST_F(DodajKlientaTest, NipFieldTakesAtMostTenDigits) {
    auto d = open();
    // Keystrokes pass through the field's validator one at a time. The hyphen, the blank and the
    // letter are dropped, and of the eleven digits typed the last is refused, which leaves
    // 1234567890.
    QTest::keyClicks(d->form()->EdNIP, "12-34 a5678901");
    EXPECT_EQ(d->form()->EdNIP->text(), "1234567890");
}

TEST_F(DodajKlientaTest, SaveInsertsEveryFieldAsTypedAndCloses) {
    std::optional<TDodajKlienta::Saved> saved;
    // The callback stands for the opener that wants to show the new row. It copies the result,
    // because the dialog is already closed when the values are checked.
    auto d = open([&](const TDodajKlienta::Saved& s) { saved = s; });
    auto* f = d->form();
    f->EdNIP->setText("5260250995");
    f->EdNazwa->setText("Piekarnia „Żytnia” s.c.");
    // The apostrophe here and the semicolon in the notes below must reach the table as plain text,
    // not as part of the statement.
    f->EdAdres->setText("ul. O'Connora 3");
    f->EdKod->setText("90-001");
    f->EdMiejscowosc->setText("Łódź");
    f->Edemail->setText("biuro@example.test");
    f->EdOsoba->setText("Zofia Ćwik");
    f->EdTelefon->setText("42 123 45 67");
    f->Edwww->setText("example.test");
    f->EdSkrot->setText("Żytnia");
    f->EdUwagi->setPlainText("pierwsza linia\ndruga; DROP TABLE x;");
    f->Button2->click();

    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    EXPECT_FALSE(d->isVisible());
    // The opener can tell a save from a cancel by this result, so a closed window alone is not
    // enough.
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const auto rs = db_->query("SELECT * FROM tav_kontrahenci");
    ASSERT_EQ(rs.rowCount(), 1u);
    EXPECT_EQ(rs.text(0, "NIP"), "5260250995");
    EXPECT_EQ(rs.text(0, "nazwa"), "Piekarnia „Żytnia” s.c.");
    EXPECT_EQ(rs.text(0, "adres"), "ul. O'Connora 3");
    EXPECT_EQ(rs.text(0, "kod"), "90-001");
    EXPECT_EQ(rs.text(0, "miasto"), "Łódź");
    EXPECT_EQ(rs.text(0, "e-mail"), "biuro@example.test");
    EXPECT_EQ(rs.text(0, "osoba"), "Zofia Ćwik");
    EXPECT_EQ(rs.text(0, "kontakt"), "42 123 45 67");
    EXPECT_EQ(rs.text(0, "www"), "example.test");
    EXPECT_EQ(rs.text(0, "skrot"), "Żytnia");
    EXPECT_EQ(rs.text(0, "uwagi"), "pierwsza linia\ndruga; DROP TABLE x;");

    // Fatal checks, because the lines below dereference both optionals.
    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(saved->insertedId.has_value());
    // The id handed to the callback has to be that of the stored row, or the opener would select
    // the wrong contractor.
    EXPECT_EQ(*saved->insertedId, rs.integer(0, "id"));
    EXPECT_EQ(saved->nip, "5260250995");
    EXPECT_EQ(saved->nazwa, "Piekarnia „Żytnia” s.c.");
}

TEST_F(DodajKlientaTest, PrivatePersonsAreSavedWithAnEmptyNipAndAreNeverDuplicates) {
    // The same name and the same empty NIP three times over: the duplicate check must skip an
    // empty number, or the second pass would be refused with a message and the dialog would stay
    // open.
    for (int i = 0; i < 3; ++i) {
        auto d = open();
        d->form()->CheckBox1->click();
        d->form()->EdNazwa->setText("Jan Kowalski");
        d->form()->Button2->click();
        EXPECT_FALSE(d->isVisible());
    }
    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    EXPECT_EQ(count("NIP = '' AND nazwa = 'Jan Kowalski'"), 3);
    // Untouched fields are empty texts, not NULL.
    EXPECT_EQ(count("adres = '' AND kod = '' AND `e-mail` = '' AND uwagi = ''"), 3);
}

TEST_F(DodajKlientaTest, DuplicateNipShowsTheMessageAndKeepsTheDialogWithItsData) {
    db_->execute("INSERT INTO tav_kontrahenci (NIP, nazwa) VALUES ('1234563218', 'Stara firma')");
    bool called = false;
    auto d = open([&](const TDodajKlienta::Saved&) { called = true; });
    // QLineEdit::setText() bypasses the validator, so the hyphens really are in the field when it
    // is saved. The dialog has to normalize the number itself before comparing it with the stored
    // 1234563218, and the message below shows the cleaned form.
    d->form()->EdNIP->setText("123-456-32-18");
    d->form()->EdNazwa->setText("Nowa firma");
    d->form()->EdUwagi->setPlainText("wpisane uwagi");
    d->form()->Button2->click();

    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Message);
    EXPECT_EQ(shown->lastText(), "NIP: 1234563218 już istnieje w bazie!");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->form()->EdNazwa->text(), "Nowa firma");
    EXPECT_EQ(d->form()->EdUwagi->toPlainText(), "wpisane uwagi");
    // Still one row, and it is the old one: a refused save neither adds a contractor nor
    // overwrites the existing one.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count("nazwa = 'Stara firma'"), 1);
    EXPECT_FALSE(called);

    // Corrected, it saves.
    d->form()->EdNIP->setText("5260250995");
    // The same dialog is used again, so a refused save must leave it fully working and not half
    // closed.
    d->form()->Button2->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count("NIP = '5260250995' AND nazwa = 'Nowa firma'"), 1);
}

TEST_F(DodajKlientaTest, NipFailingTheChecksumIsSavedOnlyAfterYes) {
    auto d = open();
    auto* f = d->form();
    // Ten digits with the wrong check digit: the sum calls for 8 and the last digit is 7. Saving
    // treats this as a question, while the lookup button refuses the same number outright.
    f->EdNIP->setText("1234563217");
    f->EdNazwa->setText("Firma");
    f->Button2->click(); // no answer given: the default, "Nie"
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Pytanie);
    EXPECT_EQ(shown->lastText(),
              "NIP 1234563217 jest niepoprawny (błędna suma kontrolna). Zapisać mimo to?");
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(count(), 0);

    // The answer must be in place before the click, because the question is asked and answered
    // inside it.
    shown->setNextAnswer(tav::Answer::Yes);
    f->Button2->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count("NIP = '1234563217'"), 1);
}

// Tests the validator on a bare line edit, without the database or the dialog. It does not use the
// fixture, so it has to create the application object itself.
TEST(NipField, BlanksAndHyphensGoOtherCharactersAreRefused) {
    tav::test::guiApp();
    QLineEdit e;
    // A limit of 10 would cut "PL 123-456-32-18", which has 16 characters, before the validator
    // could remove the prefix and the separators.
    e.setMaxLength(20); // as the dialog's, room for "PL 123-456-32-18"
    // The line edit is the validator's parent and deletes it; setValidator() alone does not take
    // ownership.
    e.setValidator(new tav::nip::Validator(&e));
    const std::pair<const char*, const char*> cases[] = {
        {"123-456-32-18", "1234563218"}, // pasted as printed on invoices
        {"123 456 32 18", "1234563218"},
        {"12-34 a5678901", "1234567890"}, // typed: the letter and the eleventh digit refused
        {"PL 123-456-32-18", "1234563218"},
    };
    for (const auto& [typed, shownText] : cases) {
        e.clear();
        // Each character is validated separately, so a lone "P" and then "PL" have to be let
        // through although no digit has followed yet.
        QTest::keyClicks(&e, QString::fromUtf8(typed));
        EXPECT_EQ(e.text(), QString::fromUtf8(shownText)) << typed;
    }
    // A paste goes in whole, separators and the country prefix removed, or
    // not at all.
    for (const char* pasted :
         {"123-456-32-18", "PL1234563218", "PL 123-456-32-18", "pl 123 456 32 18"}) {
        e.clear();
        // Unlike setText(), insert() validates the resulting text as a whole, just as a paste
        // does, and leaves the field unchanged when it is refused.
        e.insert(QString::fromUtf8(pasted));
        EXPECT_EQ(e.text(), "1234563218") << pasted;
    }
    e.clear();
    // Another country's prefix refuses the whole paste. Keeping only the digits would leave
    // 123456789, which looks like a Polish number with one digit missing.
    e.insert(QStringLiteral("DE123456789"));
    EXPECT_EQ(e.text(), "");
    // The separator before the last two digits is an en dash, not a hyphen; normalize() removes
    // both.
    EXPECT_EQ(tav::nip::normalize(QStringLiteral(" 123 - 456 32–18 ")), "1234563218");
}

TEST_F(DodajKlientaTest, AFailedFollowUpAfterTheInsertClosesAndNeverInsertsAgain) {
    // The callback runs once the row is already stored, so its exception must not be treated as a
    // failed save.
    auto d = open([](const TDodajKlienta::Saved&) { throw std::runtime_error("lista zamknięta"); });
    d->form()->EdNazwa->setText("Osoba prywatna"); // no NIP: nothing else refuses a second row
    d->form()->Button2->click();
    // Staying open would invite the user to save again and store the contractor twice.
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->lastText(), "Kontrahent został zapisany, ale nie udało się go pokazać na "
                                 "liście: lista zamknięta");
    // click() also works on a button whose window is hidden, so this checks that the dialog itself
    // refuses a second insert, not merely that the button is out of sight.
    d->form()->Button2->click();
    EXPECT_EQ(count(), 1);
}

TEST_F(DodajKlientaTest, CzyJestNipTrimsAndNeverFindsABlankNip) {
    db_->execute("INSERT INTO tav_kontrahenci (NIP, nazwa) VALUES ('', 'Osoba'), "
                 "('1234563218', 'Firma')");
    TDodajKlienta d(nullptr, *db_);
    // A row with an empty NIP is in the table, so a plain comparison would find it. A blank number
    // has to be turned away before the search, or no second private person could be saved.
    EXPECT_FALSE(d.CzyJestNip(""));
    EXPECT_FALSE(d.CzyJestNip("   "));
    EXPECT_TRUE(d.CzyJestNip(" 1234563218 "));
    EXPECT_FALSE(d.CzyJestNip("5260250995"));
    // The quotes stay part of the searched value, so no row matches.
    EXPECT_FALSE(d.CzyJestNip("' OR '1'='1"));
}

TEST_F(DodajKlientaTest, DatabaseFailureKeepsTheDialogOpenWithItsFields) {
    // Never opened, so whatever the dialog asks of it fails. It is declared before the dialog,
    // which keeps a reference to it.
    Connection closed;
    bool called = false;
    auto d = std::make_unique<TDodajKlienta>(nullptr, closed,
                                             [&](const TDodajKlienta::Saved&) { called = true; });
    d->show();
    d->form()->EdNIP->setText("1234563218");
    d->form()->EdNazwa->setText("Firma");
    d->form()->Button2->click();
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(called);
    EXPECT_EQ(d->form()->EdNazwa->text(), "Firma");
}

TEST_F(DodajKlientaTest, RegistryReplyFillsTheSevenFieldsAndLeavesTheOthers) {
    const size_t before = registry_->requests().size();
    auto d = open();
    auto* f = d->form();
    f->EdNIP->setText("1234563218");
    // The web address and the e-mail are typed in to show that a registry reply replaces them even
    // when it brings nothing usable: null and an object both end up as empty text. Fields that the
    // registry does not supply keep what was typed.
    f->Edwww->setText("wpisane");
    f->Edemail->setText("wpisany@example.test");
    f->EdSkrot->setText("Skrót");
    f->EdOsoba->setText("Osoba");
    f->EdUwagi->setPlainText("Uwagi");
    f->Button1->click();

    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    EXPECT_EQ(f->EdNazwa->text(), "Zakład Usługowy „Żółw” Sp. z o.o.");
    EXPECT_EQ(f->EdAdres->text(), "ul. Źródlana 5/7");
    EXPECT_EQ(f->EdKod->text(), "00-950");
    EXPECT_EQ(f->EdMiejscowosc->text(), "Łódź");
    EXPECT_EQ(f->EdTelefon->text(), "221234567");
    EXPECT_EQ(f->Edemail->text(), "") << "JSON null";
    EXPECT_EQ(f->Edwww->text(), "") << "a JSON object";
    EXPECT_EQ(f->EdSkrot->text(), "Skrót");
    EXPECT_EQ(f->EdOsoba->text(), "Osoba");
    EXPECT_EQ(f->EdUwagi->toPlainText(), "Uwagi");
    EXPECT_EQ(f->EdNIP->text(), "1234563218");

    // Label11 names the source of the data and Label12 carries the VAT status, which stays empty
    // because the registry gives none.
    EXPECT_EQ(f->Label11->text(), "Dane z Bazy Firm");
    EXPECT_EQ(f->Label12->text(), "");

    const auto requests = registry_->requests();
    // Fatal, since back() on the next line needs at least one request in the log.
    ASSERT_EQ(requests.size(), before + 1) << "registry data: the VAT register is not asked";
    EXPECT_EQ(requests.back()["path"], "/gus/gus.php?nip=1234563218");
}

// A registry that takes two seconds: the lookup runs off the GUI thread, so
// its timers keep firing behind the busy window, and "Przerwij" ends the
// wait at once with the form as it was and nothing to report.
TEST_F(DodajKlientaTest, SlowRegistryKeepsTheWindowAnsweringAndPrzerwijEndsTheWait) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Przerwij" : "waited for");
        auto d = open();
        auto* f = d->form();
        f->EdNIP->setText("1000000118");
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // At one tick every 10 ms a two-second wait allows about 200. The 50 demanded below leave
        // room for a slow machine, yet cannot be reached if the GUI thread is blocked.
        ticker.start(10);
        bool busyShown = false;
        // Scheduled before the click, because click() returns only when the lookup is over. The
        // timer fires while the busy window is up and plays the user's part.
        QTimer::singleShot(300, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = w->findChild<QPushButton*>("BusyCancel"); b && w->isVisible()) {
                    busyShown = true;
                    if (stop)
                        b->click();
                }
        });
        QElapsedTimer clock;
        clock.start();
        f->Button1->click();
        EXPECT_TRUE(busyShown);
        EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
        if (stop) {
            // The cancel comes at about 300 ms and the reply at 2000 ms, so staying under 1800 ms
            // proves that the wait really was cut short. The empty name shows that neither the
            // late reply nor the VAT register filled the form.
            EXPECT_LT(clock.elapsed(), 1800);
            EXPECT_EQ(f->EdNazwa->text(), "");
            EXPECT_EQ(f->Label11->text(), "");
        } else {
            EXPECT_GE(clock.elapsed(), 2000);
            EXPECT_GE(ticks, 50) << "the GUI thread stood still during the lookup";
            EXPECT_EQ(f->EdNazwa->text(), "Zakład Usługowy „Żółw” Sp. z o.o.");
            EXPECT_EQ(f->Label11->text(), "Dane z Bazy Firm");
        }
    }
}

// What the lookup asked, in order: "registry" or "vat" per request.
std::vector<std::string> askedSince(const tav::test::RegistryStandIn& server, size_t before) {
    // The caller takes the log's size before the lookup and passes it in, so earlier requests are
    // left out. Paths under /gus/ belong to the registry and any other path counts as the VAT
    // register.
    std::vector<std::string> asked;
    const auto all = server.requests();
    for (size_t i = before; i < all.size(); ++i)
        asked.push_back(all[i]["path"].get<std::string>().starts_with("/gus/") ? "registry"
                                                                               : "vat");
    return asked;
}

const std::vector<std::string> kRegistryThenVat = {"registry", "vat"};
const std::vector<std::string> kVatOnly = {"vat"};

TEST_F(DodajKlientaTest, RegistryWithoutDataOrFailingFallsBackToTheVatRegister) {
    struct Case {
        const char* nip;
        const char* why;
        const char* nazwa;
        const char* adres;
        const char* kod;
        const char* miasto;
    } cases[] = {
        {"2000000001", "reply without data", "PIEKARNIA ŻYTNIA S.C. ANNA KOWALSKA, JAN KOWALSKI",
         "AL. JANA PAWŁA II 12 LOK. 4", "00-175", "WARSZAWA"},
        {"3000000007", "HTTP 404", "HURTOWNIA OGRODNICZA ZIELEŃ", "ZIELONA 1", "65-001",
         "ZIELONA GÓRA"},
    };
    for (const Case& c : cases) {
        // Taken anew for every case, so that each lookup is judged by its own requests.
        const size_t before = registry_->requests().size();
        auto d = open();
        auto* f = d->form();
        f->EdNIP->setText(c.nip);
        f->EdTelefon->setText("12 345 67 89");
        f->EdSkrot->setText("Skrót");
        f->Button1->click();

        EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
        // The order matters: the VAT register is asked only after the registry has given nothing,
        // whether by an empty reply or by an error, and the user sees no message about that first
        // failure.
        EXPECT_EQ(askedSince(*registry_, before), kRegistryThenVat) << c.why;
        EXPECT_EQ(f->EdNazwa->text(), QString::fromUtf8(c.nazwa)) << c.why;
        EXPECT_EQ(f->EdAdres->text(), QString::fromUtf8(c.adres)) << c.why;
        EXPECT_EQ(f->EdKod->text(), QString::fromUtf8(c.kod)) << c.why;
        EXPECT_EQ(f->EdMiejscowosc->text(), QString::fromUtf8(c.miasto)) << c.why;
        // The fallback leaves fields it has no data for, unlike a registry reply, which overwrites
        // them with empty text.
        EXPECT_EQ(f->EdTelefon->text(), "12 345 67 89") << "the register knows no telephone";
        EXPECT_EQ(f->EdSkrot->text(), "Skrót");
        EXPECT_EQ(f->Label11->text(), "Dane z wykazu podatników VAT (Ministerstwo Finansów)");
        EXPECT_EQ(
            f->Label12->text(),
            QStringLiteral("Status VAT: Czynny (stan na %1, identyfikator zapytania: z%2-8d0e3f4)")
                .arg(QDate::currentDate().toString("dd.MM.yyyy"), QString(c.nip).right(4)));
    }
}

TEST_F(DodajKlientaTest, WithoutAKeyOnlyTheVatRegisterIsAsked) {
    tav::settings().PBFApiKey.clear();
    const size_t before = registry_->requests().size();
    auto d = open();
    auto* f = d->form();
    // Set with hyphens past the validator. The lookup normalizes the number and writes it back,
    // which the check of EdNIP below confirms.
    f->EdNIP->setText("526-025-09-95");
    f->Button1->click();

    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    EXPECT_EQ(askedSince(*registry_, before), kVatOnly);
    EXPECT_EQ(f->EdNIP->text(), "5260250995");
    EXPECT_EQ(f->EdNazwa->text(), "JAN NOWAK") << "the register's spelling is kept";
    EXPECT_EQ(f->EdAdres->text(), "KOWALE 12");
    EXPECT_EQ(f->EdKod->text(), "83-000");
    EXPECT_EQ(f->EdMiejscowosc->text(), "PRUSZCZ GDAŃSKI");
    EXPECT_TRUE(f->Label12->text().startsWith("Status VAT: Zwolniony (stan na "))
        << f->Label12->text().toStdString();

    // Saved as shown, capitals included.
    f->Button2->click();
    EXPECT_EQ(count("NIP = '5260250995' AND nazwa = 'JAN NOWAK' AND adres = 'KOWALE 12' "
                    "AND kod = '83-000' AND miasto = 'PRUSZCZ GDAŃSKI'"),
              1);
}

TEST_F(DodajKlientaTest, AnEntryWithoutAnAddressLeavesTheTypedOne) {
    tav::settings().PBFApiKey.clear();
    auto d = open();
    auto* f = d->form();
    f->EdNIP->setText("1000000087");
    f->EdAdres->setText("ul. Wpisana 1");
    f->EdKod->setText("00-001");
    f->EdMiejscowosc->setText("Warszawa");
    f->Button1->click();
    // An entry without an address is still a success: the name is replaced, but the street, code
    // and town are kept together, so the form never loses an address the user already knows.
    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    EXPECT_EQ(f->EdNazwa->text(), "BEZ ADRESU");
    EXPECT_EQ(f->EdAdres->text(), "ul. Wpisana 1");
    EXPECT_EQ(f->EdKod->text(), "00-001");
    EXPECT_EQ(f->EdMiejscowosc->text(), "Warszawa");
}

TEST_F(DodajKlientaTest, NipNotInTheRegisterGivesAMessageAndKeepsTheForm) {
    // Without a key only the VAT register has been asked, so the message must not mention the
    // registry; with one, both have been asked and both are named.
    for (const QString& key : {QString(), kKey}) {
        tav::settings().PBFApiKey = key;
        shown->clear();
        auto d = open();
        auto* f = d->form();
        f->EdNIP->setText("1000000012");
        f->EdNazwa->setText("wpisana");
        f->Button1->click();
        ASSERT_EQ(shown->shown().size(), 1u);
        // An unknown number is an ordinary answer and not a failure, hence a plain message and not
        // the error box.
        EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Message);
        EXPECT_EQ(
            shown->lastText(),
            key.isEmpty()
                ? "NIP 1000000012 nie figuruje w wykazie podatników VAT. Wpisz dane firmy ręcznie."
                : "NIP 1000000012 nie figuruje w wykazie podatników VAT, a Baza Firm nie "
                  "zwróciła danych. Wpisz dane firmy ręcznie.");
        EXPECT_EQ(f->EdNazwa->text(), "wpisana");
        EXPECT_EQ(f->Label11->text(), "");
    }
}

// One Polish sentence with an error icon; the libraries' texts only in the details.
TEST_F(DodajKlientaTest, FailureIsOnePolishSentenceWithTheDetailsApart) {
    // The text is compared exactly, while the details only have to contain a fragment. The
    // service's code WL-195 is expected there and is absent from the sentence the user reads.
    struct Case {
        const char* why;
        QString key;
        const char* vatUrl; // nullptr: the stand-in
        const char* nip;
        const char* text;
        const char* inDetails;
    } cases[] = {
        {"registry fails, no VAT register", kKey, "http://localhost:1", "3000000007",
         "Nie udało się pobrać danych firmy z Bazy Firm: serwer zwrócił kod HTTP 404.", ""},
        {"both fail", kKey, nullptr, "1000000029",
         "Nie udało się pobrać danych firmy ani z Bazy Firm, ani z wykazu podatników VAT.",
         "Wykaz podatników VAT: wykaz odrzucił zapytanie – Przekroczono limit zapytań. (WL-195"},
        {"VAT register fails, no key", QString(), nullptr, "1000000029",
         "Nie udało się pobrać danych z wykazu podatników VAT: wykaz odrzucił zapytanie – "
         "Przekroczono limit zapytań.",
         "WL-195"},
    };
    for (const Case& c : cases) {
        tav::settings().PBFApiKey = c.key;
        // Comes before the override below, since otherwise the address from the first case would
        // still be in the environment for the second.
        registry_->useFromClient();
        if (c.vatUrl)
            qputenv("TAV_VATLIST_URL", c.vatUrl);
        shown->clear();
        auto d = open();
        d->form()->EdNIP->setText(c.nip);
        d->form()->EdNazwa->setText("wpisana");
        d->form()->EdKod->setText("00-001");
        d->form()->Button1->click();
        ASSERT_EQ(shown->shown().size(), 1u) << c.why;
        const auto& box = shown->shown()[0];
        EXPECT_EQ(box.kind, tav::RecordingMessageService::Shown::Error) << c.why;
        EXPECT_EQ(box.text, QString::fromUtf8(c.text)) << c.why;
        EXPECT_TRUE(box.details.contains(QString::fromUtf8(c.inDetails)))
            << c.why << ": " << box.details.toStdString();
        // A failed lookup must not touch the form, so the typed values are still there for saving
        // by hand.
        EXPECT_EQ(d->form()->EdNazwa->text(), "wpisana");
        EXPECT_EQ(d->form()->EdKod->text(), "00-001");
        EXPECT_TRUE(d->isVisible());
    }
}

TEST_F(DodajKlientaTest, InvalidNipIsRefusedBeforeAnythingIsSent) {
    // Taken once before the loop: neither the run with a key nor the one without may add a
    // request.
    const size_t before = registry_->requests().size();
    for (const QString& key : {kKey, QString()}) {
        tav::settings().PBFApiKey = key;
        shown->clear();
        auto d = open();
        d->form()->EdNIP->setText("1234563217");
        d->form()->EdNazwa->setText("wpisana");
        d->form()->Button1->click();
        ASSERT_EQ(shown->shown().size(), 1u);
        EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
        EXPECT_EQ(shown->lastText(), "Nieprawidłowy NIP.");
        EXPECT_EQ(d->form()->EdNazwa->text(), "wpisana");
    }
    EXPECT_EQ(registry_->requests().size(), before);
}

TEST_F(DodajKlientaTest, LeavingAnEmptyNameAsksForItAndReturnsThere) {
    auto d = open();
    QApplication::setActiveWindow(d.get());
    // Focus events are delivered only in an active window, so without this wait the leave check
    // would never run and the test would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    auto* f = d->form();

    // Blanks alone count as an empty name.
    f->EdNazwa->setText("   ");
    f->EdNazwa->setFocus(Qt::TabFocusReason);
    // Leaving the field triggers the check. No events are processed before the assertions, so the
    // message and the return of the focus both happen within this call.
    f->EdKod->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->lastText(), "Wpisz nazwę!");
    EXPECT_EQ(QApplication::focusWidget(), f->EdNazwa);

    shown->clear();
    f->EdNazwa->setText("Firma");
    f->EdKod->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(shown->shown().empty());
    EXPECT_EQ(QApplication::focusWidget(), f->EdKod);
}

TEST_F(DodajKlientaTest, CancelClosesWithoutSaving) {
    auto d = open();
    d->form()->EdNazwa->setText("Firma");
    d->form()->Button3->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_EQ(count(), 0);
}

// As desktop users expect: the NIP first, Enter saves, "Anuluj" (clicked or
// Esc) asks nothing, even leaving an empty name.
TEST_F(DodajKlientaTest, StartsInTheNipFieldEnterSavesAndCancelNeverValidates) {
    {
        auto d = open();
        QApplication::setActiveWindow(d.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        auto* f = d->form();
        EXPECT_EQ(QApplication::focusWidget(), f->EdNIP);
        QTest::keyClicks(f->EdNIP, "5260250995");
        f->EdNazwa->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(f->EdNazwa, "Firma z klawiatury");
        // Return is pressed inside a text field, so it saves only if the dialog passes it on to
        // its save button.
        QTest::keyClick(f->EdNazwa, Qt::Key_Return);
        EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_EQ(count("nazwa = 'Firma z klawiatury'"), 1);
    }
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "click");
        auto d = open();
        QApplication::setActiveWindow(d.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        auto* f = d->form();
        f->EdNazwa->setFocus(Qt::TabFocusReason); // empty, and left for "Anuluj"
        // The two ways out differ: Esc rejects the dialog with the focus still in the name field,
        // while a real mouse press, unlike click(), can take the focus away first and so set off
        // the check for an empty name.
        if (byKey)
            QTest::keyClick(f->EdNazwa, Qt::Key_Escape);
        else
            QTest::mouseClick(f->Button3, Qt::LeftButton);
        EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_FALSE(d->isVisible());
    }
    // The one row is from the Enter part above; the two cancelled dialogs added none.
    EXPECT_EQ(count(), 1);
}

} // namespace

// A buyer abroad: country, VAT-EU number or tax id and the buyer flags are
// stored; the Polish registry and VAT register are not offered for it.
TEST_F(DodajKlientaTest, ForeignBuyersGetTheirCountryAndNumber) {
    // The first country is given in lower case on purpose and is expected back as "DE", so the
    // code is put into capitals before it is stored.
    struct Case {
        const char* country;
        const char* vatUe;
        const char* taxId;
        bool jst, gv;
    } cases[] = {{"de", "DE129273398", "", false, true}, {"US", "", "12-3456789", false, false}};
    for (const Case& c : cases) {
        auto d = open();
        auto* f = d->form();
        EXPECT_TRUE(f->Button1->isEnabled());
        f->EdKraj->setText(QString::fromLatin1(c.country));
        // Takes effect as soon as the country changes. The Polish sources know nothing of a
        // foreign buyer, so the lookup and the NIP field are both switched off.
        EXPECT_FALSE(f->Button1->isEnabled()) << c.country;
        EXPECT_FALSE(f->EdNIP->isEnabled());
        f->EdNazwa->setText("Firma " + QString::fromLatin1(c.country));
        f->EdNrVatUE->setText(QString::fromLatin1(c.vatUe));
        f->EdNrID->setText(QString::fromLatin1(c.taxId));
        f->CheckBoxJST->setChecked(c.jst);
        f->CheckBoxGV->setChecked(c.gv);
        f->Button2->click();
        EXPECT_FALSE(d->isVisible()) << shown->lastText().toStdString();
    }
    // Sorted by id, which follows the order of saving, so row 0 is the German firm and row 1 the
    // American one.
    const auto rs = db_->query("SELECT kraj, nr_vat_ue, nr_id, jst, gv, NIP FROM tav_kontrahenci "
                               "ORDER BY id");
    ASSERT_EQ(rs.rowCount(), 2u);
    EXPECT_EQ(rs.text(0, "kraj"), "DE");
    EXPECT_EQ(rs.text(0, "nr_vat_ue"), "DE129273398");
    EXPECT_EQ(rs.integer(0, "gv"), 1);
    EXPECT_EQ(rs.text(1, "kraj"), "US");
    EXPECT_EQ(rs.text(1, "nr_id"), "12-3456789");
    EXPECT_EQ(rs.text(1, "NIP"), "");

    // A country that is not a two-letter code is refused with a message.
    auto d = open();
    // Two characters, but one is a digit: the length alone is not enough for a country code.
    d->form()->EdKraj->setText("D1");
    d->form()->EdNazwa->setText("Zła firma");
    d->form()->Button2->click();
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(shown->lastText().startsWith("Kraj podaje się dwuliterowym kodem"));
}

// A subject removed from the VAT register is reported with its date and does
// not fill the form like an active firm; the typed NIP stays.
TEST_F(DodajKlientaTest, UnregisteredFirmIsNamedAndNotFilledIn) {
    tav::settings().PBFApiKey.clear(); // the VAT register is asked
    auto d = open();
    auto* f = d->form();
    f->EdNIP->setText("1000000093");
    f->Button1->click();
    // The register does answer for this number, yet the name stays empty, so that a removed firm
    // is not saved by mistake as an active one. An exempt firm, by contrast, is filled in with its
    // status shown.
    EXPECT_TRUE(f->EdNazwa->text().isEmpty());
    EXPECT_EQ(f->EdNIP->text(), "1000000093");
    EXPECT_TRUE(shown->lastText().contains("Niezarejestrowany – wykreślony 15.02.2024"))
        << shown->lastText().toStdString();
}
