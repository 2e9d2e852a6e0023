#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A KSeF 2.0 client for the online session: authentication with a KSeF
// token, the session, one invoice, its status and UPO. No database and no
// widgets, so the command line and the window share it, and so will the
// download of purchase invoices.
namespace tav::ksef {

enum class Environment { Test, Demo, Production };

struct EnvironmentInfo {
    Environment environment;
    const char* key;  // stored in the settings
    const char* name; // Polish, as the settings list shows it
    const char* apiUrl;
    const char* qrUrl;
};
const EnvironmentInfo& environmentInfo(Environment environment);
// nullopt for a key this version does not know.
std::optional<Environment> environmentFromKey(const QString& key);

enum class FailureKind {
    NoToken,
    BadToken,
    NoRights,
    Unavailable,
    TimedOut,
    RateLimited,
    Rejected,
    Duplicate,
    Certificate,
    Cancelled,
    Protocol,
};

// One Polish sentence for the user, the server's words behind it.
class KsefFailure : public std::runtime_error {
public:
    KsefFailure(FailureKind kind, const QString& message, const QString& details = {}, int code = 0)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message),
          details_(details), code_(code) {}
    FailureKind kind() const { return kind_; }
    QString message() const { return message_; }
    QString details() const { return details_; }
    int code() const { return code_; }

private:
    FailureKind kind_;
    QString message_;
    QString details_;
    int code_;
};

struct InvoiceStatus {
    QString referenceNumber;
    int code = 0;
    QString description;
    QString details;
    QString ksefNumber;
    bool accepted() const { return code == 200 && !ksefNumber.isEmpty(); }
    bool pending() const { return code < 200; }
};

// True when number has the KSeF form NIP-RRRRMMDD-XXXXXXXXXXXX-CC with a
// correct CRC-8 (polynomial 0x07, start 0) over the first 32 characters.
bool isValidKsefNumber(const QString& number);
quint8 crc8(const QByteArray& data);

struct ClientOptions {
    Environment environment = Environment::Production;
    QString token;
    QString nip;
    // Asked between and during requests; true stops with FailureKind::Cancelled.
    std::function<bool()> cancelled;
    // Told each step in Polish, for a progress window.
    std::function<void(const QString&)> step;
    long requestTimeoutSeconds = 30;
    // How long a status may stay "in progress" before the client gives up.
    int pollSeconds = 120;
    // The longest Retry-After the client waits out itself.
    int maxRetryAfterSeconds = 60;
};

// One row of a metadata query, as KSeF lists it. Amounts are KSeF's doubles
// written with two decimals: for showing an invoice whose XML cannot be read,
// never for a stored amount.
struct InvoiceMetadata {
    QString ksefNumber;
    QString invoiceNumber;
    QDate issueDate;
    QDateTime permanentStorage;
    QString sellerNip;
    QString sellerName;
    QString buyerNip;    // empty when the buyer is not identified by NIP
    QString invoiceType; // Vat, Kor, ...
    QString currency;
    QString netAmount;
    QString grossAmount;
};

struct InvoiceMetadataPage {
    std::vector<InvoiceMetadata> invoices;
    bool hasMore = false;
    // The query reached KSeF's cap; continue from the last storage date.
    bool truncated = false;
    // Everything stored up to this moment is final; invalid when not given.
    QDateTime permanentStorageHwm;
};

class Client {
public:
    explicit Client(ClientOptions options);

    // Public keys, challenge, token, status poll, redeem.
    void authenticate();
    // Opens an online FA(3) session under a fresh AES-256 key; the reference.
    QString openSession();
    // Sends one invoice in the open session; its reference number.
    QString sendInvoice(const QString& session, const QByteArray& xml);
    InvoiceStatus invoiceStatus(const QString& session, const QString& invoiceReference);
    // The invoice of the session whose hash (Base64 SHA-256) is given, if KSeF
    // has it: how an interrupted send is resolved without sending twice.
    std::optional<InvoiceStatus> findInvoice(const QString& session, const QString& hashBase64);
    // Polls until a number or a rejection (or the time limit).
    InvoiceStatus waitForInvoice(const QString& session, const QString& invoiceReference);
    void closeSession(const QString& session);
    QByteArray invoiceUpo(const QString& session, const QString& invoiceReference);

    // Invoices issued to the context NIP (subject type Subject2), by the date
    // KSeF stored them for good, from..to (at most three months), oldest first.
    InvoiceMetadataPage purchaseMetadata(const QDateTime& from, const QDateTime& to, int pageOffset,
                                         int pageSize);
    // The invoice's XML exactly as KSeF keeps it.
    QByteArray downloadInvoice(const QString& ksefNumber);

private:
    struct Reply {
        long status = 0;
        QByteArray body;
    };
    Reply call(const QByteArray& method, const QByteArray& path, const QByteArray& body,
               const QByteArray& bearer, bool mayRefresh = true);
    void refreshAccess();
    QByteArray certificateFor(const char* usage);
    void checkCancelled() const;
    void tell(const QString& text) const;
    void pause(int milliseconds) const;

    ClientOptions options_;
    QByteArray accessToken_;
    QByteArray refreshToken_;
    QByteArray sessionKey_;
    QByteArray sessionIv_;
};

// The Base64 SHA-256 of the bytes, as KSeF names an invoice file.
QString invoiceHash(const QByteArray& xml);

// KOD I of a printed invoice: <QR address of the environment>/invoice/<seller
// NIP>/<issue date DD-MM-RRRR>/<SHA-256 of the file sent, Base64URL>.
QString verificationLink(Environment environment, const QString& sellerNip, const QDate& issued,
                         const QByteArray& xml);

} // namespace tav::ksef
