/*
 * Sends one HTTPS request with libcurl and returns either a reply or a Polish failure reason.
 * httpsRequest checks the address, builds the certificate bundle and the header list, sets up one
 * handle and then loops over redirects with it. During a transfer libcurl calls back into
 * BodySink::Write, HeaderLine and, when the caller can cancel, ProgressCheck; the first two hand
 * their findings to the loop through locals whose addresses the handle holds. CurlReason turns
 * libcurl's error codes into text for the user.
 */
#include "httpsget.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <utility>

namespace tav::net {

namespace {

struct CurlEasyDeleter {
    void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* List) const { curl_slist_free_all(List); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

bool CurlGlobalInit() {
    // Once per process; libcurl's global state outlives every request.
    static const CURLcode Result = curl_global_init(CURL_GLOBAL_DEFAULT);
    return Result == CURLE_OK;
}

// Collects the body and refuses to grow past the cap: returning a short count
// makes libcurl abort the transfer with CURLE_WRITE_ERROR.
struct BodySink {
    QByteArray Body;
    // Tells CurlReason why the transfer was aborted; CURLE_WRITE_ERROR alone would get the general
    // message.
    bool TooLarge = false;

    static size_t Write(char* Data, size_t Size, size_t Count, void* User) {
        auto* Sink = static_cast<BodySink*>(User);
        const size_t Bytes = Size * Count;
        // The sum is checked before appending, so a body of exactly kMaxReplyBytes (1048576) still
        // fits and one byte more does not.
        if (static_cast<size_t>(Sink->Body.size()) + Bytes > static_cast<size_t>(kMaxReplyBytes)) {
            Sink->TooLarge = true;
            return 0;
        }
        Sink->Body.append(Data, static_cast<qsizetype>(Bytes));
        return Bytes;
    }
};

bool IsHttpsBase(const QString& Base) {
    const QUrl Url(Base, QUrl::StrictMode);
    return Url.isValid() && Url.scheme() == u"https" && !Url.host().isEmpty() && !Url.hasQuery() &&
           !Url.hasFragment();
}

bool HasLineBreak(const QByteArray& Line) {
    // More than line breaks is refused: every control character below 0x20, tab included, and DEL.
    // The cast matters where char is signed, since UTF-8 bytes from 0x80 up would be negative and
    // count as below 0x20.
    for (const char Ch : Line)
        if (static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7f)
            return true;
    return false;
}

QString CurlReason(CURLcode Code, bool TooLarge) {
    if (TooLarge || Code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("odpowiedź serwera przekracza %1 KiB").arg(kMaxReplyBytes / 1024);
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

// The system's trusted certificates plus those of the extra file. With
// OpenSSL, setting a CA file replaces the system bundle rather than adding to
// it, so both go into one in-memory bundle.
std::optional<HttpsFailure> ExtraCaBundle(const ServiceAddress& Service, QByteArray& Bundle) {
    const QString ExtraFile = qEnvironmentVariable(Service.caFileVariable).trimmed();
    if (ExtraFile.isEmpty())
        return std::nullopt;
    QFile Extra(ExtraFile);
    if (!Extra.open(QIODevice::ReadOnly))
        return HttpsFailure{QStringLiteral("nie można odczytać pliku certyfikatów %1 (%2)")
                                .arg(ExtraFile, QString::fromLatin1(Service.caFileVariable)),
                            Extra.errorString()};
    const curl_version_info_data* Info = curl_version_info(CURLVERSION_NOW);
    if (Info && Info->cainfo) {
        QFile System(QString::fromLocal8Bit(Info->cainfo));
        if (System.open(QIODevice::ReadOnly))
            Bundle = System.readAll();
    }
    // Keeps the first line of the extra file from joining the last line of the system bundle when
    // that has no final newline, which would spoil both PEM markers.
    Bundle.append('\n');
    Bundle.append(Extra.readAll());
    return std::nullopt;
}

// Keeps the Retry-After header; libcurl hands every header line here.
size_t HeaderLine(char* Data, size_t Size, size_t Count, void* User) {
    const size_t Bytes = Size * Count;
    const QByteArray Line = QByteArray(Data, static_cast<qsizetype>(Bytes)).trimmed();
    static const QByteArray Name = "retry-after:";
    // "Retry-After: 30\r\n" is trimmed, matched without regard to case and kept as "30"; a header
    // with no value is passed over.
    if (Line.size() > Name.size() && Line.left(Name.size()).toLower() == Name)
        *static_cast<QByteArray*>(User) = Line.mid(Name.size()).trimmed();
    // libcurl takes a count other than the one it handed over as an error and ends the transfer,
    // so lines of no interest are reported as consumed too.
    return Bytes;
}

// Both ways a caller can end a transfer: a stop token (the busy window's
// "Przerwij") or a question asked now and then (the KSeF client's own stop).
int ProgressCheck(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* Request = static_cast<const HttpsRequest*>(User);
    const bool Stop =
        Request->stop.stop_requested() || (Request->cancelled && Request->cancelled());
    // A non-zero result makes curl_easy_perform return CURLE_ABORTED_BY_CALLBACK, which
    // httpsRequest reports with cancelled set.
    return Stop ? 1 : 0;
}

bool IsRedirect(long Status) {
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

bool SameServer(const QUrl& A, const QUrl& B) {
    return A.host().compare(B.host(), Qt::CaseInsensitive) == 0 && A.port(443) == B.port(443);
}

// curl_easy_setopt is variadic and reads the argument by the option's type, so callers must pass
// exactly that type: 1L for a long option, curl_off_t for the _LARGE ones.
template <typename T> void SetOpt(CURL* Handle, CURLoption Option, T Value) {
    curl_easy_setopt(Handle, Option, Value);
}

} // namespace

QString ServiceAddress::baseUrl() const {
    QString Base = qEnvironmentVariable(urlVariable).trimmed();
    if (Base.isEmpty())
        Base = QString::fromUtf8(defaultUrl).trimmed();
    while (Base.endsWith(u'/'))
        Base.chop(1);
    return Base;
}

QString ServiceAddress::problem() const {
    const QString Base = baseUrl();
    const QString Variable = QString::fromLatin1(urlVariable);
    if (Base.isEmpty())
        return QStringLiteral("nie ustawiono adresu usługi (%1)").arg(Variable);
    if (!IsHttpsBase(Base))
        return QStringLiteral("adres usługi musi zaczynać się od https:// (%1)").arg(Variable);
    return {};
}

std::optional<HttpsFailure> httpsGet(const HttpsRequest& Request, HttpsReply& Reply) {
    // The copy lives until httpsRequest returns, which matters because the progress callback gets
    // a pointer to it.
    HttpsRequest Get = Request;
    Get.method = "GET";
    return httpsRequest(Get, Reply);
}

std::optional<HttpsFailure> httpsRequest(const HttpsRequest& Request, HttpsReply& Reply) {
    Reply = {};
    if (const QString Problem = Request.service.problem(); !Problem.isEmpty())
        return HttpsFailure{Problem, {}};
    const QString Base = Request.service.baseUrl();
    const QUrl Origin(Base);

    QByteArray CaBundle;
    if (auto Failure = ExtraCaBundle(Request.service, CaBundle))
        return Failure;

    curl_slist* HeaderList = nullptr;
    for (const QByteArray& Line : Request.headers) {
        if (HasLineBreak(Line)) {
            curl_slist_free_all(HeaderList);
            return HttpsFailure{QStringLiteral("nagłówek zapytania zawiera niedozwolone znaki"),
                                {}};
        }
        // curl_slist_append returns null on failure and leaves the old list alone, so HeaderList
        // is overwritten only after the check. Until Headers owns the list, an early return has to
        // free it by hand.
        curl_slist* Extended = curl_slist_append(HeaderList, Line.constData());
        if (!Extended) {
            curl_slist_free_all(HeaderList);
            return HttpsFailure{QStringLiteral("brak pamięci"), {}};
        }
        HeaderList = Extended;
    }
    // Declared before the handle: libcurl holds pointers to these until cleanup.
    const CurlSlist Headers(HeaderList);
    char ErrorText[CURL_ERROR_SIZE] = {};
    BodySink Sink;

    if (!CurlGlobalInit())
        return HttpsFailure{QStringLiteral("nie można zainicjować klienta HTTP"), {}};
    const CurlEasy Handle(curl_easy_init());
    if (!Handle)
        return HttpsFailure{QStringLiteral("nie można zainicjować klienta HTTP"), {}};
    CURL* const H = Handle.get();

    const bool Post = Request.method == "POST";
    if (Post) {
        SetOpt(H, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the data, so the caller's body must stay
        // unchanged until the call returns. The explicit size below lets the body hold zero bytes.
        SetOpt(H, CURLOPT_POSTFIELDS, Request.body.constData());
        SetOpt(H, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(Request.body.size()));
    } else {
        SetOpt(H, CURLOPT_HTTPGET, 1L);
    }
    QByteArray RetryAfter;
    SetOpt(H, CURLOPT_HEADERFUNCTION, &HeaderLine);
    SetOpt(H, CURLOPT_HEADERDATA, &RetryAfter);
    // libcurl skips the progress callback unless NOPROGRESS is 0. A default stop token can never
    // be stopped, so it does not switch the callback on.
    if (Request.cancelled || Request.stop.stop_possible()) {
        SetOpt(H, CURLOPT_NOPROGRESS, 0L);
        SetOpt(H, CURLOPT_XFERINFOFUNCTION, &ProgressCheck);
        SetOpt(H, CURLOPT_XFERINFODATA, &Request);
    }
    SetOpt(H, CURLOPT_HTTPHEADER, Headers.get());
    // Headers may carry a key, so nothing ever goes over plain HTTP.
    SetOpt(H, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed below, by hand: libcurl would take the headers
    // along to whatever host a redirect names.
    SetOpt(H, CURLOPT_FOLLOWLOCATION, 0L);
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
    SetOpt(H, CURLOPT_CONNECTTIMEOUT, Request.connectTimeoutSeconds);
    // The limit applies to each curl_easy_perform, so a redirect starts it anew: with the default
    // 30 s and five redirects the call can last up to 6 × 30 = 180 s.
    SetOpt(H, CURLOPT_TIMEOUT, Request.totalTimeoutSeconds);
    SetOpt(H, CURLOPT_NOSIGNAL, 1L);
    SetOpt(H, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxReplyBytes));
    SetOpt(H, CURLOPT_WRITEFUNCTION, &BodySink::Write);
    SetOpt(H, CURLOPT_WRITEDATA, &Sink);
    SetOpt(H, CURLOPT_ERRORBUFFER, ErrorText);

    QByteArray Url = Base.toUtf8() + Request.pathAndQuery;
    // Hop counts the redirects followed so far. A redirect at hops 0 to 4 leads to another
    // request, one at hop 5 fails, so at most six requests go out.
    for (int Hop = 0;; ++Hop) {
        // Each pass starts clean, or the body and Retry-After of a redirect would mix with the
        // final reply.
        Sink = BodySink{};
        RetryAfter.clear();
        ErrorText[0] = '\0';
        SetOpt(H, CURLOPT_URL, Url.constData());
        const CURLcode Result = curl_easy_perform(H);
        if (Result == CURLE_ABORTED_BY_CALLBACK)
            return HttpsFailure{QStringLiteral("przerwano na żądanie"), {}, true, false};
        if (Result != CURLE_OK)
            return HttpsFailure{
                CurlReason(Result, Sink.TooLarge),
                QString::fromUtf8(ErrorText[0] != '\0' ? ErrorText : curl_easy_strerror(Result)),
                false, Result == CURLE_OPERATION_TIMEDOUT};
        long Status = 0;
        curl_easy_getinfo(H, CURLINFO_RESPONSE_CODE, &Status);
        char* Location = nullptr;
        // libcurl resolves a relative Location against the current URL, so this address is
        // absolute. The string belongs to the handle and is copied into Next before another
        // transfer can replace it.
        curl_easy_getinfo(H, CURLINFO_REDIRECT_URL, &Location);
        if (!IsRedirect(Status) || !Location) {
            Reply.status = Status;
            Reply.body = std::move(Sink.Body);
            Reply.retryAfter = RetryAfter;
            return std::nullopt;
        }
        const QUrl Next(QString::fromUtf8(Location));
        if (Hop >= kMaxRedirects)
            return HttpsFailure{QStringLiteral("zbyt wiele przekierowań"), {}};
        if (Next.scheme() != u"https")
            return HttpsFailure{
                QStringLiteral("niedozwolony adres przekierowania (dozwolone tylko https://)"),
                QString::fromUtf8(Location)};
        // Compared with the configured address, not with the previous hop, so a chain of redirects
        // cannot drift to another host.
        if (!SameServer(Next, Origin))
            return HttpsFailure{
                QStringLiteral("odrzucono przekierowanie do innego serwera (%1)").arg(Next.host()),
                QString::fromUtf8(Location)};
        Url = Next.toEncoded();
    }
}

} // namespace tav::net
