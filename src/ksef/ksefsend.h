#pragma once

#include "connection.h"
#include "ksefclient.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Sending a stored "Faktura" to KSeF and keeping what was sent. Needs the
// database, no widgets: the window and `tavola --ksef-send` share it.
namespace tav::ksef {

// The bytes that go to KSeF for document `id`, made and checked against the
// schema. The one place that decides them: a printout and an export of a
// sent invoice use the stored copy instead.
QByteArray invoiceXmlToSend(db::Connection& connection, qint32 id);

enum class SendState { NotSent, Sending, Accepted, Rejected };

struct SentRecord {
    SendState state = SendState::NotSent;
    QByteArray xml;
    QString sha256; // Base64, as KSeF names the file
    QString environment;
    QString ksefNumber;
    QString sessionReference;
    QString invoiceReference;
    int statusCode = 0;
    QString statusDescription;
    QByteArray upo;
    QDateTime sent;
    QDateTime finished;
};

// What tav_ksef_wysylka holds for the document; state NotSent when nothing.
SentRecord sentRecord(db::Connection& connection, qint32 id);

// Sent or accepted: its header and items stay as KSeF has them.
bool isLockedByKsef(db::Connection& connection, qint32 id);
// The Polish reason shown when an edit of such a document is refused.
QString lockedMessage();

// One line for the document view: "nie wysłano", "wysyłanie…",
// "przyjęta: <nr>", "odrzucona: <powód>".
QString stateText(const SentRecord& record);

// Sends document `id` (a "Faktura") and returns its KSeF number. An accepted
// document returns its number without sending. A document whose earlier send
// was cut off is first looked up in KSeF by its session and hash; only when
// KSeF never got it is it sent again, with the same bytes. KsefFailure (or
// KsefError) with a Polish sentence otherwise; the record then says why, and
// nothing is marked accepted without a number from KSeF.
QString sendDocument(db::Connection& connection, qint32 id, ClientOptions options);

} // namespace tav::ksef
