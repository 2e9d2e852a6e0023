/*
 * Fetches one firm's registry entry over HTTPS and reads single values out of the JSON that comes
 * back. The key is checked before a request is built, then the transport result, the HTTP status
 * and the JSON syntax are checked in turn, and the first failure leaves as an exception. A caller
 * passes the parsed reply to the path reader, which answers a missing value with empty text
 * instead of throwing.
 */
#include "bazafirmapiclient.h"

#include "buildconfig.h"

#include <QUrl>

#include <utility>

const tav::net::ServiceAddress TBazaFirmApiClient::kService{
    "TAV_REGISTRY_URL", tav::build::kDefaultRegistryUrl, "TAV_REGISTRY_CAFILE"};

TBazaFirmApiClient::TBazaFirmApiClient(QString AApiKey) : PBFApiKey(std::move(AApiKey)) {}

namespace {

using tav::contractors::LookupFailure;

// The full text is put together before reason and detail are moved into the exception; after the
// moves both would be unusable.
[[noreturn]] void Blad(const QString& Prefix, tav::net::HttpsFailure Failure,
                       QByteArray Body = {}) {
    QString Text = Prefix + Failure.reason;
    if (!Failure.detail.isEmpty())
        Text += QStringLiteral(" (") + Failure.detail + u')';
    throw LookupFailure(std::move(Failure.reason), std::move(Failure.detail), std::move(Text),
                        std::move(Body));
}

} // namespace

TFirmaZBazy TBazaFirmApiClient::PobierzDane(const QString& NIP) const {
    if (PBFApiKey.trimmed().isEmpty())
        throw LookupFailure(QStringLiteral("Brak klucza PBFApiKey"));
    const QString BladHttp = QStringLiteral("Błąd HTTP/API: ");
    // A header value must not be able to end its line and start another.
    for (const QChar Ch : PBFApiKey)
        if (Ch.unicode() < 0x20 || Ch.unicode() == 0x7f)
            Blad(BladHttp, {QStringLiteral("klucz PBFApiKey zawiera niedozwolone znaki"), {}});
    // The caller passes ten digits, which escaping leaves as they are; anything
    // else must not be able to alter the query.
    tav::net::HttpsRequest Request{
        kService,
        "/gus/gus.php?nip=" + QUrl::toPercentEncoding(NIP),
        {"X-Api-Key: " + PBFApiKey.toUtf8(), "User-Agent: TAV-Client/1.0"}};
    Request.stop = Stop;
    tav::net::HttpsReply Reply;
    if (auto Failure = tav::net::httpsGet(Request, Reply))
        Blad(BladHttp, std::move(*Failure));
    if (Reply.status != 200)
        Blad(BladHttp, {QStringLiteral("serwer zwrócił kod HTTP %1").arg(Reply.status), {}});

    TFirmaZBazy Firma;
    try {
        Firma.JSON = nlohmann::json::parse(Reply.body.cbegin(), Reply.body.cend());
    } catch (const nlohmann::json::parse_error& Error) {
        // The body travels with the exception here, as this is the one failure where a status-200
        // reply exists but cannot be read.
        Blad(QStringLiteral("Błąd parsowania JSON: "),
             {QStringLiteral("błąd składni w bajcie %1").arg(Error.byte),
              QString::fromUtf8(Error.what())},
             Reply.body);
    }
    // Moved only now, because the parser read from this buffer and the failure branch above still
    // needs it.
    Firma.RawJson = std::move(Reply.body);
    return Firma;
}

QString GetJsonStrSafe(const nlohmann::json& Data, std::string_view Path) {
    const nlohmann::json* Node = &Data;
    while (true) {
        const size_t Dot = Path.find('.');
        // For "data.nazwa" the first round looks up "data" and leaves "nazwa"; the second finds no
        // dot, so substr takes the whole rest and the loop ends there. A member whose own name
        // holds a dot cannot be reached.
        const std::string_view Key = Path.substr(0, Dot);
        if (!Node->is_object())
            return {};
        const auto It = Node->find(Key);
        if (It == Node->end())
            return {};
        Node = &*It;
        if (Dot == std::string_view::npos)
            break;
        Path.remove_prefix(Dot + 1);
    }
    if (Node->is_string())
        return QString::fromStdString(Node->get_ref<const std::string&>());
    if (Node->is_number() || Node->is_boolean())
        return QString::fromStdString(Node->dump());
    return {};
}
