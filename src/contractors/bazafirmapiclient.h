#pragma once

#include "httpsget.h"
#include "lookupfailure.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

// One company-registry reply.
struct TFirmaZBazy {
    // The reply body exactly as received.
    QByteArray RawJson;
    // The parsed reply.
    nlohmann::json JSON;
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

    // The reply when a status-200 reply arrived and parsed as JSON. Otherwise
    // throws tav::contractors::LookupFailure, whose text() is the whole line
    // ("Błąd HTTP/API: …") and whose body() is an unparsable reply.
    TFirmaZBazy PobierzDane(const QString& NIP) const;

    static const tav::net::ServiceAddress kService;

    QString PBFApiKey;
    // Ends a running question early (see tav::net::HttpsRequest::stop).
    std::stop_token Stop;
};

// The value at a dotted member path ("data.nazwa") as text. A missing member,
// a path through a non-object, JSON null, an object or an array give empty
// text; strings give their UTF-8 text, numbers and booleans their JSON text.
QString GetJsonStrSafe(const nlohmann::json& Data, std::string_view Path);
