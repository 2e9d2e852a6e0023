/*
 * Fetches the firm's purchase invoices from KSeF into tav_ksef_zakupy and turns chosen ones into
 * rows of tav_koszty. fetchPurchases walks the time range in windows and pages, hands each invoice
 * not yet stored to storeInvoice, and in an incremental run moves the firm's mark forward as it
 * goes. The mark and the stored rows are the state shared between runs: together they let a broken
 * fetch resume without downloading anything twice. purchaseList derives each row's state from its
 * error text and from a join with the costs. acceptPurchase works later from the stored XML,
 * without contacting KSeF.
 */
#include "ksefpurchases.h"

#include "invoice.h"

#include <QRegularExpression>
#include <QThread>
#include <QTimeZone>

#include <algorithm>

namespace tav::ksef {

namespace {

// Statements of the purchase side; values are always bound.
const char* const kMark = "SELECT pobrano_do FROM tav_ksef_znacznik WHERE nip_firmy = :nip";
// GREATEST keeps the mark from moving back: with 10:00 stored, saving 09:00 leaves 10:00. Callers
// may therefore save any point they have reached without comparing it first.
const char* const kSetMark =
    "INSERT INTO tav_ksef_znacznik (nip_firmy, pobrano_do, zmieniono) "
    "VALUES (:nip, :mark, NOW()) "
    "ON DUPLICATE KEY UPDATE pobrano_do = GREATEST(pobrano_do, VALUES(pobrano_do)), "
    "zmieniono = NOW()";
const char* const kStored = "SELECT 1 FROM tav_ksef_zakupy WHERE nr_ksef = :nr";
// With IGNORE, a row whose unique key is already present is skipped instead of ending the fetch
// with an error.
const char* const kStore =
    "INSERT IGNORE INTO tav_ksef_zakupy (nr_ksef, nip_firmy, xml, nip_sprzedawcy, "
    "nazwa_sprzedawcy, nr_faktury, data_wystawienia, rodzaj, netto, brutto, waluta, korygowana, "
    "nr_korygowanej, blad, data_zapisu_ksef, pobrano) VALUES (:nr, :nip, :xml, :sprzedawca, "
    ":nazwa, :numer, :data, :rodzaj, :netto, :brutto, :waluta, :korygowana, :nrkor, :blad, "
    ":zapis, NOW())";
// The LEFT JOIN keeps invoices that are not costs yet, with id_kosztu NULL. MIN picks one
// contractor when several share a NIP, so an invoice is not listed once for each of them.
const char* const kList =
    "SELECT z.nr_ksef, z.nip_sprzedawcy, z.nazwa_sprzedawcy, z.nr_faktury, z.data_wystawienia, "
    "z.netto, z.brutto, z.waluta, z.rodzaj, z.korygowana, z.nr_korygowanej, z.blad, "
    "k.id AS id_kosztu, "
    "(SELECT MIN(c.id) FROM tav_kontrahenci c WHERE c.NIP = z.nip_sprzedawcy) AS id_kontrahenta "
    "FROM tav_ksef_zakupy z LEFT JOIN tav_koszty k ON k.nr_ksef = z.nr_ksef "
    "WHERE z.nip_firmy = :nip ORDER BY z.data_zapisu_ksef, z.nr_ksef";
// xml has to stay the first column: purchaseXml reads it by position.
const char* const kOne =
    "SELECT xml, blad, netto, brutto, waluta, nr_faktury, data_wystawienia, nip_sprzedawcy, "
    "rodzaj, nr_korygowanej FROM tav_ksef_zakupy WHERE nr_ksef = :nr";
const char* const kInCosts = "SELECT id FROM tav_koszty WHERE nr_ksef = :nr";
// MIN over no matching row still returns one row, holding NULL, so an empty result is not the sign
// of an unknown supplier.
const char* const kSupplier = "SELECT MIN(id) FROM tav_kontrahenci WHERE NIP = :nip";
const char* const kNewSupplier =
    "INSERT INTO tav_kontrahenci (NIP, nazwa, adres, kod, miasto, skrot, uwagi) "
    "VALUES (:nip, :nazwa, :adres, :kod, :miasto, :skrot, :uwagi)";
const char* const kNewCost =
    "INSERT INTO tav_koszty (data_zakupu, nr_dok, nazwa, cena, id_kontrahenta, opis, nr_ksef) "
    "VALUES (:data, :nr_dok, :nazwa, :cena, :kontrahent, :opis, :nr_ksef)";

constexpr int kWindowDays = 89; // never more than KSeF's three months

// Marks are stored as UTC text with milliseconds; markFrom reads the same form back.
QString markText(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The first 23 characters hold the time with milliseconds, so longer fractions are cut off; the
// first 19 serve text without a fraction.
QDateTime markFrom(const QString& text) {
    QDateTime t = QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!t.isValid())
        t = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The parsed text carries no zone and is taken as local time. This relabels it as UTC without
    // shifting the clock; otherwise a workstation on Warsaw time would be one or two hours off.
    t.setTimeZone(QTimeZone::utc());
    return t;
}

void saveMark(db::Connection& c, const QString& nip, const QDateTime& mark) {
    c.execute(kSetMark, {{QStringLiteral("nip"), nip}, {QStringLiteral("mark"), markText(mark)}});
}

// Stores a missing text as NULL, which in blad means the invoice was not refused.
QVariant textOrNull(const QString& s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

// Downloads, reads and stores one listed invoice; true when it can become a cost.
bool storeInvoice(db::Connection& c, Client& client, const FetchRequest& r, const QString& nip,
                  const InvoiceMetadata& m) {
    // The download stays outside the try: if it fails, no row is written, so the invoice is not
    // recorded as refused and a later fetch can ask for it again.
    const QByteArray xml = client.downloadInvoice(m.ksefNumber);
    QString error;
    PurchaseInvoice inv;
    try {
        inv = readPurchaseInvoice(xml, r.schemaDir);
        if (nipDigits(inv.buyerNip) != nip)
            error = QStringLiteral("Nabywcą jest NIP %1, nie NIP firmy %2: to nie nasza faktura.")
                        .arg(inv.buyerNip.isEmpty() ? QStringLiteral("(brak)") : inv.buyerNip, nip);
    } catch (const KsefError& e) {
        error = e.message();
    }
    // When refused, the columns come from KSeF's listing rather than from the XML, even if the XML
    // was readable and only the buyer was wrong.
    const bool ok = error.isEmpty();
    // A refused invoice is still listed, with what KSeF said about it.
    c.execute(
        kStore,
        {{QStringLiteral("nr"), m.ksefNumber},
         {QStringLiteral("nip"), nip},
         {QStringLiteral("xml"), xml},
         {QStringLiteral("sprzedawca"), ok ? inv.sellerNip : m.sellerNip},
         {QStringLiteral("nazwa"), ok ? inv.sellerName : m.sellerName},
         {QStringLiteral("numer"), ok ? inv.number : m.invoiceNumber},
         {QStringLiteral("data"), ok ? inv.issued : m.issueDate},
         {QStringLiteral("rodzaj"), ok ? inv.kind : m.invoiceType.toUpper()},
         {QStringLiteral("netto"), ok ? QVariant(inv.net.decimalText()) : textOrNull(m.netAmount)},
         {QStringLiteral("brutto"),
          ok ? QVariant(inv.gross.decimalText()) : textOrNull(m.grossAmount)},
         {QStringLiteral("waluta"), ok ? inv.currency : m.currency},
         {QStringLiteral("korygowana"), ok ? textOrNull(inv.correctedKsefNumber) : QVariant()},
         {QStringLiteral("nrkor"), ok ? textOrNull(inv.correctedNumber) : QVariant()},
         {QStringLiteral("blad"), textOrNull(error)},
         {QStringLiteral("zapis"),
          m.permanentStorage.isValid() ? QVariant(markText(m.permanentStorage)) : QVariant()}});
    return ok;
}

} // namespace

// "123-456-32-18" becomes "1234563218". The length is not checked here; fetchPurchases does that
// itself.
QString nipDigits(const QString& nip) {
    QString d = nip;
    d.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return d;
}

QDateTime fetchMark(db::Connection& connection, const QString& firmNip) {
    const db::ResultSet rs = connection.query(kMark, {{QStringLiteral("nip"), nipDigits(firmNip)}});
    return rs.empty() ? QDateTime() : markFrom(rs.text(0, 0));
}

FetchSummary fetchPurchases(db::Connection& c, const FetchRequest& r) {
    const QString nip = nipDigits(r.firmNip);
    if (nip.size() != 10)
        throw KsefError(QStringLiteral("W ustawieniach systemu brak NIP firmy: bez niego nie można "
                                       "pobrać faktur zakupu z KSeF."));
    // Either bound alone already makes this a one-off range, which neither reads nor saves the
    // mark.
    const bool incremental = !r.from && !r.to;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone warsaw("Europe/Warsaw");
    QDateTime from, to;
    if (incremental) {
        from = fetchMark(c, nip);
        if (!from.isValid())
            from = now.addMonths(-3);
        to = now;
    } else {
        // Days are meant in Polish time and converted to UTC. The end day is included whole: for
        // 2024-03-31 the next Warsaw midnight is 22:00 UTC that day, less 1 ms gives 21:59:59.999.
        from = QDateTime(r.from.value_or(now.date().addMonths(-3)), QTime(0, 0), warsaw).toUTC();
        to = r.to ? QDateTime(r.to->addDays(1), QTime(0, 0), warsaw).toUTC().addMSecs(-1) : now;
        if (to > now)
            to = now;
        if (from > to)
            throw KsefError(QStringLiteral("Data początkowa jest późniejsza niż końcowa."));
    }

    ClientOptions options = r.client;
    options.nip = nip;
    Client client(options);
    FetchSummary summary;
    try {
        client.authenticate();
        if (options.step)
            options.step(QStringLiteral("Pobieranie listy faktur zakupu…"));
        // The loop has no step of its own: wFrom moves in the body, either to the window's end or,
        // after a truncated list, to the last invoice received. An empty range runs no query.
        for (QDateTime wFrom = from; wFrom < to;) {
            // A range of 200 days is asked for in windows of 89, 89 and 22 days.
            const QDateTime wTo = std::min(wFrom.addDays(kWindowDays), to);
            // The point up to which this window is known to be complete; it starts at the window's
            // end and can only be lowered.
            QDateTime reached = wTo;
            for (int page = 0;;) {
                const InvoiceMetadataPage p = client.purchaseMetadata(wFrom, wTo, page, r.pageSize);
                for (const InvoiceMetadata& m : p.invoices) {
                    ++summary.listed;
                    if (r.progress)
                        r.progress(summary.listed);
                    // Refused invoices have rows too, so they are not downloaded again. This check
                    // also absorbs invoices listed twice where windows or restarted lists overlap.
                    if (c.query(kStored, {{QStringLiteral("nr"), m.ksefNumber}}).empty()) {
                        // The pause comes before every download but the first; 3750 ms makes 16 a
                        // minute.
                        if (summary.downloaded > 0 && r.downloadGapMs > 0)
                            QThread::msleep(r.downloadGapMs);
                        // Asked after the pause and before the download, so cancelling never
                        // leaves an invoice half handled. The empty message is replaced in the
                        // catch below.
                        if (options.cancelled && options.cancelled())
                            throw KsefFailure(FailureKind::Cancelled, {});
                        ++summary.downloaded;
                        if (!storeInvoice(c, client, r, nip, m))
                            ++summary.refused;
                    }
                    // Oldest first: all up to this one is stored, so a cut
                    // fetch resumes here instead of from its start.
                    if (incremental && m.permanentStorage.isValid())
                        saveMark(c, nip, m.permanentStorage);
                }
                // KSeF cut the result short, so further pages would not reach the rest. The query
                // starts again at page 0 from the storage time of the last invoice received; that
                // invoice may be listed again and is then skipped as stored.
                if (p.truncated && !p.invoices.empty() &&
                    p.invoices.back().permanentStorage.isValid()) {
                    wFrom = p.invoices.back().permanentStorage;
                    page = 0;
                    continue;
                }
                if (p.hasMore) {
                    ++page;
                    continue;
                }
                // KSeF vouches for its list only up to this time. With a window ending at 12:00
                // and 11:58 given here, the mark goes to 11:58 and the fetch stops, leaving the
                // last two minutes to the next one.
                if (p.permanentStorageHwm.isValid())
                    reached = std::min(reached, p.permanentStorageHwm);
                break;
            }
            // Saved even when the window listed nothing, so quiet periods are not searched again.
            if (incremental)
                saveMark(c, nip, reached);
            // Short of the window's end, KSeF may still add invoices there.
            if (reached < wTo)
                break;
            wFrom = wTo;
        }
    } catch (const KsefFailure& f) {
        // Cancellation and missing rights get a message of their own; any other failure is passed
        // on unchanged.
        if (f.kind() == FailureKind::Cancelled)
            throw KsefFailure(FailureKind::Cancelled,
                              QStringLiteral("Przerwano pobieranie z KSeF; następne pobieranie "
                                             "zacznie od miejsca przerwania."));
        if (f.kind() == FailureKind::NoRights)
            throw KsefFailure(FailureKind::NoRights,
                              QStringLiteral("Token KSeF nie daje uprawnień do odczytu faktur dla "
                                             "NIP %1.")
                                  .arg(nip),
                              f.details(), f.code());
        throw;
    }
    // Read back instead of using the last point reached, because the database may have kept a
    // later mark.
    if (incremental)
        summary.mark = fetchMark(c, nip);
    return summary;
}

std::vector<PurchaseRow> purchaseList(db::Connection& c, const QString& firmNip, bool withCosts) {
    const db::ResultSet rs = c.query(kList, {{QStringLiteral("nip"), nipDigits(firmNip)}});
    std::vector<PurchaseRow> rows;
    for (size_t i = 0; i < rs.rowCount(); ++i) {
        PurchaseRow row;
        row.ksefNumber = rs.text(i, "nr_ksef");
        row.sellerNip = rs.text(i, "nip_sprzedawcy");
        row.sellerName = rs.text(i, "nazwa_sprzedawcy");
        row.number = rs.text(i, "nr_faktury");
        row.issued = rs.date(i, "data_wystawienia");
        row.net = rs.text(i, "netto");
        row.gross = rs.text(i, "brutto");
        row.currency = rs.text(i, "waluta");
        row.kind = rs.text(i, "rodzaj");
        row.correctedKsefNumber = rs.text(i, "korygowana");
        row.correctedNumber = rs.text(i, "nr_korygowanej");
        row.error = rs.text(i, "blad");
        row.supplierId = rs.integer(i, "id_kontrahenta");
        // Being in the costs outranks an error text, so such a row is never shown as refused.
        row.state = !rs.isNull(i, "id_kosztu") ? PurchaseState::InCosts
                    : row.error.isEmpty()      ? PurchaseState::Ready
                                               : PurchaseState::Refused;
        if (withCosts || row.state != PurchaseState::InCosts)
            rows.push_back(std::move(row));
    }
    return rows;
}

QString purchaseStateText(const PurchaseRow& row) {
    switch (row.state) {
    case PurchaseState::InCosts:
        return QStringLiteral("już w kosztach");
    case PurchaseState::Refused:
        return QStringLiteral("nie do przyjęcia: ") + row.error;
    case PurchaseState::Ready:
        break;
    }
    // Only a Ready row gets here. A correction is still acceptable, but the list names the invoice
    // it corrects, with "?" when that number is missing.
    if (row.kind.startsWith(QLatin1String("KOR")))
        return QStringLiteral("korekta faktury %1%2")
            .arg(row.correctedNumber.isEmpty() ? QStringLiteral("?") : row.correctedNumber,
                 row.correctedKsefNumber.isEmpty()
                     ? QString()
                     : QStringLiteral(" (KSeF %1)").arg(row.correctedKsefNumber));
    return QStringLiteral("do przyjęcia");
}

// The bytes are copied with their explicit length, since the result set they point into ends with
// this function.
QByteArray purchaseXml(db::Connection& c, const QString& ksefNumber) {
    const db::ResultSet rs = c.query(kOne, {{QStringLiteral("nr"), ksefNumber}});
    return rs.empty() ? QByteArray()
                      : QByteArray(rs.raw(0, 0).data(), qsizetype(rs.raw(0, 0).size()));
}

qint64 acceptPurchase(db::Connection& c, const QString& ksefNumber, bool vatPayer) {
    const db::Params key{{QStringLiteral("nr"), ksefNumber}};
    const db::ResultSet rs = c.query(kOne, key);
    if (rs.empty())
        throw KsefError(
            QStringLiteral("Nie ma pobranej faktury o numerze KSeF %1.").arg(ksefNumber));
    if (!rs.text(0, "blad").isEmpty())
        throw KsefError(QStringLiteral("Faktury %1 nie można przyjąć: %2")
                            .arg(rs.text(0, "nr_faktury"), rs.text(0, "blad")));
    // raw with an explicit size hands the parser the stored bytes, with no text conversion in
    // between.
    const QByteArray xml(rs.raw(0, "xml").data(), qsizetype(rs.raw(0, "xml").size()));
    // The XML was read when fetched; reading it again gives the seller's address.
    const PurchaseInvoice inv = readPurchaseInvoice(xml, QString());
    const QString sellerNip = nipDigits(inv.sellerNip);

    // The same server lock as the contractors' own insert, so a supplier
    // added here and one typed in at another workstation are not both stored.
    db::NamedLock lock(c, QStringLiteral("tav_nip:"), sellerNip, 10,
                       "Nie można teraz sprawdzić NIP: inne stanowisko właśnie zapisuje "
                       "kontrahenta. Spróbuj ponownie.");
    // Begun once the lock is held, and declared after it so that it ends first: the checks below
    // see what the previous holder committed.
    db::Transaction transaction(c);
    // Checked under the lock: two workstations accepting the same invoice share its seller's NIP,
    // so the second waits and then finds the cost here.
    if (!c.query(kInCosts, key).empty())
        throw KsefError(QStringLiteral("Faktura %1 (KSeF %2) jest już w kosztach.")
                            .arg(inv.number, ksefNumber));
    const db::ResultSet s = c.query(kSupplier, {{QStringLiteral("nip"), sellerNip}});
    qint64 supplier = s.empty() ? 0 : s.integer(0, 0);
    if (supplier == 0) {
        // "00-950 Warszawa" splits into the code 00-950 and the city Warszawa. An address line in
        // another form goes whole into the city, with the code left empty.
        static const QRegularExpression postal(QStringLiteral("^([0-9]{2}-[0-9]{3})\\s+(.*)$"));
        const auto m = postal.match(inv.sellerAddress2);
        c.execute(kNewSupplier, {{QStringLiteral("nip"), sellerNip},
                                 {QStringLiteral("nazwa"), inv.sellerName.left(255)},
                                 {QStringLiteral("adres"), inv.sellerAddress1.left(255)},
                                 {QStringLiteral("kod"), m.hasMatch() ? m.captured(1) : QString()},
                                 {QStringLiteral("miasto"),
                                  (m.hasMatch() ? m.captured(2) : inv.sellerAddress2).left(100)},
                                 {QStringLiteral("skrot"), inv.sellerName.left(50)},
                                 {QStringLiteral("uwagi"),
                                  QStringLiteral("Dodany z faktury KSeF %1.").arg(ksefNumber)}});
        // Must be read before the cost is inserted, which sets a new last id.
        supplier = qint64(c.lastInsertId());
    }
    QString note = QStringLiteral("Z KSeF: %1. Kwota %2.")
                       .arg(ksefNumber, vatPayer ? QStringLiteral("netto (czynny podatnik VAT)")
                                                 : QStringLiteral("brutto (bez odliczenia VAT)"));
    // The amount is stored in the invoice's own currency, unconverted; this note is what tells the
    // reader so.
    if (!inv.currency.isEmpty() && inv.currency != QLatin1String("PLN"))
        note += QStringLiteral(" Waluta faktury: %1.").arg(inv.currency);
    if (inv.isCorrection())
        note += QStringLiteral(" Korekta faktury %1%2.")
                    .arg(inv.correctedNumber,
                         inv.correctedKsefNumber.isEmpty()
                             ? QString()
                             : QStringLiteral(" (KSeF %1)").arg(inv.correctedKsefNumber));
    // A single-line invoice takes that line's name, even when it is a correction; otherwise the
    // seller's name stands in.
    const QString name = inv.lines.size() == 1 ? inv.lines.front().name
                         : inv.isCorrection()  ? QStringLiteral("Korekta: %1").arg(inv.sellerName)
                                               : QStringLiteral("Zakup: %1").arg(inv.sellerName);
    c.execute(kNewCost, {{QStringLiteral("data"), inv.issued},
                         {QStringLiteral("nr_dok"), inv.number.left(255)},
                         {QStringLiteral("nazwa"), name.left(255)},
                         {QStringLiteral("cena"), (vatPayer ? inv.net : inv.gross).decimalText()},
                         {QStringLiteral("kontrahent"), supplier},
                         {QStringLiteral("opis"), note},
                         {QStringLiteral("nr_ksef"), ksefNumber}});
    const qint64 id = qint64(c.lastInsertId());
    // A new supplier and the cost are committed together, so a failure in between does not leave a
    // supplier without its cost.
    transaction.commit();
    return id;
}

} // namespace tav::ksef
