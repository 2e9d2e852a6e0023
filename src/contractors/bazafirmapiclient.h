#pragma once

#include "httpsget.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// One company-registry reply. Reset at the start of every lookup.
struct TFirmaZBazy {
  // The reply body exactly as received; empty when no body was read.
  QByteArray RawJson;
  // The parsed reply; present only after a successful lookup. The caller
  // owns it and releases it (JSON.reset()) once the values are copied out.
  std::optional<nlohmann::json> JSON;
};

// Looks a firm up in the company registry by its NIP: one HTTPS GET per call,
// blocking until the reply, the failure or the time-out.
//
// The service's base address comes from the environment variable
// TAV_REGISTRY_URL, else from the build configuration; only https:// is
// accepted. TAV_REGISTRY_CAFILE may name a PEM file of extra trusted
// certificates, trusted in addition to the system's own.
class TBazaFirmApiClient {
public:
  explicit TBazaFirmApiClient(QString AApiKey);

  // True when a status-200 reply arrived and parsed as JSON. Otherwise false,
  // with the reason in OstatniBlad.
  bool PobierzDane(const QString& NIP, TFirmaZBazy& Firma);

  static const tav::net::ServiceAddress kService;

  QString PBFApiKey;
  // Ends a running question early (see tav::net::HttpsRequest::stop).
  std::stop_token Stop;
  // Empty after a successful lookup, the reason (in Polish) after a failed one.
  QString OstatniBlad;
  // The same failure for a message box: the reason alone, and the HTTP or
  // JSON library's own text for its details.
  QString Powod;
  QString Szczegoly;

private:
  void Blad(const QString& Prefix, tav::net::HttpsFailure Failure);
};

// The value at a dotted member path ("data.nazwa") as text. A missing member,
// a path through a non-object, JSON null, an object or an array give empty
// text; strings give their UTF-8 text, numbers and booleans their JSON text.
QString GetJsonStrSafe(const nlohmann::json& Data, std::string_view Path);
