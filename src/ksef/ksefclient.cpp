/*
 * Talks to the KSeF 2.0 HTTP interface as JSON and turns whatever goes wrong into a KsefFailure
 * with a Polish sentence. Requests go through Client::call, which sets the headers, waits out rate
 * limits, renews an expired access token once and sorts HTTP errors into kinds. The order matters:
 * authenticate fills the access and refresh tokens, openSession then creates the key and vector,
 * and sendInvoice encrypts with them, so these steps belong to one Client object. Polling loops
 * double their delay up to a cap and stop at a deadline or when the caller cancels.
 */
#include "ksefclient.h"

#include "httpsget.h"
#include "ksefcrypto.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tav::ksef {

namespace {

using nlohmann::json;

// The order matters: environmentInfo falls back to index 2, so Production has to stay third unless
// that index changes with it.
constexpr EnvironmentInfo kEnvironments[] = {
    {Environment::Test, "test", "Testowe", "https://api-test.ksef.mf.gov.pl/v2",
     "https://qr-test.ksef.mf.gov.pl"},
    {Environment::Demo, "demo", "Przedprodukcyjne", "https://api-demo.ksef.mf.gov.pl/v2",
     "https://qr-demo.ksef.mf.gov.pl"},
    {Environment::Production, "prd", "Produkcyjne", "https://api.ksef.mf.gov.pl/v2",
     "https://qr.ksef.mf.gov.pl"},
};

// Gives an empty string when the key is absent, null or not a string, so a number under the key
// also reads as empty. On a value that is not an object find returns end(), so a null j needs no
// check by the caller.
QString text(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                            : QString();
}

// With exceptions switched off, malformed input yields a discarded value, which is neither an
// object nor an array. Callers therefore test the type of the result instead of catching a parse
// error.
json parse(const QByteArray& body) {
    return json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// The server's own words from an ExceptionResponse, a problem document or a
// status object, joined for the details section.
QString serverWords(const QByteArray& body) {
    // Falls back to the first 500 bytes of the raw body when it is not a JSON object or holds none
    // of the known fields, so an HTML error page still leaves something to read.
    const json j = parse(body);
    if (!j.is_object())
        return QString::fromUtf8(body.left(500));
    QStringList parts;
    if (auto e = j.find("exception"); e != j.end() && e->is_object()) {
        if (auto list = e->find("exceptionDetailList"); list != e->end() && list->is_array())
            for (const json& d : *list) {
                // One line is built for each exception, the details joined by dashes: code 123
                // with the description "Opis" and the details "a" and "b" becomes "123: Opis — a —
                // b".
                QString line = QString::number(d.value("exceptionCode", 0)) + QStringLiteral(": ") +
                               text(d, "exceptionDescription");
                if (auto det = d.find("details"); det != d.end() && det->is_array())
                    for (const json& x : *det)
                        if (x.is_string())
                            line += QStringLiteral(" — ") +
                                    QString::fromStdString(x.get<std::string>());
                parts << line;
            }
    }
    for (const char* key : {"title", "detail"})
        if (const QString t = text(j, key); !t.isEmpty())
            parts << t;
    return parts.isEmpty() ? QString::fromUtf8(body.left(500)) : parts.join(u'\n');
}

QString statusDetails(const json& status) {
    QStringList out;
    if (auto det = status.find("details"); det != status.end() && det->is_array())
        for (const json& x : *det)
            if (x.is_string())
                out << QString::fromStdString(x.get<std::string>());
    return out.join(u'\n');
}

// Shared by invoiceStatus and findInvoice, so both answers are read alike. When the status object
// is missing the code stays 0, which InvoiceStatus::pending() counts as still in progress.
InvoiceStatus invoiceStatusFrom(const json& j) {
    InvoiceStatus s;
    s.referenceNumber = text(j, "referenceNumber");
    s.ksefNumber = text(j, "ksefNumber");
    if (auto st = j.find("status"); st != j.end() && st->is_object()) {
        s.code = st->value("code", 0);
        s.description = text(*st, "description");
        s.details = statusDetails(*st);
    }
    return s;
}

// Encodes reserved characters as well, so a value stays within one path segment: "a/b" becomes
// "a%2Fb" and cannot add a level to the address.
QByteArray escaped(const QString& part) {
    return QUrl::toPercentEncoding(part);
}

} // namespace

const EnvironmentInfo& environmentInfo(Environment environment) {
    for (const EnvironmentInfo& e : kEnvironments)
        if (e.environment == environment)
            return e;
    return kEnvironments[2];
}

std::optional<Environment> environmentFromKey(const QString& key) {
    for (const EnvironmentInfo& e : kEnvironments)
        if (key == QLatin1String(e.key))
            return e.environment;
    return std::nullopt;
}

// Each byte is folded into the register, then shifted out bit by bit; when the top bit is set
// before a shift, the polynomial is XORed in. For the single byte 0x01, seven shifts give 0x80 and
// the eighth drops that bit and leaves 0x07. Empty data gives 0.
quint8 crc8(const QByteArray& data) {
    quint8 crc = 0;
    for (const char ch : data) {
        crc ^= quint8(ch);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? quint8((crc << 1) ^ 0x07) : quint8(crc << 1);
    }
    return crc;
}

// The form is checked first, so that the number is known to be ASCII with its parts in fixed
// places before the checksum is computed.
bool isValidKsefNumber(const QString& number) {
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{10}-[0-9]{8}-[0-9A-F]{12}-[0-9A-F]{2}$"));
    if (!form.match(number).hasMatch())
        return false;
    // The 32 characters are 10 + 1 + 8 + 1 + 12: the first two hyphens count, the one before the
    // checksum does not. The zero padding and upper case match the form above, so a checksum of 7
    // is compared as "07" and 0xab as "AB".
    const QString expected = QStringLiteral("%1")
                                 .arg(crc8(number.left(32).toLatin1()), 2, 16, QLatin1Char('0'))
                                 .toUpper();
    return number.right(2) == expected;
}

QString invoiceHash(const QByteArray& xml) {
    return QString::fromLatin1(crypto::sha256(xml).toBase64());
}

// The xml must be the very bytes that were sent, since a single changed byte gives another hash
// and the link no longer leads to the invoice. The NIP may come with separators: "123-456-78-90"
// is written as 1234567890. An issue date of 5 February 2026 becomes 05-02-2026.
QString verificationLink(Environment environment, const QString& sellerNip, const QDate& issued,
                         const QByteArray& xml) {
    QString nip = sellerNip;
    nip.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return QString::fromLatin1(environmentInfo(environment).qrUrl) + QStringLiteral("/invoice/") +
           nip + QLatin1Char('/') + issued.toString(QStringLiteral("dd-MM-yyyy")) +
           QLatin1Char('/') + crypto::base64Url(crypto::sha256(xml));
}

Client::Client(ClientOptions options) : options_(std::move(options)) {}

// Cancelling travels as an exception, so it leaves nested calls and polling loops at once. Without
// a callback nothing is ever cancelled here.
void Client::checkCancelled() const {
    if (options_.cancelled && options_.cancelled())
        throw KsefFailure(FailureKind::Cancelled, QStringLiteral("Przerwano wysyłanie do KSeF."));
}

void Client::tell(const QString& text) const {
    if (options_.step)
        options_.step(text);
}

// Sleeps in slices of 100 ms and asks about cancelling before each, so a long wait ends soon after
// the user gives up. The time is rounded up to whole slices: 250 ms sleeps three times, 300 ms in
// all.
void Client::pause(int milliseconds) const {
    for (int waited = 0; waited < milliseconds; waited += 100) {
        checkCancelled();
        QThread::msleep(100);
    }
}

// Sends one request and returns only when the status is below 400; the other outcomes throw. The
// loop repeats just for status 429. An empty bearer sends no Authorization header, as the calls
// made before logging in need. mayRefresh is false for requests that carry a token other than the
// access token, and for the repeat after a refresh.
Client::Reply Client::call(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                           const QByteArray& bearer, bool mayRefresh) {
    const EnvironmentInfo& env = environmentInfo(options_.environment);
    for (int attempt = 0;; ++attempt) {
        checkCancelled();
        net::HttpsRequest request{{"TAV_KSEF_URL", env.apiUrl, "TAV_KSEF_CAFILE"}, path, {}};
        request.method = method;
        request.body = body;
        request.headers = {"Accept: application/json"};
        if (method == "POST")
            request.headers.push_back("Content-Type: application/json");
        if (!bearer.isEmpty())
            request.headers.push_back("Authorization: Bearer " + bearer);
        // Connecting gets at most 10 seconds of the total: with the default of 30 the limits are
        // 10 and 30, with a total of 5 both are 5.
        request.connectTimeoutSeconds = std::min(10L, options_.requestTimeoutSeconds);
        request.totalTimeoutSeconds = options_.requestTimeoutSeconds;
        request.cancelled = options_.cancelled;
        net::HttpsReply reply;
        if (const auto failure = net::httpsRequest(request, reply)) {
            // Cancelling and timeouts are sorted out before the general case, so the user is not
            // told that KSeF is down after pressing cancel.
            if (failure->cancelled)
                throw KsefFailure(FailureKind::Cancelled,
                                  QStringLiteral("Przerwano wysyłanie do KSeF."));
            if (failure->timedOut)
                throw KsefFailure(FailureKind::TimedOut,
                                  QStringLiteral("KSeF nie odpowiedział w wyznaczonym czasie; "
                                                 "spróbuj ponownie później."),
                                  failure->detail);
            // The kind is recognised by a word in the Polish reason, so rewording that reason
            // where it is produced would turn certificate failures into Unavailable.
            if (failure->reason.contains(QStringLiteral("certyfikat")))
                throw KsefFailure(FailureKind::Certificate,
                                  QStringLiteral("Nie można potwierdzić tożsamości serwera KSeF "
                                                 "(certyfikat): %1.")
                                      .arg(failure->reason),
                                  failure->detail);
            throw KsefFailure(FailureKind::Unavailable,
                              QStringLiteral("KSeF jest niedostępny: %1.").arg(failure->reason),
                              failure->detail);
        }
        if (reply.status == 429) {
            bool ok = false;
            const int seconds = QString::fromLatin1(reply.retryAfter).toInt(&ok);
            // A Retry-After that is missing or not a whole number, such as an HTTP date, counts as
            // 5 seconds; zero or less becomes 1, so the loop never retries without a pause.
            const int wait = ok ? std::max(seconds, 1) : 5;
            // Attempts 0, 1 and 2 may wait; a fourth 429 in a row gives up, as does a wait longer
            // than the caller allows. With the default limit of 60, a Retry-After of 60 is waited
            // out and 61 fails at once.
            if (wait > options_.maxRetryAfterSeconds || attempt >= 3)
                throw KsefFailure(FailureKind::RateLimited,
                                  QStringLiteral("KSeF chwilowo ogranicza liczbę zapytań; spróbuj "
                                                 "ponownie za %1 s.")
                                      .arg(wait),
                                  serverWords(reply.body), 429);
            tell(QStringLiteral("KSeF ogranicza liczbę zapytań: czekam %1 s…").arg(wait));
            pause(wait * 1000);
            continue;
        }
        // Only a refusal of the current access token is worth a refresh. The request is repeated
        // with mayRefresh off, so a second 401 ends as BadToken instead of refreshing again and
        // again.
        if (reply.status == 401 && mayRefresh && bearer == accessToken_ &&
            !refreshToken_.isEmpty()) {
            refreshAccess();
            return call(method, path, body, accessToken_, false);
        }
        if (reply.status == 401)
            throw KsefFailure(FailureKind::BadToken,
                              QStringLiteral("KSeF nie przyjął uwierzytelnienia: token jest "
                                             "błędny lub wygasł."),
                              serverWords(reply.body), 401);
        if (reply.status == 403)
            throw KsefFailure(FailureKind::NoRights,
                              QStringLiteral("Token KSeF nie daje uprawnień do wystawiania faktur "
                                             "dla NIP %1.")
                                  .arg(options_.nip),
                              serverWords(reply.body), 403);
        // Has to stand before the test for 400, which would otherwise report server errors as
        // Protocol and not as a passing outage.
        if (reply.status >= 500)
            throw KsefFailure(FailureKind::Unavailable,
                              QStringLiteral("KSeF jest chwilowo niedostępny (błąd serwera %1); "
                                             "spróbuj ponownie później.")
                                  .arg(reply.status),
                              serverWords(reply.body), int(reply.status));
        if (reply.status >= 400)
            throw KsefFailure(
                FailureKind::Protocol,
                QStringLiteral("KSeF odrzucił zapytanie (HTTP %1).").arg(reply.status),
                serverWords(reply.body), int(reply.status));
        return {reply.status, reply.body};
    }
}

namespace {

// Accepts an array too, because the list of public key certificates is one. Anything else, an
// empty body included, is a Protocol failure carrying the start of the body.
json objectFrom(const QByteArray& body) {
    json j = parse(body);
    if (!j.is_object() && !j.is_array())
        throw KsefFailure(FailureKind::Protocol,
                          QStringLiteral("KSeF odpowiedział w nieoczekiwanej postaci."),
                          QString::fromUtf8(body.left(500)));
    return j;
}

// Tokens come wrapped in an object: for {"accessToken": {"token": "abc"}} and the key
// "accessToken" the result is abc. It is empty when the wrapper or the token is missing.
QByteArray tokenOf(const json& j, const char* key) {
    if (auto t = j.find(key); t != j.end() && t->is_object())
        return QByteArray::fromStdString(t->value("token", std::string()));
    return {};
}

} // namespace

// Returns the DER bytes of the first listed certificate that carries the usage and is valid now by
// the local clock, so a badly set computer clock can make it find none. The list is fetched anew
// for each use and needs no login, which lets authenticate call it first.
QByteArray Client::certificateFor(const char* usage) {
    const json list = objectFrom(call("GET", "/security/public-key-certificates", {}, {}).body);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QString seen;
    if (list.is_array())
        for (const json& c : list) {
            const auto u = c.find("usage");
            if (u == c.end() || !u->is_array() ||
                std::find(u->begin(), u->end(), usage) == u->end())
                continue;
            // The dates inside the certificate are the ones that count; the
            // listed ones only help choose during a rotation.
            const crypto::Certificate cert =
                crypto::parseCertificate(QByteArray::fromStdString(c.value("certificate", "")));
            if (cert.notBefore.isValid() && cert.notAfter.isValid() && cert.notBefore <= now &&
                now <= cert.notAfter)
                return cert.der;
            // Keeps the dates of the last unsuitable certificate for the failure details; they
            // stay empty when no certificate has the wanted usage.
            seen =
                QStringLiteral("ważny od %1 do %2")
                    .arg(cert.notBefore.toString(Qt::ISODate), cert.notAfter.toString(Qt::ISODate));
        }
    throw KsefFailure(FailureKind::Certificate,
                      QStringLiteral("KSeF nie udostępnia ważnego certyfikatu klucza publicznego "
                                     "(%1); spróbuj ponownie później.")
                          .arg(QLatin1String(usage)),
                      seen);
}

// Each step feeds the next: the challenge supplies the timestamp encrypted with the token, the
// reply gives a temporary token and a reference to poll, and once the status is 200 the temporary
// token is redeemed for the access and refresh pair used by later calls.
void Client::authenticate() {
    if (options_.token.trimmed().isEmpty())
        throw KsefFailure(FailureKind::NoToken,
                          QStringLiteral("Nie ustawiono tokena KSeF (Ustawienia systemu, KSeF)."));
    tell(QStringLiteral("Pobieranie kluczy publicznych KSeF…"));
    const QByteArray tokenKey = certificateFor("KsefTokenEncryption");
    tell(QStringLiteral("Uwierzytelnianie w KSeF…"));
    const json challenge = objectFrom(call("POST", "/auth/challenge", {}, {}).body);
    const std::string challengeText = challenge.value("challenge", std::string());
    const qint64 timestampMs = challenge.value("timestampMs", qint64(0));
    // The timestamp must be the one KSeF sent with this challenge, not the local time. For the
    // token "abc" and the timestamp 1700000000000 the encrypted text is "abc|1700000000000".
    // Trimming drops spaces or a line end pasted along with the token.
    const QByteArray plain =
        options_.token.trimmed().toUtf8() + '|' + QByteArray::number(timestampMs);
    // In these braces nlohmann::json turns a list of pairs that start with a string into an
    // object, so every entry has to keep its two elements; otherwise the whole becomes an array.
    json request{
        {"challenge", challengeText},
        {"contextIdentifier", {{"type", "Nip"}, {"value", options_.nip.toStdString()}}},
        {"encryptedToken", crypto::rsaOaepEncrypt(tokenKey, plain).toBase64().toStdString()}};
    const json init = objectFrom(
        call("POST", "/auth/ksef-token", QByteArray::fromStdString(request.dump()), {}).body);
    const QByteArray authToken = tokenOf(init, "authenticationToken");
    const QString reference = text(init, "referenceNumber");

    const QDateTime giveUp = QDateTime::currentDateTimeUtc().addSecs(options_.pollSeconds);
    // The delays run 200, 400, 800, 1600 and then 2000 ms, so a quick answer is seen early and a
    // slow one does not use up the request limit.
    for (int delay = 200;; delay = std::min(delay * 2, 2000)) {
        // The temporary token cannot be renewed with the refresh token, hence mayRefresh is false
        // here and in the redeem below.
        const json st =
            objectFrom(call("GET", "/auth/" + escaped(reference), {}, authToken, false).body);
        const json status = st.value("status", json::object());
        const int code = status.value("code", 0);
        const QString words =
            text(status, "description") + QLatin1Char('\n') + statusDetails(status);
        if (code == 200)
            break;
        if (code == 450)
            throw KsefFailure(FailureKind::BadToken,
                              QStringLiteral("KSeF odrzucił token: jest błędny, unieważniony lub "
                                             "wygasł. Wygeneruj nowy token w KSeF."),
                              words, code);
        if (code == 460)
            throw KsefFailure(
                FailureKind::Certificate,
                QStringLiteral("KSeF odrzucił uwierzytelnienie z powodu certyfikatu."), words,
                code);
        // The specific codes come before the general test for 300 and above, which would otherwise
        // swallow them. Codes below 300 other than 200, and a missing status read as 0, count as
        // in progress.
        if (code == 415 || code == 470 || code == 425 || code == 480)
            throw KsefFailure(FailureKind::NoRights,
                              QStringLiteral("Token KSeF nie daje uprawnień do wystawiania faktur "
                                             "dla NIP %1.")
                                  .arg(options_.nip),
                              words, code);
        if (code >= 300)
            throw KsefFailure(
                FailureKind::Unavailable,
                QStringLiteral("Uwierzytelnianie w KSeF nie powiodło się (kod %1).").arg(code),
                words, code);
        // Checked after the status has been read, so an answer that arrives just past the deadline
        // is still used.
        if (QDateTime::currentDateTimeUtc() > giveUp)
            throw KsefFailure(FailureKind::TimedOut,
                              QStringLiteral("KSeF zbyt długo uwierzytelnia; spróbuj ponownie "
                                             "później."));
        pause(delay);
    }
    const json tokens = objectFrom(call("POST", "/auth/token/redeem", {}, authToken, false).body);
    accessToken_ = tokenOf(tokens, "accessToken");
    refreshToken_ = tokenOf(tokens, "refreshToken");
    if (accessToken_.isEmpty())
        throw KsefFailure(FailureKind::Protocol,
                          QStringLiteral("KSeF nie wydał tokena dostępowego."));
}

// Replaces only the access token and keeps the refresh token for the next time. Passing false
// stops call from answering a 401 here with yet another refresh, which would recurse.
void Client::refreshAccess() {
    tell(QStringLiteral("Odświeżanie dostępu do KSeF…"));
    const json j = objectFrom(call("POST", "/auth/token/refresh", {}, refreshToken_, false).body);
    accessToken_ = tokenOf(j, "accessToken");
}

// Needs authenticate first. The key and vector stay in the client because sendInvoice must encrypt
// with the same pair that KSeF receives here, the key wrapped by RSA. Opening another session
// overwrites them, so invoices for an earlier session can no longer be sent through this object.
QString Client::openSession() {
    tell(QStringLiteral("Otwieranie sesji KSeF…"));
    const QByteArray key = certificateFor("SymmetricKeyEncryption");
    sessionKey_ = crypto::randomBytes(32);
    sessionIv_ = crypto::randomBytes(16);
    const json request{
        {"formCode", {{"systemCode", "FA (3)"}, {"schemaVersion", "1-0E"}, {"value", "FA"}}},
        {"encryption",
         {{"encryptedSymmetricKey",
           crypto::rsaOaepEncrypt(key, sessionKey_).toBase64().toStdString()},
          {"initializationVector", sessionIv_.toBase64().toStdString()}}}};
    const json j = objectFrom(
        call("POST", "/sessions/online", QByteArray::fromStdString(request.dump()), accessToken_)
            .body);
    return text(j, "referenceNumber");
}

// The session must be the one opened last by this client, as its key is used. Hashes and sizes are
// given both for the plain file and for the encrypted one, before Base64: an XML of 1000 bytes is
// reported as 1000 and 1008, though its Base64 text has 1344 characters.
QString Client::sendInvoice(const QString& session, const QByteArray& xml) {
    tell(QStringLiteral("Wysyłanie faktury…"));
    const QByteArray encrypted = crypto::aes256CbcEncrypt(sessionKey_, sessionIv_, xml);
    const json request{{"invoiceHash", invoiceHash(xml).toStdString()},
                       {"invoiceSize", xml.size()},
                       {"encryptedInvoiceHash", crypto::sha256(encrypted).toBase64().toStdString()},
                       {"encryptedInvoiceSize", encrypted.size()},
                       {"encryptedInvoiceContent", encrypted.toBase64().toStdString()}};
    const json j = objectFrom(call("POST", "/sessions/online/" + escaped(session) + "/invoices",
                                   QByteArray::fromStdString(request.dump()), accessToken_)
                                  .body);
    return text(j, "referenceNumber");
}

InvoiceStatus Client::invoiceStatus(const QString& session, const QString& invoiceReference) {
    return invoiceStatusFrom(objectFrom(
        call("GET", "/sessions/" + escaped(session) + "/invoices/" + escaped(invoiceReference), {},
             accessToken_)
            .body));
}

// The hash is compared as text, so it must be in the form invoiceHash gives, standard Base64 with
// padding, and not the Base64URL form of the verification link.
std::optional<InvoiceStatus> Client::findInvoice(const QString& session,
                                                 const QString& hashBase64) {
    const json j = objectFrom(
        call("GET", "/sessions/" + escaped(session) + "/invoices?pageSize=100", {}, accessToken_)
            .body);
    if (auto list = j.find("invoices"); list != j.end() && list->is_array())
        for (const json& inv : *list)
            if (text(inv, "invoiceHash") == hashBase64)
                return invoiceStatusFrom(inv);
    return std::nullopt;
}

// Returns on any code of 200 or more, rejections included, so the caller has to look at
// accepted(). The delays run 300, 600, 1200, 2400 and then 3000 ms. Running out of time says
// nothing about the fate of the invoice, which KSeF may still accept; hence the message asks to
// check later, not to send anew.
InvoiceStatus Client::waitForInvoice(const QString& session, const QString& invoiceReference) {
    tell(QStringLiteral("Oczekiwanie na numer KSeF…"));
    const QDateTime giveUp = QDateTime::currentDateTimeUtc().addSecs(options_.pollSeconds);
    for (int delay = 300;; delay = std::min(delay * 2, 3000)) {
        InvoiceStatus s = invoiceStatus(session, invoiceReference);
        if (!s.pending())
            return s;
        if (QDateTime::currentDateTimeUtc() > giveUp)
            throw KsefFailure(FailureKind::TimedOut,
                              QStringLiteral("KSeF jeszcze przetwarza fakturę; sprawdź jej stan "
                                             "później przyciskiem „Wyślij do KSeF”."),
                              s.description, s.code);
        pause(delay);
    }
}

// The reply body is not used; a refusal still surfaces as the KsefFailure thrown by call.
void Client::closeSession(const QString& session) {
    tell(QStringLiteral("Zamykanie sesji KSeF…"));
    call("POST", "/sessions/online/" + escaped(session) + "/close", {}, accessToken_);
}

// The body is returned as received, without parsing, because it is not one of the JSON answers.
QByteArray Client::invoiceUpo(const QString& session, const QString& invoiceReference) {
    tell(QStringLiteral("Pobieranie UPO…"));
    return call("GET",
                "/sessions/" + escaped(session) + "/invoices/" + escaped(invoiceReference) + "/upo",
                {}, accessToken_)
        .body;
}

namespace {

// A missing or non-numeric amount gives an empty string, which keeps it apart from a real zero:
// 1234.5 becomes "1234.50" and 0 becomes "0.00".
QString amountText(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number() ? QString::number(it->get<double>(), 'f', 2)
                                            : QString();
}

// An unreadable or missing time stays invalid, so callers can test isValid(); valid times are
// brought to UTC and can be compared whatever offset KSeF wrote.
QDateTime timeFrom(const json& j, const char* key) {
    QDateTime t = QDateTime::fromString(text(j, key), Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC() : t;
}

} // namespace

// Fetches one page; the caller moves pageOffset on while hasMore is set and starts a new range
// when truncated is. The bounds are sent in UTC: midnight of 1 February 2026 in Polish winter time
// goes out as 2026-01-31T23:00:00.000Z. The ascending order is what lets a truncated query go on
// from the last storage date.
InvoiceMetadataPage Client::purchaseMetadata(const QDateTime& from, const QDateTime& to,
                                             int pageOffset, int pageSize) {
    const json request{{"subjectType", "Subject2"},
                       {"dateRange",
                        {{"dateType", "PermanentStorage"},
                         {"from", from.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                         {"to", to.toUTC().toString(Qt::ISODateWithMs).toStdString()},
                         {"restrictToPermanentStorageHwmDate", true}}}};
    const QByteArray path =
        "/invoices/query/metadata?sortOrder=Asc&pageOffset=" + QByteArray::number(pageOffset) +
        "&pageSize=" + QByteArray::number(pageSize);
    const json j = objectFrom(
        call("POST", path, QByteArray::fromStdString(request.dump()), accessToken_).body);
    InvoiceMetadataPage page;
    page.hasMore = j.value("hasMore", false);
    page.truncated = j.value("isTruncated", false);
    page.permanentStorageHwm = timeFrom(j, "permanentStorageHwmDate");
    if (auto list = j.find("invoices"); list != j.end() && list->is_array())
        for (const json& inv : *list) {
            InvoiceMetadata m;
            m.ksefNumber = text(inv, "ksefNumber");
            m.invoiceNumber = text(inv, "invoiceNumber");
            m.issueDate = QDate::fromString(text(inv, "issueDate"), Qt::ISODate);
            m.permanentStorage = timeFrom(inv, "permanentStorageDate");
            const json seller = inv.value("seller", json::object());
            m.sellerNip = text(seller, "nip");
            m.sellerName = text(seller, "name");
            const json buyer = inv.value("buyer", json::object());
            const json id = buyer.value("identifier", json::object());
            // A buyer known by another kind of identifier leaves buyerNip empty, so a foreign
            // number is not mistaken for a NIP.
            if (text(id, "type") == QLatin1String("Nip"))
                m.buyerNip = text(id, "value");
            m.invoiceType = text(inv, "invoiceType");
            m.currency = text(inv, "currency");
            m.netAmount = amountText(inv, "netAmount");
            m.grossAmount = amountText(inv, "grossAmount");
            page.invoices.push_back(std::move(m));
        }
    return page;
}

// The bytes are passed on without decoding or reformatting, so a hash taken over them is that of
// the file received.
QByteArray Client::downloadInvoice(const QString& ksefNumber) {
    return call("GET", "/invoices/ksef/" + escaped(ksefNumber), {}, accessToken_).body;
}

} // namespace tav::ksef
