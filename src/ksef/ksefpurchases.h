#pragma once

#include "connection.h"
#include "ksefclient.h"
#include "purchaseinvoice.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Suppliers' invoices from KSeF into the costs register. A fetch keeps every
// invoice issued to the firm in tav_ksef_zakupy and moves the firm's fetch
// mark; turning one into a cost is a separate step the user (or the command
// line) takes. Needs the database, no widgets.
namespace tav::ksef {

struct FetchRequest {
    QString firmNip;
    // An explicit range (issue-independent: by the date KSeF stored the
    // invoices) for a one-off fetch; it leaves the mark alone. Without one
    // the fetch continues from the mark (the first one reaches three months back).
    std::optional<QDate> from;
    std::optional<QDate> to;
    ClientOptions client;
    QString schemaDir;
    int pageSize = 100;
    // KSeF allows 16 downloads a minute: keep to it rather than meet 429s.
    int downloadGapMs = 3750;
    // Told the number of invoices looked at so far.
    std::function<void(int seen)> progress;
};

struct FetchSummary {
    int listed = 0;     // invoices KSeF listed
    int downloaded = 0; // new ones stored
    int refused = 0;    // of those, ones that cannot become costs
    QDateTime mark;     // where the next fetch starts (invalid for a range)
};

// KsefFailure with a Polish message when KSeF fails; what was stored before
// the failure stays stored, and the mark stands at the last invoice stored.
FetchSummary fetchPurchases(db::Connection& connection, const FetchRequest& request);

// The stored mark of a NIP; invalid when it never fetched.
QDateTime fetchMark(db::Connection& connection, const QString& firmNip);

enum class PurchaseState {
    Ready,   // may become a cost
    InCosts, // its KSeF number is already in the register
    Refused, // not FA(2)/FA(3), not ours, ...: the reason in `error`
};

struct PurchaseRow {
    QString ksefNumber;
    QString sellerNip;
    QString sellerName;
    QString number;
    QDate issued;
    QString net;   // decimal text
    QString gross; // decimal text
    QString currency;
    QString kind;
    QString correctedKsefNumber;
    QString correctedNumber;
    QString error;
    PurchaseState state = PurchaseState::Ready;
    qint64 supplierId = 0; // 0: the seller is not a contractor yet
};

// Every stored invoice of the NIP, oldest first; those already costs too
// when withCosts.
std::vector<PurchaseRow> purchaseList(db::Connection& connection, const QString& firmNip,
                                      bool withCosts);

// One line for the list: "do przyjęcia", "już w kosztach", "korekta faktury
// FV/1 (KSeF …)", or the reason it is refused.
QString purchaseStateText(const PurchaseRow& row);

// Makes the invoice a cost: the supplier found by NIP or made from the
// invoice's seller data, the number, the issue date as the purchase date and
// net (VAT payer) or gross as the amount. Returns the cost's id. KsefError
// when the invoice is refused or already a cost (also when another
// workstation made it one a moment ago).
qint64 acceptPurchase(db::Connection& connection, const QString& ksefNumber, bool vatPayer);

// The stored XML of a fetched invoice (empty when unknown).
QByteArray purchaseXml(db::Connection& connection, const QString& ksefNumber);

// The NIP's ten digits, without dashes or spaces.
QString nipDigits(const QString& nip);

} // namespace tav::ksef
