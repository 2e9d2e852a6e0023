// The new contractor dialog against the real database and the registry
// stand-in: the window is shown offscreen and driven by its buttons.
#include "tdodajklienta.h"
#include "ui_tdodajklienta.h"

#include "global.h"
#include "guiapp.h"
#include "registrystandin.h"
#include "testdb.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using tav::TDodajKlienta;
using tav::db::Connection;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

struct NipCase {
    const char* nip;
    bool valid;
};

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

    void SetUp() override {
        ASSERT_TRUE(registry_->running()) << "the registry stand-in did not start";
        registry_->useFromClient();
        db_->execute("DELETE FROM tav_kontrahenci");
        tav::PBFApiKey = kKey;
    }

    // A dialog shown the way its openers show it, minus the modal loop.
    std::unique_ptr<TDodajKlienta>
    open(std::function<void(const TDodajKlienta::Saved&)> after = {}) {
        auto d = std::make_unique<TDodajKlienta>(nullptr, *db_, std::move(after));
        d->show();
        QApplication::processEvents();
        return d;
    }

    static qint64 count(const QString& where = QStringLiteral("1")) {
        return db_->query("SELECT COUNT(*) FROM tav_kontrahenci WHERE " + where.toStdString())
            .integer(0, 0);
    }

    static std::unique_ptr<Connection> db_;
    static std::unique_ptr<tav::test::RegistryStandIn> registry_;
    tav::test::RecordedMessages shown;
};
std::unique_ptr<Connection> DodajKlientaTest::db_;
std::unique_ptr<tav::test::RegistryStandIn> DodajKlientaTest::registry_;

TEST_F(DodajKlientaTest, LookupButtonNeedsA32CharacterKeyUntilThePrivatePersonBoxIsUsed) {
    const std::pair<QString, bool> keys[] = {
        {QString(), false},
        {kKey.left(31), false},
        {kKey, true},
        {kKey + "0", false},
    };
    for (const auto& [key, enabled] : keys) {
        tav::PBFApiKey = key;
        auto d = open();
        EXPECT_EQ(d->form()->Button1->isEnabled(), enabled) << key.size();
    }

    tav::PBFApiKey = kKey.left(31);
    auto d = open();
    auto* f = d->form();
    QTest::keyClicks(f->EdNIP, "1234563218");
    f->CheckBox1->click();
    EXPECT_TRUE(f->EdNIP->text().isEmpty());
    EXPECT_TRUE(f->EdNIP->isReadOnly());
    EXPECT_FALSE(f->Button1->isEnabled());
    f->CheckBox1->click();
    EXPECT_FALSE(f->EdNIP->isReadOnly());
    EXPECT_TRUE(f->Button1->isEnabled()) << "unticking enables it whatever the key";
}

TEST_F(DodajKlientaTest, NipFieldTakesAtMostTenDigits) {
    auto d = open();
    QTest::keyClicks(d->form()->EdNIP, "12-34 a5678901");
    EXPECT_EQ(d->form()->EdNIP->text(), "1234567890");
}

TEST_F(DodajKlientaTest, SaveInsertsEveryFieldAsTypedAndCloses) {
    std::optional<TDodajKlienta::Saved> saved;
    auto d = open([&](const TDodajKlienta::Saved& s) { saved = s; });
    auto* f = d->form();
    f->EdNIP->setText("5260250995");
    f->EdNazwa->setText("Piekarnia „Żytnia” s.c.");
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

    ASSERT_TRUE(saved.has_value());
    ASSERT_TRUE(saved->insertedId.has_value());
    EXPECT_EQ(*saved->insertedId, rs.integer(0, "id"));
    EXPECT_EQ(saved->nip, "5260250995");
    EXPECT_EQ(saved->nazwa, "Piekarnia „Żytnia” s.c.");
}

TEST_F(DodajKlientaTest, PrivatePersonsAreSavedWithAnEmptyNipAndAreNeverDuplicates) {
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

TEST_F(DodajKlientaTest, DuplicateNipShowsTheMessageAndClosesWithoutInserting) {
    db_->execute("INSERT INTO tav_kontrahenci (NIP, nazwa) VALUES ('1234563218', 'Stara firma')");
    std::optional<TDodajKlienta::Saved> saved;
    auto d = open([&](const TDodajKlienta::Saved& s) { saved = s; });
    d->form()->EdNIP->setText("1234563218");
    d->form()->EdNazwa->setText("Nowa firma");
    d->form()->Button2->click();

    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Message);
    EXPECT_EQ(shown->lastText(), "NIP: 1234563218 już istnieje w bazie!");
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(count("nazwa = 'Stara firma'"), 1);
    ASSERT_TRUE(saved.has_value());
    EXPECT_FALSE(saved->insertedId.has_value());
    EXPECT_EQ(saved->nip, "1234563218");
    EXPECT_EQ(saved->nazwa, "Nowa firma");
}

TEST_F(DodajKlientaTest, AFailedFollowUpAfterTheInsertClosesAndNeverInsertsAgain) {
    auto d = open([](const TDodajKlienta::Saved&) { throw std::runtime_error("lista zamknięta"); });
    d->form()->EdNazwa->setText("Osoba prywatna"); // no NIP: nothing else refuses a second row
    d->form()->Button2->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(count(), 1);
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->lastText(), "Kontrahent został zapisany, ale nie udało się go pokazać na "
                                 "liście: lista zamknięta");
    d->form()->Button2->click();
    EXPECT_EQ(count(), 1);
}

TEST_F(DodajKlientaTest, CzyJestNipTrimsAndNeverFindsABlankNip) {
    db_->execute("INSERT INTO tav_kontrahenci (NIP, nazwa) VALUES ('', 'Osoba'), "
                 "('1234563218', 'Firma')");
    TDodajKlienta d(nullptr, *db_);
    EXPECT_FALSE(d.CzyJestNip(""));
    EXPECT_FALSE(d.CzyJestNip("   "));
    EXPECT_TRUE(d.CzyJestNip(" 1234563218 "));
    EXPECT_FALSE(d.CzyJestNip("5260250995"));
    EXPECT_FALSE(d.CzyJestNip("' OR '1'='1"));
}

TEST_F(DodajKlientaTest, DatabaseFailureKeepsTheDialogOpenWithItsFields) {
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

    const auto requests = registry_->requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["path"], "/gus/gus.php?nip=1234563218");
}

TEST_F(DodajKlientaTest, ReplyWithoutDataEmptiesTheSevenFields) {
    auto d = open();
    auto* f = d->form();
    f->EdNIP->setText("2000000001");
    QLineEdit* seven[] = {f->EdNazwa,   f->EdAdres, f->EdKod, f->EdMiejscowosc,
                          f->EdTelefon, f->Edemail, f->Edwww};
    for (QLineEdit* e : seven)
        e->setText("stare");
    f->EdSkrot->setText("Skrót");
    f->Button1->click();

    EXPECT_TRUE(shown->shown().empty()) << shown->lastText().toStdString();
    for (QLineEdit* e : seven)
        EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
    EXPECT_EQ(f->EdSkrot->text(), "Skrót");
}

TEST_F(DodajKlientaTest, InvalidNipIsRefusedBeforeAnythingIsSent) {
    const size_t before = registry_->requests().size();
    auto d = open();
    d->form()->EdNIP->setText("1234563217");
    d->form()->EdNazwa->setText("wpisana");
    d->form()->Button1->click();
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].kind, tav::RecordingMessageService::Shown::Error);
    EXPECT_EQ(shown->lastText(), "Nieprawidłowy NIP.");
    EXPECT_EQ(d->form()->EdNazwa->text(), "wpisana");
    EXPECT_EQ(registry_->requests().size(), before);
}

TEST_F(DodajKlientaTest, RegistryFailureIsShownAndTheFieldsKeepTheirContents) {
    auto d = open();
    d->form()->EdNIP->setText("3000000007");
    d->form()->EdNazwa->setText("wpisana");
    d->form()->EdKod->setText("00-001");
    d->form()->Button1->click();
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_TRUE(shown->lastText().startsWith("Błąd: Błąd HTTP/API: "))
        << shown->lastText().toStdString();
    EXPECT_TRUE(shown->lastText().contains("404")) << shown->lastText().toStdString();
    EXPECT_EQ(d->form()->EdNazwa->text(), "wpisana");
    EXPECT_EQ(d->form()->EdKod->text(), "00-001");
    EXPECT_TRUE(d->isVisible());
}

TEST_F(DodajKlientaTest, LeavingAnEmptyNameAsksForItAndReturnsThere) {
    auto d = open();
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
    auto* f = d->form();

    f->EdNazwa->setText("   ");
    f->EdNazwa->setFocus(Qt::TabFocusReason);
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

} // namespace
