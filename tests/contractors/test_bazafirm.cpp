// The registry client against a real HTTPS server on loopback: a Python
// stand-in with a certificate from a CA made for this run only, so the
// system's trust store never vouches for it.

#include "bazafirmapiclient.h"
#include "registrystandin.h"

#include "buildconfig.h"

#include <QByteArray>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using tav::contractors::LookupFailure;

// The header check compares this value with the x-api-key the server logged.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

const char* const kPaths[] = {"data.nazwa",   "data.adres", "data.kod_pocztowy", "data.miejscowosc",
                              "data.telefon", "data.email", "data.www"};

// The failure of a lookup that must fail; an empty one (and a test failure)
// when it answered.
LookupFailure FailureOf(const TBazaFirmApiClient& Client, const QString& Nip) {
    // The caught failure is returned as a copy, so tests can examine its text and body after the
    // client call is over.
    try {
        Client.PobierzDane(Nip);
    } catch (const LookupFailure& Failure) {
        return Failure;
    }
    // Not a fatal assertion, because those cannot be used in a function that returns a value; the
    // test is marked failed and goes on with an empty failure.
    ADD_FAILURE() << "the lookup of " << Nip.toStdString() << " answered";
    return LookupFailure(QString());
}

// One server serves the whole suite and its log keeps growing, so tests note the number of
// requests first and check what was added, not absolute counts.
class BazaFirmTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Registry = std::make_unique<tav::test::RegistryStandIn>();
        Registry->start();
    }

    static void TearDownTestSuite() {
        // Stopped before the object goes, so the child process ends in an orderly way and its
        // folder is removed after it.
        Registry->stop();
        Registry.reset();
    }

    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so a server that did not start gives this
        // one message instead of a row of lookup errors.
        ASSERT_TRUE(Registry && Registry->running()) << "the registry stand-in did not start";
        // Repeated before each test because some tests change or unset these variables; this
        // brings the right address and CA file back.
        Registry->useFromClient();
        Port = Registry->port();
    }

    static QString CaFile() { return Registry->caFile(); }

    // Changes the address alone; the CA file set in SetUp stays in force.
    static void UseBase(const QString& Base) { qputenv("TAV_REGISTRY_URL", Base.toUtf8()); }

    // Every request the server has read, oldest first.
    static std::vector<nlohmann::json> Requests() { return Registry->requests(); }

    // Static, so that the suite-wide functions can reach it. BazaFirmFailureTest shares the
    // variable but is a suite of its own, so it starts and stops its own server.
    static inline std::unique_ptr<tav::test::RegistryStandIn> Registry;
    static inline int Port = 0;
};

TEST_F(BazaFirmTest, ReplyWithDataGivesItsValuesAsText) {
    TBazaFirmApiClient Client(kKey);
    const TFirmaZBazy Firma = Client.PobierzDane("1234563218");
    EXPECT_TRUE(Firma.RawJson.contains("Żółw")) << "the body is kept as its UTF-8 bytes";

    const nlohmann::json& J = Firma.JSON;
    EXPECT_EQ(GetJsonStrSafe(J, "data.nazwa"), QStringLiteral("Zakład Usługowy „Żółw” Sp. z o.o."));
    EXPECT_EQ(GetJsonStrSafe(J, "data.adres"), QStringLiteral("ul. Źródlana 5/7"));
    EXPECT_EQ(GetJsonStrSafe(J, "data.kod_pocztowy"), QStringLiteral("00-950"));
    EXPECT_EQ(GetJsonStrSafe(J, "data.miejscowosc"), QStringLiteral("Łódź"));
    EXPECT_EQ(GetJsonStrSafe(J, "data.telefon"), QStringLiteral("221234567"));
    // Null and an object have no text form here and give an empty string, unlike the telephone
    // number, which comes back as text.
    EXPECT_EQ(GetJsonStrSafe(J, "data.email"), QString()) << "null";
    EXPECT_EQ(GetJsonStrSafe(J, "data.www"), QString()) << "an object";
}

TEST_F(BazaFirmTest, EmptyObjectIsSuccessWithEmptyValues) {
    TBazaFirmApiClient Client(kKey);
    const TFirmaZBazy Firma = Client.PobierzDane("1000000001");
    // The raw body is kept as it came even though it holds no data, and each path then reads as
    // empty instead of failing.
    EXPECT_EQ(Firma.RawJson, QByteArray("{}"));
    for (const char* Path : kPaths)
        EXPECT_EQ(GetJsonStrSafe(Firma.JSON, Path), QString()) << Path;
}

TEST_F(BazaFirmTest, RequestCarriesTheKeyAndUserAgentAndNothingElseOfOurs) {
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    Client.PobierzDane("1234563218");

    const auto All = Requests();
    // Fatal, since the entry read next must be the one this lookup made.
    ASSERT_EQ(All.size(), Before + 1);
    const nlohmann::json& R = All.back();
    EXPECT_EQ(R["method"], "GET");
    EXPECT_EQ(R["path"], "/gus/gus.php?nip=1234563218");

    // Host and Accept are libcurl's own; anything else would be ours.
    const std::set<std::string> Allowed = {"host", "accept", "x-api-key", "user-agent"};
    // A multiset, so that a header sent twice is noticed; a plain set would hide the repeat.
    std::multiset<std::string> Seen;
    std::string Key, Agent;
    for (const auto& H : R["headers"]) {
        // Header names do not depend on case, so they are lowered before being compared.
        QString Name = QString::fromStdString(H[0].get<std::string>()).toLower();
        Seen.insert(Name.toStdString());
        if (Name == "x-api-key")
            Key = H[1];
        if (Name == "user-agent")
            Agent = H[1];
    }
    // This loop only limits what may appear. That the key and the agent were really sent follows
    // from the two comparisons after it.
    for (const auto& Name : Seen) {
        EXPECT_TRUE(Allowed.contains(Name)) << "unexpected header " << Name;
        EXPECT_EQ(Seen.count(Name), 1u) << Name;
    }
    EXPECT_EQ(Key, kKey.toStdString());
    EXPECT_EQ(Agent, "TAV-Client/1.0");
}

TEST_F(BazaFirmTest, RedirectIsFollowedToTheReply) {
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    const TFirmaZBazy Firma = Client.PobierzDane("1000000005");
    EXPECT_EQ(GetJsonStrSafe(Firma.JSON, "data.miejscowosc"), QStringLiteral("Łódź"));
    const auto All = Requests();
    // Two requests, the one asked for and the one the redirect led to. The path of the last holds
    // another number than the lookup was given, which proves that the redirect was followed.
    ASSERT_EQ(All.size(), Before + 2);
    EXPECT_EQ(All.back()["path"], "/gus/gus.php?nip=1234563218");
}

// Name becomes part of the test's name, so it must be unique and made of letters and digits. An
// empty ErrorPart matches any text, as every string contains the empty one.
struct FailureCase {
    const char* Name;
    const char* Nip;
    const char* ErrorStart; // the failure's text begins with it
    const char* ErrorPart;  // and contains it
    const char* RawJson;    // the unreadable body it carries, empty when none
};

// Adds the parameter to the same fixture, so the environment is set anew before each case as well.
class BazaFirmFailureTest : public BazaFirmTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BazaFirmFailureTest, FailsWithReasonAndTheUnreadableBody) {
    const FailureCase& C = GetParam();
    TBazaFirmApiClient Client(kKey);
    const LookupFailure Failure = FailureOf(Client, C.Nip);
    const QString Error = Failure.text();
    EXPECT_TRUE(Error.startsWith(QString::fromUtf8(C.ErrorStart))) << Error.toStdString();
    EXPECT_TRUE(Error.contains(QString::fromUtf8(C.ErrorPart))) << Error.toStdString();
    // what() has to carry the same text as UTF-8, for callers that catch it as a plain
    // std::exception.
    EXPECT_EQ(QString::fromUtf8(Failure.what()), Error);
    EXPECT_FALSE(Failure.reason().isEmpty());
    // Only the reply that could not be parsed carries its body; the HTTP failures in the list
    // below expect none.
    EXPECT_EQ(Failure.body(), QByteArray(C.RawJson));
}

// The number chooses the server's reply, and the two beginnings separate a reply that was not JSON
// from a transfer that failed. Both oversized cases must end in the same wording.
INSTANTIATE_TEST_SUITE_P(
    Replies, BazaFirmFailureTest,
    ::testing::Values(
        FailureCase{"PlainText", "1000000002", "Błąd parsowania JSON: ", "", "To nie jest JSON"},
        FailureCase{"NotFound", "1000000003", "Błąd HTTP/API: ", "404", ""},
        FailureCase{"ServerError", "1000000004", "Błąd HTTP/API: ", "500", ""},
        FailureCase{"RedirectLoop", "1000000006", "Błąd HTTP/API: ", "przekierowań", ""},
        FailureCase{"RedirectToPlainHttp", "1000000007", "Błąd HTTP/API: ", "https://", ""},
        FailureCase{"OversizedDeclared", "1000000008", "Błąd HTTP/API: ", "przekracza", ""},
        FailureCase{"OversizedStreamed", "1000000009", "Błąd HTTP/API: ", "przekracza", ""}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(BazaFirmTest, RedirectToPlainHttpNeverSendsTheKeyThere) {
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    // The returned failure is not needed; FailureOf itself fails the test if the lookup answers.
    FailureOf(Client, "1000000007");
    // Only the first, encrypted request reached the server.
    EXPECT_EQ(Requests().size(), Before + 1);
}

TEST_F(BazaFirmTest, RedirectToAnotherHostIsRefusedAndTheKeyStaysHome) {
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    const QString Error = FailureOf(Client, "1000000010").text();
    EXPECT_TRUE(Error.startsWith("Błąd HTTP/API: ")) << Error.toStdString();
    EXPECT_TRUE(Error.contains("obcy.localhost")) << Error.toStdString();
    const auto All = Requests();
    // At least one rather than exactly one, so that the loop below can first show any request that
    // carried the key elsewhere; the exact count is checked last.
    ASSERT_GE(All.size(), Before + 1);
    // Index Before is the client's own first request, which rightly carries the key. With 4
    // requests logged earlier, the loop starts at index 5.
    for (size_t I = Before + 1; I < All.size(); ++I)
        for (const auto& H : All[I]["headers"])
            EXPECT_NE(QString::fromStdString(H[0].get<std::string>()).toLower(), "x-api-key")
                << "the key went to " << All[I].dump();
    EXPECT_EQ(All.size(), Before + 1) << "nothing is asked of the other host";
}

TEST_F(BazaFirmTest, EmptyOrBlankKeySendsNothing) {
    const size_t Before = Requests().size();
    // A key of spaces counts as no key, just like an empty one.
    for (const QString& Key : {QString(), QStringLiteral("   ")}) {
        TBazaFirmApiClient Client(Key);
        EXPECT_EQ(FailureOf(Client, "1234563218").text(), QStringLiteral("Brak klucza PBFApiKey"));
    }
    // Both attempts must stop before the network, so the log has not grown.
    EXPECT_EQ(Requests().size(), Before);
}

TEST_F(BazaFirmTest, CertificateOfAnUnknownAuthorityIsRefused) {
    // Without this variable nothing makes the client accept the run's own CA. SetUp sets it again
    // for the next test.
    qunsetenv("TAV_REGISTRY_CAFILE");
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    const LookupFailure Failure = FailureOf(Client, "1234563218");
    EXPECT_TRUE(Failure.text().startsWith("Błąd HTTP/API: ")) << Failure.text().toStdString();
    EXPECT_TRUE(Failure.text().contains("certyfikatu")) << Failure.text().toStdString();
    EXPECT_TRUE(Failure.body().isEmpty());
    // The refusal falls in the TLS handshake, before any request is sent, so neither the key nor
    // the number left the client.
    EXPECT_EQ(Requests().size(), Before);
}

TEST_F(BazaFirmTest, CertificateForAnotherHostNameIsRefused) {
    // Same server, same port and same CA; only the name differs, so the host name check alone can
    // cause the failure.
    UseBase(QStringLiteral("https://127.0.0.1:%1").arg(Port));
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    const QString Error = FailureOf(Client, "1234563218").text();
    EXPECT_TRUE(Error.startsWith("Błąd HTTP/API: ")) << Error.toStdString();
    EXPECT_EQ(Requests().size(), Before);
}

TEST_F(BazaFirmTest, UnreadableExtraCaFileIsAFailure) {
    // No file of this name is ever made in the folder. The message must name the variable, so the
    // user knows which setting to correct.
    qputenv("TAV_REGISTRY_CAFILE", Registry->filePath("brak.pem").toUtf8());
    TBazaFirmApiClient Client(kKey);
    const QString Error = FailureOf(Client, "1234563218").text();
    EXPECT_TRUE(Error.contains("TAV_REGISTRY_CAFILE")) << Error.toStdString();
}

TEST_F(BazaFirmTest, MissingOrPlainHttpBaseAddressIsAFailure) {
    // Built before the address changes, and still expected to see the change: the address is read
    // at lookup time, not in the constructor.
    TBazaFirmApiClient Client(kKey);

    UseBase(QStringLiteral("http://localhost:%1").arg(Port));
    const QString Error = FailureOf(Client, "1234563218").text();
    EXPECT_TRUE(Error.startsWith("Błąd HTTP/API: adres usługi musi zaczynać się od https://"))
        << Error.toStdString();

    // Checked only in builds with an empty default address, where unsetting the variable leaves no
    // address at all.
    if (QByteArray(tav::build::kDefaultRegistryUrl).isEmpty()) {
        qunsetenv("TAV_REGISTRY_URL");
        EXPECT_EQ(FailureOf(Client, "1234563218").text(),
                  QStringLiteral("Błąd HTTP/API: nie ustawiono adresu usługi (TAV_REGISTRY_URL)"));
    }
}

TEST_F(BazaFirmTest, TrailingSlashOfTheBaseAddressIsIgnored) {
    // The request path starts with a slash of its own, so a slash kept from the address would give
    // "//gus/gus.php" in the log.
    UseBase(QStringLiteral("https://localhost:%1/").arg(Port));
    const size_t Before = Requests().size();
    TBazaFirmApiClient Client(kKey);
    Client.PobierzDane("1000000001");
    const auto All = Requests();
    ASSERT_EQ(All.size(), Before + 1);
    EXPECT_EQ(All.back()["path"], "/gus/gus.php?nip=1000000001");
}

// An empty Expected stands both for a value that is missing and for one that has no text form.
struct JsonCase {
    const char* Path;
    const char* Expected;
};

TEST(GetJsonStrSafe, ValuesByDottedPath) {
    const auto Data = nlohmann::json::parse(R"({
    "data": {"nazwa": "Łąka", "liczba": 42, "ujemna": -7, "ulamek": 1.5, "tak": true,
             "nic": null, "obiekt": {"a": "b"}, "tablica": [1, 2], "pusty": "",
             "glebiej": {"x": {"y": "z"}}},
    "tekst": "t"
  })");
    // Strings, numbers and booleans become text; null, objects, arrays and missing names give an
    // empty string. "data.glebiej.x.y" steps through three objects to "z", while "tekst.dalej"
    // tries to step into a string and ends empty without an error.
    const JsonCase Cases[] = {
        {"data.nazwa", "Łąka"},
        {"data.liczba", "42"},
        {"data.ujemna", "-7"},
        {"data.ulamek", "1.5"},
        {"data.tak", "true"},
        {"data.nic", ""},
        {"data.obiekt", ""},
        {"data.tablica", ""},
        {"data.pusty", ""},
        {"data.glebiej.x.y", "z"},
        {"data.brak", ""},
        {"brak.nazwa", ""},
        {"tekst", "t"},
        {"tekst.dalej", ""},
        {"data.nazwa.dalej", ""},
        {"data", ""},
        {"", ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(GetJsonStrSafe(Data, C.Path), QString::fromUtf8(C.Expected)) << C.Path;

    // The root itself may be an array or null, and even then the lookup gives an empty string
    // instead of throwing.
    EXPECT_EQ(GetJsonStrSafe(nlohmann::json::array({1}), "data"), QString());
    EXPECT_EQ(GetJsonStrSafe(nlohmann::json(), "data.nazwa"), QString());
}

} // namespace
