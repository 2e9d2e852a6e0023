/*
 * Reads corrective invoices back from tav_korekta and tav_korekta_poz and works out how an invoice
 * stands after them. A correction's rows hold its lines before and after it, and its buyer as
 * JSON, so the latest correction alone gives the current state and earlier ones are not replayed.
 * correctionBase uses that state as the start of a next correction, while loadCorrection completes
 * an Invoice the caller has already loaded. Both take their lines through correctedLines and
 * linesAfter, so they agree on what counts as removed.
 */
#include "correctionchain.h"

#include "docnumber.h"
#include "issued.h"
#include "ksefexport.h"
#include "ksefsend.h"
#include "money.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tav::ksef {

namespace {

// The buyer's post code and town for the printout ride along in the JSON.
void applyBuyer(Invoice& inv, const QString& json) {
    inv.buyer = partyFromJson(json);
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    inv.buyerPostCode = o.value("kod").toString();
    inv.buyerCity = o.value("miasto").toString();
}

// One row serves both sides: `before` switches only the quantity and price columns, so name, unit,
// rate and stock id are the same on either side. A NULL vat stays empty rather than becoming 0,
// which is a real rate. Quantities are kept in ten-thousandths: 1.5 becomes 15000.
Line lineFrom(const db::ResultSet& rs, size_t r, bool before) {
    Line l;
    l.name = rs.text(r, "nazwa_tow");
    l.unit = rs.text(r, "jm");
    l.vat = rs.isNull(r, "vat") ? std::nullopt : std::optional<int>(int(rs.integer(r, "vat")));
    l.stockId = rs.isNull(r, "id_towaru") ? 0 : rs.integer(r, "id_towaru");
    l.quantity = tav::parseDecimal(rs.raw(r, before ? "ilosc_przed" : "ilosc"), 4);
    l.price = Money::fromDecimal(rs.raw(r, before ? "cena_przed" : "cena"));
    return l;
}

std::vector<CorrectedLine> correctedLines(db::Connection& c, qint32 id) {
    const db::ResultSet rs =
        c.query("SELECT id_towaru, nazwa_tow, jm, vat, ilosc_przed, cena_przed, ilosc, cena "
                "FROM tav_korekta_poz WHERE id_dok = :id ORDER BY lp",
                {{"id", id}});
    std::vector<CorrectedLine> lines;
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        CorrectedLine l;
        // A NULL ilosc_przed marks a line the correction added, which has no earlier state to
        // show.
        if (!rs.isNull(r, "ilosc_przed"))
            l.before = lineFrom(rs, r, true);
        l.after = lineFrom(rs, r, false);
        lines.push_back(l);
    }
    return lines;
}

// A quantity of 0 after the correction means the line was taken off the invoice.
std::vector<Line> linesAfter(const std::vector<CorrectedLine>& lines) {
    std::vector<Line> out;
    for (const CorrectedLine& l : lines)
        if (l.after.quantity != 0)
            out.push_back(l.after);
    return out;
}

} // namespace

std::vector<qint32> correctionsOf(db::Connection& connection, qint32 invoiceId) {
    const db::ResultSet rs = connection.query(
        "SELECT id_dok FROM tav_korekta WHERE id_korygowanej = :id ORDER BY id_dok",
        {{"id", invoiceId}});
    std::vector<qint32> ids;
    for (size_t r = 0; r < rs.rowCount(); ++r)
        ids.push_back(qint32(rs.integer(r, 0)));
    return ids;
}

Invoice correctionBase(db::Connection& connection, qint32 invoiceId, qint32& latestId) {
    QString kind;
    loadDocument(connection, invoiceId, kind);
    if (kind != QLatin1String("f"))
        throw KsefError(QStringLiteral("Fakturę korygującą wystawia się tylko do dokumentu rodzaju "
                                       "„Faktura”. Ten dokument to nie faktura, więc nie można go "
                                       "skorygować. Aby poprawić kolejną korektę, zaznacz "
                                       "fakturę, której dotyczy."));
    // Tested before issuedInvoice, which may issue the invoice as a side effect.
    if (sentRecord(connection, invoiceId).state == SendState::Sending)
        throw KsefError(QStringLiteral("KSeF nie potwierdził jeszcze przyjęcia tej faktury. "
                                       "Wyślij ją ponownie, by sprawdzić stan, i dopiero potem "
                                       "wystaw korektę."));
    Invoice inv = issuedInvoice(connection, invoiceId);
    const std::vector<qint32> chain = correctionsOf(connection, invoiceId);
    // The list is sorted by ascending id_dok, so its last element is the newest correction.
    latestId = chain.empty() ? 0 : chain.back();
    if (latestId != 0) {
        const db::ResultSet k = connection.query(
            "SELECT nabywca FROM tav_korekta WHERE id_dok = :id", {{"id", latestId}});
        applyBuyer(inv, k.text(0, "nabywca"));
        // The issued lines are replaced, not merged, so the latest correction's rows must list
        // unchanged lines as well.
        inv.lines = linesAfter(correctedLines(connection, latestId));
    }
    return inv;
}

void loadCorrection(db::Connection& connection, qint32 id, Invoice& inv) {
    const db::ResultSet k = connection.query(
        "SELECT k.id_korygowanej, k.przyczyna, k.nabywca, k.nabywca_przed, s.nr_dok, s.data "
        "FROM tav_korekta k JOIN tav_sprzedaz s ON s.id = k.id_korygowanej "
        "WHERE k.id_dok = :id",
        {{"id", id}});
    if (k.empty())
        throw KsefError(
            QStringLiteral("Brak danych korekty dokumentu %1: nie wiadomo, co koryguje.").arg(id));
    const qint32 corrected = qint32(k.integer(0, "id_korygowanej"));
    Correction c;
    c.reason = k.text(0, "przyczyna");
    c.correctedIssued = k.date(0, "data");
    c.correctedNumber =
        sales::displayedNumber(k.integer(0, "nr_dok"), c.correctedIssued, QStringLiteral("f"));
    const SentRecord sent = sentRecord(connection, corrected);
    // In other states the number stays empty, and writeFa3 then states that the corrected invoice
    // has none.
    if (sent.state == SendState::Accepted)
        c.correctedKsef = sent.ksefNumber;
    // NULL leaves buyerBefore empty, and no Podmiot2K is written.
    if (!k.isNull(0, "nabywca_przed"))
        c.buyerBefore = partyFromJson(k.text(0, "nabywca_przed"));
    applyBuyer(inv, k.text(0, "nabywca"));
    c.lines = correctedLines(connection, id);
    inv.lines = linesAfter(c.lines);
    inv.correction = std::move(c);
}

} // namespace tav::ksef
