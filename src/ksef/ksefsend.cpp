/*
 * Carries one stored document through KSeF and records every stage in the database, so that an
 * interrupted send can be picked up again. sendDocument reads the saved record, then either asks
 * KSeF about the earlier attempt or opens a session, saves the attempt, sends the bytes and waits.
 * Both ways end in settle, which turns KSeF's answer into a stored state and either a returned
 * number or a thrown KsefFailure. The stored state is what links separate runs: it decides whether
 * a document is locked, what the view says and where the next send starts.
 */
#include "ksefsend.h"

#include "issued.h"

#include "fa3schema.h"
#include "fa3writer.h"
#include "global.h"
#include "invoice.h"
#include "ksefexport.h"
#include "ksefqueries.h"

namespace tav::ksef {

namespace {

db::Params byId(qint32 id) {
    return {{QStringLiteral("IdDok"), id}};
}

// Text that matches none of the three gives NotSent, which leaves the document editable and lets
// it be sent afresh. A new state in the table therefore needs its own line here. The spellings
// must stay equal to the ones settle passes to recordStatus.
SendState stateFromText(const QString& s) {
    if (s == QLatin1String("wysylanie"))
        return SendState::Sending;
    if (s == QLatin1String("przyjeta"))
        return SendState::Accepted;
    if (s == QLatin1String("odrzucona"))
        return SendState::Rejected;
    return SendState::NotSent;
}

// KSeF's invoice codes in Polish, one sentence each; KSeF's own words follow
// in the details.
QString rejectionSentence(const InvoiceStatus& s) {
    // Only the code is read, so a sentence can be rebuilt later from a stored code alone, as
    // stateText does. A code without a case still shows its number: 999 ends in "(kod 999)".
    switch (s.code) {
    case 440:
        return QStringLiteral("KSeF odrzucił fakturę jako duplikat: faktura tego sprzedawcy o tym "
                              "rodzaju i numerze już jest w KSeF.");
    case 410:
        return QStringLiteral("KSeF odrzucił fakturę: token nie daje uprawnień do wystawiania "
                              "faktur dla tego NIP.");
    case 430:
        return QStringLiteral("KSeF odrzucił fakturę: plik nie jest zgodny ze schematem FA(3).");
    case 435:
        return QStringLiteral("KSeF nie mógł odszyfrować faktury.");
    case 450:
        return QStringLiteral("KSeF odrzucił fakturę: błąd treści faktury (np. NIP sprzedawcy, "
                              "data wystawienia z przyszłości).");
    default:
        return QStringLiteral("KSeF odrzucił fakturę (kod %1).").arg(s.code);
    }
}

// The description comes first and the details follow on a new line; with no details there is no
// trailing line break.
QString withDetails(const InvoiceStatus& s) {
    return s.details.isEmpty() ? s.description : s.description + QLatin1Char('\n') + s.details;
}

void recordStatus(db::Connection& c, qint32 id, const QString& state, const InvoiceStatus& s) {
    c.execute(sql::kSentStatusSql, {{QStringLiteral("IdDok"), id},
                                    {QStringLiteral("Stan"), state},
                                    {QStringLiteral("Kod"), s.code},
                                    {QStringLiteral("Opis"), withDetails(s)}});
}

// The end of a send KSeF has answered: accepted with a number, or rejected.
QString settle(db::Connection& c, Client& client, qint32 id, const QString& session,
               const InvoiceStatus& s) {
    // Success with a malformed number is stored as still sending, not as accepted. The document
    // stays locked, and the next sendDocument asks KSeF about it again before it sends anything.
    if (s.code == 200 && !isValidKsefNumber(s.ksefNumber)) {
        recordStatus(c, id, QStringLiteral("wysylanie"), s);
        throw KsefFailure(FailureKind::Protocol,
                          QStringLiteral("KSeF podał numer w nieznanej postaci; faktura nie "
                                         "została oznaczona jako przyjęta."),
                          s.ksefNumber);
    }
    if (!s.accepted()) {
        // The rejection is stored before the session is closed, so trouble while closing cannot
        // lose it.
        recordStatus(c, id, QStringLiteral("odrzucona"), s);
        try {
            client.closeSession(session);
        } catch (const KsefFailure&) {
            // The session closes itself after its lifetime; the rejection is what counts.
        }
        // Code 440 gets its own failure kind, so a caller can tell "already in KSeF" from the
        // other rejections.
        throw KsefFailure(s.code == 440 ? FailureKind::Duplicate : FailureKind::Rejected,
                          rejectionSentence(s), withDetails(s), s.code);
    }
    // The number is KSeF's word that the invoice is issued: stored first, so
    // a failure while fetching the UPO cannot lose it.
    c.execute(sql::kSentAcceptedSql, {{QStringLiteral("IdDok"), id},
                                      {QStringLiteral("Nr"), s.ksefNumber},
                                      {QStringLiteral("Kod"), s.code},
                                      {QStringLiteral("Opis"), withDetails(s)},
                                      {QStringLiteral("Upo"), QVariant()}});
    // Both calls share one try: if closing the session fails, the UPO is not fetched in this run.
    // Either way the number stored above is returned and Upo stays null.
    try {
        client.closeSession(session);
        const QByteArray upo = client.invoiceUpo(session, s.referenceNumber);
        // The same statement as before the try, now with the UPO; the other values are repeated
        // unchanged.
        c.execute(sql::kSentAcceptedSql, {{QStringLiteral("IdDok"), id},
                                          {QStringLiteral("Nr"), s.ksefNumber},
                                          {QStringLiteral("Kod"), s.code},
                                          {QStringLiteral("Opis"), withDetails(s)},
                                          {QStringLiteral("Upo"), QString::fromUtf8(upo)}});
    } catch (const KsefFailure&) {
        // The UPO can be fetched later; the invoice is issued either way.
    }
    return s.ksefNumber;
}

} // namespace

// The bytes the invoice was issued with: the same file every export gives.
QByteArray invoiceXmlToSend(db::Connection& connection, qint32 id) {
    return issuedInvoiceXml(connection, id);
}

SentRecord sentRecord(db::Connection& connection, qint32 id) {
    SentRecord r;
    const db::ResultSet rs = connection.query(sql::kSentSql, byId(id));
    // No row means the document was never sent, and the default record already says NotSent.
    if (rs.empty())
        return r;
    r.state = stateFromText(rs.text(0, "stan"));
    // Taken as raw bytes, not as text, because a repeated send must use exactly what was stored.
    // The view does not own its memory, so the bytes are copied into the record before the result
    // set goes away.
    const std::string_view xml = rs.raw(0, "xml");
    r.xml = QByteArray(xml.data(), qsizetype(xml.size()));
    r.sha256 = rs.text(0, "sha256");
    r.environment = rs.text(0, "srodowisko");
    r.ksefNumber = rs.text(0, "nr_ksef");
    r.sessionReference = rs.text(0, "sesja_ref");
    r.invoiceReference = rs.text(0, "faktura_ref");
    r.statusCode = int(rs.integer(0, "status_kod"));
    r.statusDescription = rs.text(0, "status_opis");
    r.upo = rs.text(0, "upo").toUtf8();
    r.sent = rs.dateTime(0, rs.column("wyslano"));
    r.finished = rs.dateTime(0, rs.column("zakonczono"));
    return r;
}

// Sending counts as locked because KSeF may already hold the invoice. A rejected document may be
// edited and sent again.
bool isLockedByKsef(db::Connection& connection, qint32 id) {
    const SendState s = sentRecord(connection, id).state;
    return s == SendState::Sending || s == SendState::Accepted;
}

QString lockedMessage() {
    return QStringLiteral("Ta faktura została wysłana do KSeF, więc nie można jej zmienić ani "
                          "usunąć. Błędy poprawia się fakturą korygującą.");
}

QString stateText(const SentRecord& r) {
    switch (r.state) {
    case SendState::NotSent:
        return QStringLiteral("KSeF: nie wysłano");
    case SendState::Sending:
        return QStringLiteral("KSeF: wysyłanie nie zostało potwierdzone — wyślij ponownie, "
                              "by sprawdzić stan");
    case SendState::Accepted:
        return QStringLiteral("KSeF: przyjęta, numer ") + r.ksefNumber;
    case SendState::Rejected:
        // The status is filled by position, so this line depends on the order of InvoiceStatus's
        // fields. The code in second place is the one that picks the sentence.
        return QStringLiteral("KSeF: odrzucona — ") +
               rejectionSentence({{}, r.statusCode, r.statusDescription, {}, {}});
    }
    return {};
}

QString sendDocument(db::Connection& c, qint32 id, ClientOptions options) {
    // The seller's NIP from the settings is used only when the caller gave none. Dashes and spaces
    // are dropped, so "111-222-33-44" becomes "1112223344".
    if (options.nip.isEmpty())
        options.nip = QString(settings().PNIP).remove(QLatin1Char('-')).remove(QLatin1Char(' '));
    const QString envKey = QString::fromLatin1(environmentInfo(options.environment).key);
    // The state decides which bytes go out. Sending reuses the stored XML, while NotSent and
    // Rejected build it again, so a document edited after a rejection goes out with its new
    // content.
    SentRecord record = sentRecord(c, id);
    if (record.state == SendState::Accepted)
        return record.ksefNumber;
    // Checked before any network traffic: a document of another kind fails here.
    QByteArray xml = record.state == SendState::Sending ? record.xml : invoiceXmlToSend(c, id);

    Client client(options);
    client.authenticate();
    if (record.state == SendState::Sending && !record.sessionReference.isEmpty()) {
        // An earlier send was cut off: ask before sending anything again.
        std::optional<InvoiceStatus> known;
        // How far the earlier run got decides the question. With a stored invoice reference KSeF
        // is asked directly; if the run stopped before the reference was saved, the session is
        // searched by the file's hash.
        if (!record.invoiceReference.isEmpty())
            known = client.invoiceStatus(record.sessionReference, record.invoiceReference);
        else
            known = client.findInvoice(record.sessionReference, record.sha256);
        // An answer of any kind ends in settle and nothing is sent. With no answer the code goes
        // on below and sends the stored bytes in a new session.
        if (known) {
            if (known->pending())
                known = client.waitForInvoice(record.sessionReference, known->referenceNumber);
            return settle(c, client, id, record.sessionReference, *known);
        }
    }

    // The session is opened first because its reference is part of the record. If opening fails,
    // the earlier record is left as it was.
    const QString session = client.openSession();
    // Must run before sendInvoice: if the program stops between the two, the saved session and
    // hash are all the next run has to find the invoice by.
    c.execute(sql::kSentStartSql, {{QStringLiteral("IdDok"), id},
                                   {QStringLiteral("Xml"), xml},
                                   {QStringLiteral("Sha"), invoiceHash(xml)},
                                   {QStringLiteral("Srodowisko"), envKey},
                                   {QStringLiteral("Sesja"), session}});
    QString reference;
    try {
        reference = client.sendInvoice(session, xml);
    } catch (const KsefFailure& f) {
        // A refusal KSeF stated took nothing in; a cut connection, a time-out
        // or a server failure may have, so that record stays for the lookup.
        if (f.kind() != FailureKind::TimedOut && f.kind() != FailureKind::Cancelled &&
            f.kind() != FailureKind::Unavailable)
            c.execute(sql::kSentForgetSql, byId(id));
        // The caller gets the original failure in both cases; only the fate of the record differs.
        throw;
    }
    // Saved before the wait, so if waiting fails the record stays in the sending state and the
    // next run can ask by reference.
    c.execute(sql::kSentInvoiceRefSql,
              {{QStringLiteral("IdDok"), id}, {QStringLiteral("Faktura"), reference}});
    return settle(c, client, id, session, client.waitForInvoice(session, reference));
}

} // namespace tav::ksef
