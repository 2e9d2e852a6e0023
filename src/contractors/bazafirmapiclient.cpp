#include "bazafirmapiclient.h"

#include "buildconfig.h"

#include <QUrl>

#include <utility>

const tav::net::ServiceAddress TBazaFirmApiClient::kService{
    "TAV_REGISTRY_URL", tav::build::kDefaultRegistryUrl, "TAV_REGISTRY_CAFILE"};

TBazaFirmApiClient::TBazaFirmApiClient(QString AApiKey) : PBFApiKey(std::move(AApiKey)) {}

void TBazaFirmApiClient::Blad(const QString& Prefix, tav::net::HttpsFailure Failure) {
  OstatniBlad = Prefix + Failure.reason;
  if (!Failure.detail.isEmpty())
    OstatniBlad += QStringLiteral(" (") + Failure.detail + u')';
  Powod = std::move(Failure.reason);
  Szczegoly = std::move(Failure.detail);
}

bool TBazaFirmApiClient::PobierzDane(const QString& NIP, TFirmaZBazy& Firma) {
  Firma.RawJson.clear();
  Firma.JSON.reset();
  OstatniBlad.clear();
  Powod.clear();
  Szczegoly.clear();

  if (PBFApiKey.trimmed().isEmpty()) {
    OstatniBlad = Powod = QStringLiteral("Brak klucza PBFApiKey");
    return false;
  }
  const QString BladHttp = QStringLiteral("Błąd HTTP/API: ");
  // A header value must not be able to end its line and start another.
  for (const QChar Ch : PBFApiKey)
    if (Ch.unicode() < 0x20 || Ch.unicode() == 0x7f) {
      Blad(BladHttp, {QStringLiteral("klucz PBFApiKey zawiera niedozwolone znaki"), {}});
      return false;
    }
  // The caller passes ten digits, which escaping leaves as they are; anything
  // else must not be able to alter the query.
  tav::net::HttpsRequest Request{kService,
                                 "/gus/gus.php?nip=" + QUrl::toPercentEncoding(NIP),
                                 {"X-Api-Key: " + PBFApiKey.toUtf8(), "User-Agent: TAV-Client/1.0"}};
  Request.stop = Stop;
  tav::net::HttpsReply Reply;
  if (auto Failure = tav::net::httpsGet(Request, Reply)) {
    Blad(BladHttp, std::move(*Failure));
    return false;
  }
  if (Reply.status != 200) {
    Blad(BladHttp, {QStringLiteral("serwer zwrócił kod HTTP %1").arg(Reply.status), {}});
    return false;
  }
  Firma.RawJson = Reply.body;

  try {
    Firma.JSON = nlohmann::json::parse(Reply.body.cbegin(), Reply.body.cend());
  } catch (const nlohmann::json::parse_error& Error) {
    Blad(QStringLiteral("Błąd parsowania JSON: "),
         {QStringLiteral("błąd składni w bajcie %1").arg(Error.byte), QString::fromUtf8(Error.what())});
    return false;
  }
  return true;
}

QString GetJsonStrSafe(const nlohmann::json& Data, std::string_view Path) {
  const nlohmann::json* Node = &Data;
  while (true) {
    const size_t Dot = Path.find('.');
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
