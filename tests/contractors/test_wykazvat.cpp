// The VAT register client against the HTTPS stand-in (registry_server.py),
// and the splitting of the register's one-line addresses.

#include "addressline.h"
#include "registrystandin.h"
#include "wykazvatclient.h"

#include <QDate>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using tav::contractors::LookupFailure;

// The failure of a question that must fail; an empty one (and a test
// failure) when it was answered.
LookupFailure FailureOf(const TWykazVatClient& Client, const QString& Nip) {
    // Only LookupFailure is caught; any other exception goes on to the test framework and fails
    // the test.
    try {
        Client.Sprawdz(Nip);
    } catch (const LookupFailure& Failure) {
        return Failure;
    }
    ADD_FAILURE() << "the question about " << Nip.toStdString() << " was answered";
    return LookupFailure(QString());
}

class WykazVatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = std::make_unique<tav::test::RegistryStandIn>();
        Server->start();
    }
    static void TearDownTestSuite() {
        Server->stop();
        Server.reset();
    }
    void SetUp() override {
        ASSERT_TRUE(Server && Server->running()) << "the stand-in did not start";
        Server->useFromClient();
    }
    static size_t Requests() { return Server->requests().size(); }

    static inline std::unique_ptr<tav::test::RegistryStandIn> Server;
};

TEST_F(WykazVatTest, ActiveVatPayerWithTodaysDateInTheQuery) {
    const size_t Before = Requests();
    TWykazVatClient Client;
    TWynikWykazu Wynik = Client.Sprawdz("1234563218");
    ASSERT_TRUE(Wynik.Podmiot.has_value());
    const TPodatnikVat& P = *Wynik.Podmiot;
    EXPECT_EQ(P.Nazwa, "ZAKŁAD USŁUGOWY ŻÓŁW SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ");
    EXPECT_EQ(P.NIP, "1234563218");
    EXPECT_EQ(P.StatusVat, "Czynny");
    EXPECT_EQ(P.Regon, "123456785");
    EXPECT_EQ(P.Krs, "") << "JSON null";
    EXPECT_EQ(P.Adres(), "UL. DŁUGA 5/3, 31-147 KRAKÓW");
    EXPECT_EQ(P.RachunkiBankowe, QStringList{"61109010140000071219812874"});
    EXPECT_EQ(P.DataRejestracji, "2015-03-02");
    EXPECT_EQ(Wynik.RequestId, "z3218-8d0e3f4");
    EXPECT_EQ(Wynik.Data, QDate::currentDate());

    const auto All = Server->requests();
    // This must be an ASSERT, since back() below needs at least one request in the list.
    ASSERT_EQ(All.size(), Before + 1);
    EXPECT_EQ(All.back()["method"], "GET");
    // The path holds both the NIP and the day in ISO form, and the day is the same one that the
    // result reports in Data.
    EXPECT_EQ(All.back()["path"], "/api/search/nip/1234563218?date=" +
                                      QDate::currentDate().toString(Qt::ISODate).toStdString());
}

TEST_F(WykazVatTest, ExemptRemovedAndUnknownSubjects) {
    TWykazVatClient Client;
    TWynikWykazu Wynik = Client.Sprawdz("5260250995");
    ASSERT_TRUE(Wynik.Podmiot.has_value());
    EXPECT_EQ(Wynik.Podmiot->StatusVat, "Zwolniony");
    EXPECT_EQ(Wynik.Podmiot->Adres(), "KOWALE 12, 83-000 PRUSZCZ GDAŃSKI")
        << "a person's entry has only the residence address";

    Wynik = Client.Sprawdz("1000000070");
    // An entry with an empty status still counts as found, unlike the next NIP, for which Podmiot
    // has no value at all.
    ASSERT_TRUE(Wynik.Podmiot.has_value());
    EXPECT_EQ(Wynik.Podmiot->StatusVat, "");

    Wynik = Client.Sprawdz("1000000012");
    EXPECT_FALSE(Wynik.Podmiot.has_value());
    EXPECT_EQ(Wynik.RequestId, "z0012-8d0e3f4") << "the proof of a search that found nothing";
}

// The redirect is followed; its target answers about another NIP, which is
// refused rather than taken for the NIP asked.
TEST_F(WykazVatTest, RedirectWithinTheServerIsFollowed) {
    const size_t Before = Requests();
    TWykazVatClient Client;
    const QString Reason = FailureOf(Client, "1000000064").reason();
    // One request is the question itself and the other is the redirect's target, so the count
    // proves that the redirect was followed before the answer was refused.
    EXPECT_EQ(Requests(), Before + 2);
    EXPECT_TRUE(Reason.contains("innego NIP (1234563218)")) << Reason.toStdString();
}

TEST_F(WykazVatTest, UnregisteredSubjectKeepsItsDates) {
    TWykazVatClient Client;
    TWynikWykazu Wynik = Client.Sprawdz("1000000093");
    ASSERT_TRUE(Wynik.Podmiot.has_value());
    // A subject struck off the register is still returned as an entry, with the date and legal
    // basis of the removal.
    EXPECT_TRUE(Wynik.Podmiot->Niezarejestrowany());
    EXPECT_EQ(Wynik.Podmiot->DataWykreslenia, "2024-02-15");
    EXPECT_EQ(Wynik.Podmiot->PodstawaWykreslenia, "Art. 96 ust. 9");
}

// The cases below fill this by position, so the order of the fields matters.
struct FailureCase {
    const char* Name;
    const char* Nip;
    const char* Reason; // the failure's reason contains it
    const char* Detail; // its details contain it
    int Sent;           // requests the stand-in reads
};

class WykazVatFailureTest : public WykazVatTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WykazVatFailureTest, FailsWithAPolishReason) {
    const FailureCase& C = GetParam();
    const size_t Before = Requests();
    TWykazVatClient Client;
    Client.CzasOczekiwaniaSekundy = 2;
    const LookupFailure Failure = FailureOf(Client, C.Nip);
    EXPECT_TRUE(Failure.reason().contains(QString::fromUtf8(C.Reason)))
        << Failure.reason().toStdString();
    EXPECT_TRUE(Failure.details().contains(QString::fromUtf8(C.Detail)))
        << Failure.details().toStdString();
    EXPECT_EQ(Requests(), Before + C.Sent);
}

// In BadChecksum the first nine digits of 1234563217, weighted 6, 5, 7, 2, 3, 4, 5, 6, 7, add up
// to 118. Divided by 11 that leaves 8, but the last digit is 7. NotTenDigits has only nine digits.
// The last argument turns Name into part of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, WykazVatFailureTest,
    ::testing::Values(FailureCase{"ErrorReply", "1000000029", "Przekroczono limit zapytań",
                                  "WL-195", 1},
                      FailureCase{"TimeOut", "1000000035", "przekroczono czas oczekiwania", "", 1},
                      FailureCase{"Oversized", "1000000041", "przekracza 1024 KiB", "", 1},
                      FailureCase{"RedirectToAnotherHost", "1000000058",
                                  "innego serwera (obcy.localhost)", "obcy.localhost", 1},
                      FailureCase{"DailyLimit", "1000000101", "dzienny limit wyszukiwań", "429", 1},
                      FailureCase{"AnotherNip", "1000000118",
                                  "innego NIP (1234563218) niż sprawdzany (1000000118)", "", 1},
                      FailureCase{"BadChecksum", "1234563217", "nieprawidłowy NIP", "", 0},
                      FailureCase{"NotTenDigits", "123456321", "nieprawidłowy NIP", "", 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(WykazVatTest, AddressMustBeHttps) {
    qputenv("TAV_VATLIST_URL", "http://localhost:1");
    TWykazVatClient Client;
    EXPECT_EQ(FailureOf(Client, "1234563218").reason(),
              "adres usługi musi zaczynać się od https:// (TAV_VATLIST_URL)");
}

// The postal code divides the line, whether or not a comma stands before it, and runs of blanks
// shrink to one. When the code comes first, as in "34-121 ŁĘKAWICA 123", the street becomes
// "ŁĘKAWICA 123" and the town "ŁĘKAWICA" without the number. Without a house number the street
// stays empty, and a line without a code is taken as street alone.
TEST(AddressLine, SplitAtThePostalCode) {
    struct Case {
        const char* Line;
        const char* Street;
        const char* Code;
        const char* Town;
    };
    const Case Cases[] = {
        {"UL. DŁUGA 5/3, 31-147 KRAKÓW", "UL. DŁUGA 5/3", "31-147", "KRAKÓW"},
        {"DŁUGA 5, 31-147 KRAKÓW", "DŁUGA 5", "31-147", "KRAKÓW"},
        {"AL. JANA PAWŁA II 12 LOK. 4, 00-175 WARSZAWA", "AL. JANA PAWŁA II 12 LOK. 4", "00-175",
         "WARSZAWA"},
        {"UL. 3 MAJA 12 M. 4, 65-001 ZIELONA GÓRA", "UL. 3 MAJA 12 M. 4", "65-001", "ZIELONA GÓRA"},
        {"UL. PIŁSUDSKIEGO 1A, 05-100 NOWY DWÓR MAZOWIECKI", "UL. PIŁSUDSKIEGO 1A", "05-100",
         "NOWY DWÓR MAZOWIECKI"},
        {"UL. BRACI GIEROWSKICH 2-4, 43-300 BIELSKO-BIAŁA", "UL. BRACI GIEROWSKICH 2-4", "43-300",
         "BIELSKO-BIAŁA"},
        {"KOWALE 12, 83-000 PRUSZCZ GDAŃSKI", "KOWALE 12", "83-000", "PRUSZCZ GDAŃSKI"},
        {"34-121 ŁĘKAWICA 123", "ŁĘKAWICA 123", "34-121", "ŁĘKAWICA"},
        {"34-121 WOLA RADZISZOWSKA 5A", "WOLA RADZISZOWSKA 5A", "34-121", "WOLA RADZISZOWSKA"},
        {"34-121 ŁĘKAWICA", "", "34-121", "ŁĘKAWICA"},
        {"  UL.  DŁUGA   5/3 ,  31-147   KRAKÓW ", "UL. DŁUGA 5/3", "31-147", "KRAKÓW"},
        {"UL. DŁUGA 5/3 31-147 KRAKÓW", "UL. DŁUGA 5/3", "31-147", "KRAKÓW"},
        {"UL. DŁUGA 5", "UL. DŁUGA 5", "", ""},
        {"", "", "", ""},
    };
    for (const Case& C : Cases) {
        // The table holds UTF-8 bytes, so inputs and expected values are converted the same way
        // before they are compared.
        const auto P = tav::contractors::splitAddressLine(QString::fromUtf8(C.Line));
        EXPECT_EQ(P.street, QString::fromUtf8(C.Street)) << C.Line;
        EXPECT_EQ(P.postCode, QString::fromUtf8(C.Code)) << C.Line;
        EXPECT_EQ(P.town, QString::fromUtf8(C.Town)) << C.Line;
    }
}

} // namespace
