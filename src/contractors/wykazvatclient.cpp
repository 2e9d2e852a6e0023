/*
 * Looks up one NIP in the VAT register and turns the JSON answer into a TWynikWykazu. Sprawdz
 * checks the number, sends one request, then tests transport, daily limit, JSON syntax, HTTP
 * status and result object in that order, throwing LookupFailure at the first that fails. An
 * answer without a subject is a normal result and leaves Podmiot empty.
 */
#include "wykazvatclient.h"

#include "buildconfig.h"
#include "nip.h"

#include <nlohmann/json.hpp>

namespace {

// A missing key, a JSON null and a value of another type all come back as an empty string, so
// callers cannot tell them apart.
QString Text(const nlohmann::json& Object, const char* Key) {
    const auto It = Object.find(Key);
    if (It == Object.end() || !It->is_string())
        return {};
    return QString::fromStdString(It->get_ref<const std::string&>());
}

TPodatnikVat Podatnik(const nlohmann::json& S) {
    // Initialised by position, so the order must follow the fields of TPodatnikVat. The bare
    // braces hold the place of RachunkiBankowe, which is filled below from the string entries of
    // the array.
    TPodatnikVat P{Text(S, "name"),
                   Text(S, "nip"),
                   Text(S, "statusVat"),
                   Text(S, "regon"),
                   Text(S, "krs"),
                   Text(S, "workingAddress"),
                   Text(S, "residenceAddress"),
                   {},
                   Text(S, "registrationLegalDate"),
                   Text(S, "removalDate"),
                   Text(S, "removalBasis"),
                   Text(S, "registrationDenialDate"),
                   Text(S, "restorationDate")};
    if (const auto It = S.find("accountNumbers"); It != S.end() && It->is_array())
        for (const auto& Account : *It)
            if (Account.is_string())
                P.RachunkiBankowe << QString::fromStdString(Account.get<std::string>());
    return P;
}

} // namespace

const tav::net::ServiceAddress TWykazVatClient::kService{
    "TAV_VATLIST_URL", tav::build::kDefaultVatListUrl, "TAV_VATLIST_CAFILE"};

bool TPodatnikVat::Niezarejestrowany() const {
    // The dates count only when the register gives no status: an empty status with a removal date
    // is true, while "Zwolniony" with a removal date is false.
    return StatusVat == QLatin1String("Niezarejestrowany") ||
           (StatusVat.isEmpty() && (!DataWykreslenia.isEmpty() || !DataOdmowy.isEmpty()));
}

QString TPodatnikVat::Adres() const {
    return AdresDzialalnosci.isEmpty() ? AdresZamieszkania : AdresDzialalnosci;
}

TWynikWykazu TWykazVatClient::Sprawdz(const QString& NIP) const {
    using tav::contractors::LookupFailure;
    // Tested before the number becomes part of the request path.
    if (!tav::nip::isValid(NIP))
        throw LookupFailure(QStringLiteral("nieprawidłowy NIP"));
    TWynikWykazu Wynik;
    // Read once, so the day sent and the day reported agree even if midnight passes during the
    // request.
    Wynik.Data = QDate::currentDate();
    tav::net::HttpsRequest Request{kService,
                                   "/api/search/nip/" + NIP.toLatin1() +
                                       "?date=" + Wynik.Data.toString(Qt::ISODate).toLatin1(),
                                   {"Accept: application/json", "User-Agent: TAV-Client/1.0"}};
    Request.totalTimeoutSeconds = CzasOczekiwaniaSekundy;
    Request.stop = Stop;
    tav::net::HttpsReply Reply;
    if (auto Failure = tav::net::httpsGet(Request, Reply))
        throw LookupFailure(Failure->reason, Failure->detail);

    // Tested before parsing, so the limit is named whatever the body holds.
    if (Reply.status == 429)
        throw LookupFailure(QStringLiteral("wyczerpano dzienny limit wyszukiwań w wykazie "
                                           "podatników VAT – spróbuj ponownie jutro"),
                            QStringLiteral("kod HTTP 429"));

    nlohmann::json Body;
    try {
        Body = nlohmann::json::parse(Reply.body.cbegin(), Reply.body.cend());
    } catch (const nlohmann::json::parse_error& Error) {
        // A body that is not JSON is blamed on the status when there is an error code, say an HTML
        // page with 502, and on the content only with 200.
        throw LookupFailure(Reply.status == 200
                                ? QStringLiteral("nieczytelna odpowiedź serwera")
                                : QStringLiteral("serwer zwrócił kod HTTP %1").arg(Reply.status),
                            QString::fromUtf8(Error.what()));
    }
    if (Reply.status != 200) {
        // The register's errors: {"code": "WL-…", "message": "…"} in Polish.
        const QString Code = Body.is_object() ? Text(Body, "code") : QString();
        const QString Message = Body.is_object() ? Text(Body, "message") : QString();
        if (Message.isEmpty())
            throw LookupFailure(QStringLiteral("serwer zwrócił kod HTTP %1").arg(Reply.status));
        throw LookupFailure(QStringLiteral("wykaz odrzucił zapytanie – %1").arg(Message),
                            QStringLiteral("%1, kod HTTP %2").arg(Code).arg(Reply.status));
    }
    const auto Result = Body.is_object() ? Body.find("result") : Body.end();
    if (Result == Body.end() || !Result->is_object())
        throw LookupFailure(QStringLiteral("nieczytelna odpowiedź serwera"),
                            QStringLiteral("brak pola result"));
    if (const auto Subject = Result->find("subject");
        Subject != Result->end() && Subject->is_object()) {
        // The check below normalises only the register's NIP, so the argument must already be in
        // normalised form. A subject that carries no NIP is accepted.
        TPodatnikVat P = Podatnik(*Subject);
        // The NIP the user asked about is the one checked; an answer about
        // another would put a stranger's data into the form.
        if (!P.NIP.isEmpty() && tav::nip::normalize(P.NIP) != NIP)
            throw LookupFailure(
                QStringLiteral("wykaz zwrócił dane innego NIP (%1) niż sprawdzany (%2)")
                    .arg(P.NIP, NIP));
        Wynik.Podmiot = std::move(P);
    }
    Wynik.RequestId = Text(*Result, "requestId");
    return Wynik;
}
