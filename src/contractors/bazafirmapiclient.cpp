#include "bazafirmapiclient.h"

#include "buildconfig.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace {

const QString kBladHttp = QStringLiteral("Błąd HTTP/API: ");

struct CurlEasyDeleter {
  void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
struct CurlStrDeleter {
  void operator()(char* Text) const { curl_free(Text); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlStr = std::unique_ptr<char, CurlStrDeleter>;

bool CurlGlobalInit() {
  // Once per process; libcurl's global state outlives every client.
  static const CURLcode Result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return Result == CURLE_OK;
}

// Collects the body and refuses to grow past the cap: returning a short count
// makes libcurl abort the transfer with CURLE_WRITE_ERROR.
struct BodySink {
  QByteArray Body;
  bool TooLarge = false;

  static size_t Write(char* Data, size_t Size, size_t Count, void* User) {
    auto* Sink = static_cast<BodySink*>(User);
    const size_t Bytes = Size * Count;
    if (static_cast<size_t>(Sink->Body.size()) + Bytes >
        static_cast<size_t>(TBazaFirmApiClient::kMaxReplyBytes)) {
      Sink->TooLarge = true;
      return 0;
    }
    Sink->Body.append(Data, static_cast<qsizetype>(Bytes));
    return Bytes;
  }
};

// The base address with any trailing slashes removed; empty when unset.
QString RegistryBaseUrl() {
  QString Base = qEnvironmentVariable("TAV_REGISTRY_URL").trimmed();
  if (Base.isEmpty())
    Base = QString::fromUtf8(tav::build::kDefaultRegistryUrl).trimmed();
  while (Base.endsWith(u'/'))
    Base.chop(1);
  return Base;
}

bool IsHttpsBase(const QString& Base) {
  const QUrl Url(Base, QUrl::StrictMode);
  return Url.isValid() && Url.scheme() == u"https" && !Url.host().isEmpty() &&
         !Url.hasQuery() && !Url.hasFragment();
}

// A header value must not be able to end its line and start another.
bool HasControlChars(const QString& Text) {
  for (const QChar Ch : Text)
    if (Ch.unicode() < 0x20 || Ch.unicode() == 0x7f)
      return true;
  return false;
}

QString CurlReason(CURLcode Code, bool TooLarge) {
  if (TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
    return QStringLiteral("odpowiedź serwera przekracza %1 KiB")
        .arg(TBazaFirmApiClient::kMaxReplyBytes / 1024);
  switch (Code) {
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_RESOLVE_PROXY:
    return QStringLiteral("nie można odnaleźć serwera");
  case CURLE_COULDNT_CONNECT:
    return QStringLiteral("nie można połączyć się z serwerem");
  case CURLE_OPERATION_TIMEDOUT:
    return QStringLiteral("przekroczono czas oczekiwania na odpowiedź");
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_SSL_CACERT_BADFILE:
    return QStringLiteral("nie można zweryfikować certyfikatu serwera");
  case CURLE_SSL_CONNECT_ERROR:
    return QStringLiteral("nie można nawiązać bezpiecznego połączenia");
  case CURLE_TOO_MANY_REDIRECTS:
    return QStringLiteral("zbyt wiele przekierowań");
  case CURLE_UNSUPPORTED_PROTOCOL:
    return QStringLiteral("niedozwolony adres przekierowania (dozwolone tylko https://)");
  case CURLE_GOT_NOTHING:
  case CURLE_PARTIAL_FILE:
  case CURLE_RECV_ERROR:
  case CURLE_SEND_ERROR:
    return QStringLiteral("połączenie zostało przerwane");
  default:
    return QStringLiteral("żądanie nie powiodło się");
  }
}

// Builds the CA bundle that trusts the system's certificates plus those of
// TAV_REGISTRY_CAFILE. With OpenSSL, setting a CA file replaces the system
// bundle rather than adding to it, so both go into one in-memory bundle.
std::optional<QString> ExtraCaBundle(const QString& ExtraFile, QByteArray& Bundle) {
  QFile Extra(ExtraFile);
  if (!Extra.open(QIODevice::ReadOnly))
    return QStringLiteral("nie można odczytać pliku certyfikatów %1 (TAV_REGISTRY_CAFILE)")
        .arg(ExtraFile);
  const curl_version_info_data* Info = curl_version_info(CURLVERSION_NOW);
  if (Info && Info->cainfo) {
    QFile System(QString::fromLocal8Bit(Info->cainfo));
    if (System.open(QIODevice::ReadOnly))
      Bundle = System.readAll();
  }
  Bundle.append('\n');
  Bundle.append(Extra.readAll());
  return std::nullopt;
}

template <typename T>
void SetOpt(CURL* Handle, CURLoption Option, T Value) {
  curl_easy_setopt(Handle, Option, Value);
}

} // namespace

TBazaFirmApiClient::TBazaFirmApiClient(QString AApiKey) : PBFApiKey(std::move(AApiKey)) {}

bool TBazaFirmApiClient::PobierzDane(const QString& NIP, TFirmaZBazy& Firma) {
  Firma.RawJson.clear();
  Firma.JSON.reset();
  OstatniBlad.clear();

  if (PBFApiKey.trimmed().isEmpty()) {
    OstatniBlad = QStringLiteral("Brak klucza PBFApiKey");
    return false;
  }

  QByteArray Body;
  if (const auto Failure = Pobierz(NIP, Body)) {
    OstatniBlad = kBladHttp + *Failure;
    return false;
  }
  Firma.RawJson = Body;

  try {
    Firma.JSON = nlohmann::json::parse(Body.cbegin(), Body.cend());
  } catch (const nlohmann::json::parse_error& Error) {
    OstatniBlad = QStringLiteral("Błąd parsowania JSON: błąd składni w bajcie %1 (%2)")
                      .arg(Error.byte)
                      .arg(QString::fromUtf8(Error.what()));
    return false;
  }
  return true;
}

std::optional<QString> TBazaFirmApiClient::Pobierz(const QString& NIP, QByteArray& Body) const {
  const QString Base = RegistryBaseUrl();
  if (Base.isEmpty())
    return QStringLiteral("nie ustawiono adresu usługi (TAV_REGISTRY_URL)");
  if (!IsHttpsBase(Base))
    return QStringLiteral("adres usługi musi zaczynać się od https:// (TAV_REGISTRY_URL)");
  if (HasControlChars(PBFApiKey))
    return QStringLiteral("klucz PBFApiKey zawiera niedozwolone znaki");

  QByteArray CaBundle;
  const QString ExtraCa = qEnvironmentVariable("TAV_REGISTRY_CAFILE").trimmed();
  if (!ExtraCa.isEmpty())
    if (auto Failure = ExtraCaBundle(ExtraCa, CaBundle))
      return Failure;

  curl_slist* HeaderList = nullptr;
  for (const QByteArray& Line : {QByteArray("X-Api-Key: ") + PBFApiKey.toUtf8(),
                                 QByteArray("User-Agent: TAV-Client/1.0")}) {
    curl_slist* Extended = curl_slist_append(HeaderList, Line.constData());
    if (!Extended) {
      curl_slist_free_all(HeaderList);
      return QStringLiteral("brak pamięci");
    }
    HeaderList = Extended;
  }
  // Declared before the handle: libcurl holds pointers to these until cleanup.
  const CurlSlist Headers(HeaderList);
  char ErrorText[CURL_ERROR_SIZE] = {};
  BodySink Sink;

  if (!CurlGlobalInit())
    return QStringLiteral("nie można zainicjować klienta HTTP");
  const CurlEasy Handle(curl_easy_init());
  if (!Handle)
    return QStringLiteral("nie można zainicjować klienta HTTP");
  CURL* const H = Handle.get();

  // The caller passes ten digits, which escaping leaves as they are; anything
  // else must not be able to alter the query.
  const QByteArray NipUtf8 = NIP.toUtf8();
  const CurlStr NipEscaped(curl_easy_escape(H, NipUtf8.constData(), static_cast<int>(NipUtf8.size())));
  if (!NipEscaped)
    return QStringLiteral("nie można zbudować adresu zapytania");
  const QByteArray Url = Base.toUtf8() + "/gus/gus.php?nip=" + NipEscaped.get();

  SetOpt(H, CURLOPT_URL, Url.constData());
  SetOpt(H, CURLOPT_HTTPGET, 1L);
  SetOpt(H, CURLOPT_HTTPHEADER, Headers.get());
  // The key travels in a header, so it must never leave over plain HTTP,
  // not even after a redirect.
  SetOpt(H, CURLOPT_PROTOCOLS_STR, "https");
  SetOpt(H, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  SetOpt(H, CURLOPT_FOLLOWLOCATION, 1L);
  SetOpt(H, CURLOPT_MAXREDIRS, kMaxRedirects);
  SetOpt(H, CURLOPT_SSL_VERIFYPEER, 1L);
  SetOpt(H, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_blob Blob{};
  if (!CaBundle.isEmpty()) {
    Blob.data = CaBundle.data();
    Blob.len = static_cast<size_t>(CaBundle.size());
    Blob.flags = CURL_BLOB_COPY;
    SetOpt(H, CURLOPT_CAINFO_BLOB, &Blob);
  }
  // The lookup blocks the window, so it must end on its own.
  SetOpt(H, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  SetOpt(H, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
  SetOpt(H, CURLOPT_NOSIGNAL, 1L);
  SetOpt(H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
  SetOpt(H, CURLOPT_WRITEFUNCTION, &BodySink::Write);
  SetOpt(H, CURLOPT_WRITEDATA, &Sink);
  SetOpt(H, CURLOPT_ERRORBUFFER, ErrorText);

  const CURLcode Result = curl_easy_perform(H);
  if (Result != CURLE_OK) {
    const QString Detail =
        QString::fromUtf8(ErrorText[0] != '\0' ? ErrorText : curl_easy_strerror(Result));
    return CurlReason(Result, Sink.TooLarge) + QStringLiteral(" (") + Detail + u')';
  }

  long Status = 0;
  curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &Status);
  if (Status != 200)
    return QStringLiteral("serwer zwrócił kod HTTP %1").arg(Status);

  Body = std::move(Sink.Body);
  return std::nullopt;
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
