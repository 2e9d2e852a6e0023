/*
 * Turns a stored sales document into an Invoice and saves its FA(3) XML to a folder. loadDocument
 * gathers the header, buyer, items and payment form from the database and the seller from the
 * settings; loadInvoice narrows that to kind "f". exportInvoice calls neither loader directly: it
 * takes the bytes kept with a KSeF submission, or those of issuedInvoiceXml, and saves them under
 * the name ksefFileName builds. Failures surface as exceptions, and the target file is replaced
 * only in the last step.
 */
#include "ksefexport.h"

#include "correctionchain.h"
#include "docnumber.h"
#include "fa3schema.h"
#include "fa3writer.h"
#include "global.h"
#include "issued.h"
#include "ksefqueries.h"
#include "ksefsend.h"
#include "money.h"

#include <QDir>

#include <QFileInfo>
#include <QSaveFile>

namespace tav::ksef {

namespace {

// Reads row 0, so the result must not be empty. A NULL column stays a null bind value, and as
// SQL's = never matches NULL, a document without a buyer or payment form finds no row.
QVariant nullable(const db::ResultSet& rs, std::string_view column) {
    return rs.isNull(0, column) ? QVariant() : QVariant(rs.integer(0, column));
}

// The space goes in only when both parts are left after trimming: "00-950" and "Warszawa" give
// "00-950 Warszawa", an empty first part gives just "Warszawa".
QString joined(const QString& a, const QString& b) {
    const QString x = a.trimmed(), y = b.trimmed();
    return x.isEmpty() ? y : y.isEmpty() ? x : x + QLatin1Char(' ') + y;
}

} // namespace

Invoice loadInvoice(db::Connection& connection, qint32 id) {
    QString kind;
    Invoice inv = loadDocument(connection, id, kind);
    if (kind != QLatin1String("f"))
        throw KsefError(QStringLiteral("Do KSeF wysyła się tylko faktury: dokument %1 to nie "
                                       "„Faktura”, tylko „%2”.")
                            .arg(id)
                            .arg(sales::kindName(kind).isEmpty() ? kind : sales::kindName(kind)));
    return inv;
}

Invoice loadDocument(db::Connection& connection, qint32 id, QString& kind) {
    const db::Params byId{{QStringLiteral("IdDok"), id}};
    const db::ResultSet doc = connection.query(sql::kDocumentSql, byId);
    if (doc.empty())
        throw KsefError(QStringLiteral("Nie ma dokumentu sprzedaży o identyfikatorze %1.").arg(id));
    kind = doc.text(0, "rodz_dok");

    Invoice inv;
    inv.seller = {settings().PNIP, joined(settings().PFirma1, settings().PFirma2),
                  settings().PAddress1, settings().PAddress2};
    inv.sellerNameLine1 = settings().PFirma1;
    inv.sellerNameLine2 = settings().PFirma2;
    inv.sellerPaysVat = settings().PVat;
    inv.exemptionBasis = settings().PPodstawaZwolnienia;
    inv.place = settings().PCity;
    inv.bankName = settings().PBank;
    inv.bankAccount = settings().PNrKonta;
    inv.issued = doc.date(0, "data");
    inv.sold = doc.date(0, "data_sprzedazy");
    // The displayed number depends on the issue date and the kind, so both must be read before
    // this line.
    inv.number = sales::displayedNumber(doc.integer(0, "nr_dok"), inv.issued, kind);
    inv.paymentDays = doc.integer(0, "termin_pl_liczba");
    inv.due = doc.date(0, "termin_pl");
    inv.markedPaid = doc.integer(0, "zaplacono") != 0;

    const db::ResultSet buyer = connection.query(
        sql::kBuyerSql, {{QStringLiteral("IdKontrahenta"), nullable(doc, "nr_kontrahenta")}});
    if (!buyer.empty()) {
        const QString code = buyer.text(0, "kod").trimmed();
        // The braces fill the buyer's fields by position, so the order here must follow the
        // declaration of the struct.
        inv.buyer = {buyer.text(0, "NIP"),       buyer.text(0, "nazwa"),
                     buyer.text(0, "adres"),     joined(code, buyer.text(0, "miasto")),
                     buyer.text(0, "kraj"),      buyer.text(0, "nr_vat_ue"),
                     buyer.text(0, "nr_id"),     buyer.integer(0, "jst") != 0,
                     buyer.integer(0, "gv") != 0};
        inv.buyerPostCode = code;
        inv.buyerCity = buyer.text(0, "miasto").trimmed();
    }

    const db::ResultSet items = connection.query(sql::kItemsSql, byId);
    for (size_t r = 0; r < items.rowCount(); ++r) {
        const qint64 quantity = tav::parseDecimal(items.raw(r, "ilosc"), 4);
        // As on the printout: a line of nothing is not part of the invoice.
        if (quantity == 0)
            continue;
        // A missing rate stays missing: a VAT payer's invoice refuses it.
        const std::optional<int> rate = items.isNull(r, "vat")
                                            ? std::nullopt
                                            : std::optional<int>(int(items.integer(r, "vat")));
        inv.lines.push_back({items.text(r, "nazwa_tow"), items.text(r, "jm"), quantity,
                             Money::fromDecimal(items.raw(r, "cena")), rate,
                             items.isNull(r, "id_towaru") ? 0 : items.integer(r, "id_towaru")});
    }

    const db::ResultSet form = connection.query(
        sql::kPaymentFormSql, {{QStringLiteral("Symbol"), nullable(doc, "forma_pl")}});
    if (!form.empty())
        inv.paymentForm = form.text(0, "nazwa");
    // loadCorrection is handed the invoice with its header, buyer and lines already filled, so
    // this call stays after them.
    if (kind == QLatin1String(kCorrectionKind))
        loadCorrection(connection, id, inv);
    return inv;
}

// Document 57 issued on 2024-03-05 gives folder/f_57_2024.xml: only the year of the date is used,
// padded to four digits.
QString ksefFileName(const QString& folder, qint64 id, const QDate& issued) {
    // Joined piece by piece: a folder name may hold "%1" and the like.
    return folder + QStringLiteral("/f_") + QString::number(id) + QLatin1Char('_') +
           QStringLiteral("%1").arg(issued.year(), 4, 10, QLatin1Char('0')) +
           QStringLiteral(".xml");
}

QString exportInvoice(db::Connection& connection, qint32 id, const QString& folder) {
    if (folder.isEmpty())
        throw KsefError(QStringLiteral("Nie wskazano folderu dokumentów. Wybierz go w ustawieniach "
                                       "programu."));
    // The same as "Drukuj": a documents folder that is not there yet is made.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw KsefError(QStringLiteral("Nie można utworzyć folderu dokumentów: ") + folder);
    // A sent invoice is exported as KSeF holds it, byte for byte.
    const SentRecord sent = sentRecord(connection, id);
    // A document still being sent counts like an accepted one: its stored bytes are what went to
    // KSeF. In every other state the XML comes from issuedInvoiceXml.
    const bool inKsef = sent.state == SendState::Sending || sent.state == SendState::Accepted;
    const QByteArray xml = inKsef ? sent.xml : issuedInvoiceXml(connection, id);
    const QDate issued =
        connection.query("SELECT data FROM tav_sprzedaz WHERE id = :IdDok", {{"IdDok", id}})
            .date(0, 0);

    const QString path = ksefFileName(folder, id, issued);
    // QSaveFile writes to a temporary file and puts it in place of the target in commit, so a
    // short write or a full disk leaves an earlier export as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        throw KsefError(
            QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, file.errorString()));
    return path;
}

} // namespace tav::ksef
