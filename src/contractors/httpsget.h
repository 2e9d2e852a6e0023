#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// The rules every lookup over the internet follows, in one place: HTTPS only
// with the server's certificate verified, time-outs, a cap on the reply, and
// redirects followed only within the configured server, so that headers
// meant for it (an API key) never reach another host.
namespace tav::net {

// Where a service lives: its base address and the environment variables
// that configure it.
struct ServiceAddress {
    // Names the base address (https://host[:port]); overrides the default.
    const char* urlVariable;
    // The build's default; may be empty (the service is then unconfigured).
    const char* defaultUrl;
    // Names one extra PEM file of trusted certificates, beside the system's.
    const char* caFileVariable;

    // The base address with trailing slashes removed; empty when unset.
    QString baseUrl() const;
    // Empty when the base address is usable, else the Polish reason.
    QString problem() const;
};

struct HttpsRequest {
    ServiceAddress service;
    // Appended to the base address; its parts must already be escaped.
    QByteArray pathAndQuery;
    // Whole header lines ("Name: value"); refused when one holds a line break.
    std::vector<QByteArray> headers;
    long connectTimeoutSeconds = 10;
    long totalTimeoutSeconds = 30;
    // "GET" or "POST"; a POST sends body (an empty one too).
    QByteArray method = "GET";
    QByteArray body{};
    // Asked now and then during the transfer; true ends it as "przerwano".
    std::function<bool()> cancelled{};
    // A stop asked for here ends the transfer within a fraction of a second
    // ("Przerwij" of the busy window), as a failure.
    std::stop_token stop{};
};

struct HttpsReply {
    long status = 0;
    QByteArray body;
    // The Retry-After header of the reply (a 429 or 503), as sent; may be empty.
    QByteArray retryAfter;
};

struct HttpsFailure {
    // Polish, lower case, fit to follow "Błąd HTTP/API: " or a colon.
    QString reason;
    // The HTTP library's own text, for a details section; may be empty.
    QString detail;
    // The request was stopped by its cancelled() callback.
    bool cancelled = false;
    // The time-out ran out: the server may still have acted on the request.
    bool timedOut = false;
};

inline constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
inline constexpr int kMaxRedirects = 5;

// One request (request.method), blocking until the reply, the failure or the
// time-out. Any HTTP status counts as a reply; the caller decides which ones
// it accepts.
std::optional<HttpsFailure> httpsRequest(const HttpsRequest& request, HttpsReply& reply);

// httpsRequest for a GET, whatever request.method says.
std::optional<HttpsFailure> httpsGet(const HttpsRequest& request, HttpsReply& reply);

} // namespace tav::net
