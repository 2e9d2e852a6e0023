// "Sprawdź status VAT" on the contractors tab, against the real database and
// the VAT register played by the HTTPS stand-in.
#include "contractorstab.h"
#include "ui_contractorstab.h"

#include "guiapp.h"
#include "registrystandin.h"
#include "testdb.h"

#include <QDate>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tav::RecordingMessageService;
using Kind = tav::RecordingMessageService::Shown::Kind;

class VatCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tav::test::guiApp();
        db_ = std::make_unique<tav::db::Connection>();
        db_->open(tav::test::freshDatabase("t_contractors_vatcheck"));
        // Each contractor leads to a different outcome: found, not in the register, no NIP, wrong
        // check digit, and a refusal by the server.
        db_->execute("INSERT INTO tav_kontrahenci (id, nazwa, NIP) VALUES "
                     "(1, 'Żółw', '1234563218'), (2, 'Nieznana', '1000000012'), "
                     "(3, 'Osoba', ''), (4, 'Zły NIP', '1234563217'), (5, 'Limit', '1000000029')");
        server_ = std::make_unique<tav::test::RegistryStandIn>();
        server_->start();
    }
    static void TearDownTestSuite() {
        server_->stop();
        server_.reset();
        db_.reset();
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test presses the button
        // without a server.
        ASSERT_TRUE(server_->running());
        server_->useFromClient();
        // The window is passed as the parent and owns the tab, so tab is a plain pointer that is
        // not deleted here. Since flags is declared before window, it outlives the tab that was
        // given it.
        tab = new tav::contractors::ContractorsTab(*db_, flags, &window);
        ASSERT_TRUE(tav::test::showActive(window, tab));
        tab->openQueries();
        tab->tabShow();
    }

    // Presses the button on contractor id; the one box it showed.
    RecordingMessageService::Shown check(qint64 id) {
        // Earlier boxes are dropped so that the count of one below belongs to this press alone.
        shown->clear();
        // The button works on the current record of ZQuery3, so the record must be chosen before
        // the click.
        EXPECT_TRUE(tab->ZQuery3.locate("id", id));
        tab->form()->Button9->click();
        EXPECT_EQ(shown->shown().size(), 1u);
        // An empty value is returned when no box appeared, because back() on an empty list is
        // undefined; the caller's comparisons then fail normally.
        return shown->shown().empty() ? RecordingMessageService::Shown{} : shown->shown().back();
    }

    static std::unique_ptr<tav::db::Connection> db_;
    static std::unique_ptr<tav::test::RegistryStandIn> server_;
    tav::test::RecordedMessages shown;
    tav::ui::EditFlags flags;
    QWidget window;
    tav::contractors::ContractorsTab* tab = nullptr;
};
std::unique_ptr<tav::db::Connection> VatCheckTest::db_;
std::unique_ptr<tav::test::RegistryStandIn> VatCheckTest::server_;

TEST_F(VatCheckTest, ShowsTheStatusTheDateAndTheRequestId) {
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const auto found = check(1);
    EXPECT_EQ(found.kind, Kind::Message);
    EXPECT_EQ(found.text,
              "Status VAT: Czynny\n"
              "Nazwa w wykazie: ZAKŁAD USŁUGOWY ŻÓŁW SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ\n"
              "Data sprawdzenia: " +
                  today + "\nIdentyfikator zapytania: z3218-8d0e3f4");
    // The proof stays with the contractor and is shown again after a reopen.
    const auto proof = db_->query(
        "SELECT wykaz_id, DATE_FORMAT(wykaz_data, '%d.%m.%Y') FROM tav_kontrahenci WHERE id = 1");
    EXPECT_EQ(proof.text(0, 0), "z3218-8d0e3f4");
    EXPECT_EQ(proof.text(0, 1), today);
    // Reading the rows again shows that the tool tip comes from the stored proof and not from
    // memory of the last check.
    tab->openQueries();
    ASSERT_TRUE(tab->ZQuery3.locate("id", 1));
    EXPECT_TRUE(tab->form()->Button9->toolTip().endsWith("identyfikator zapytania: z3218-8d0e3f4"))
        << tab->form()->Button9->toolTip().toStdString();

    const auto unknown = check(2);
    // A NIP missing from the register is an answer and not an error, and it carries a request id
    // of its own.
    EXPECT_EQ(unknown.kind, Kind::Message);
    EXPECT_EQ(unknown.text, "NIP 1000000012 nie figuruje w wykazie podatników VAT.\n"
                            "Data sprawdzenia: " +
                                today + "\nIdentyfikator zapytania: z0012-8d0e3f4");
}

TEST_F(VatCheckTest, NothingIsSentWithoutAValidNipAndAFailureIsOneSentence) {
    const size_t before = server_->requests().size();
    const auto none = check(3);
    EXPECT_EQ(none.kind, Kind::Message);
    EXPECT_EQ(none.text, "Kontrahent nie ma NIP-u, więc nie ma go w wykazie podatników VAT.");
    const auto bad = check(4);
    EXPECT_EQ(bad.kind, Kind::Error);
    EXPECT_EQ(bad.text,
              "NIP 1234563217 jest niepoprawny – popraw go przed sprawdzeniem statusu VAT.");
    // Checked after both contractors, so neither the missing NIP nor the wrong one caused a
    // request.
    EXPECT_EQ(server_->requests().size(), before);

    // This NIP has a correct check digit, so the question is sent and the refusal comes from the
    // server. The box shows the sentence, while the server's code goes to the details.
    const auto failed = check(5);
    EXPECT_EQ(failed.kind, Kind::Error);
    EXPECT_EQ(failed.text, "Nie udało się sprawdzić statusu VAT: wykaz odrzucił zapytanie – "
                           "Przekroczono limit zapytań.");
    EXPECT_TRUE(failed.details.contains("WL-195")) << failed.details.toStdString();
}

} // namespace
