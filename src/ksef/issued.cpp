#include "issued.h"

#include "fa3schema.h"
#include "fa3writer.h"
#include "ksefexport.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace tav::ksef {

namespace {

QJsonObject partyJson(const Party& p) {
    return {{"nip", p.nip},         {"nazwa", p.name},   {"adres1", p.address1},
            {"adres2", p.address2}, {"kraj", p.country}, {"nr_vat_ue", p.vatUe},
            {"nr_id", p.taxId},     {"jst", p.jst},      {"gv", p.gv}};
}

Party partyFrom(const QJsonObject& o) {
    Party p;
    p.nip = o.value("nip").toString();
    p.name = o.value("nazwa").toString();
    p.address1 = o.value("adres1").toString();
    p.address2 = o.value("adres2").toString();
    p.country = o.value("kraj").toString(QStringLiteral("PL"));
    p.vatUe = o.value("nr_vat_ue").toString();
    p.taxId = o.value("nr_id").toString();
    p.jst = o.value("jst").toBool();
    p.gv = o.value("gv").toBool();
    return p;
}

// Everything of the invoice that does not come from its own rows.
QByteArray headerJson(const Invoice& inv) {
    const QJsonObject o{{"sprzedawca", partyJson(inv.seller)},
                        {"firma1", inv.sellerNameLine1},
                        {"firma2", inv.sellerNameLine2},
                        {"nabywca", partyJson(inv.buyer)},
                        {"nabywca_kod", inv.buyerPostCode},
                        {"nabywca_miasto", inv.buyerCity},
                        {"vat", inv.sellerPaysVat},
                        {"podstawa_zwolnienia", inv.exemptionBasis},
                        {"miejsce", inv.place},
                        {"bank", inv.bankName},
                        {"konto", inv.bankAccount},
                        {"zaplacono", inv.markedPaid}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void applyHeader(Invoice& inv, const QString& json) {
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    inv.seller = partyFrom(o.value("sprzedawca").toObject());
    inv.sellerNameLine1 = o.value("firma1").toString();
    inv.sellerNameLine2 = o.value("firma2").toString();
    inv.buyer = partyFrom(o.value("nabywca").toObject());
    inv.buyerPostCode = o.value("nabywca_kod").toString();
    inv.buyerCity = o.value("nabywca_miasto").toString();
    inv.sellerPaysVat = o.value("vat").toBool();
    inv.exemptionBasis = o.value("podstawa_zwolnienia").toString();
    inv.place = o.value("miejsce").toString();
    inv.bankName = o.value("bank").toString();
    inv.bankAccount = o.value("konto").toString();
    // A later paid mark is the user's record; the issued paper and file keep
    // the terms they gave. Headers stored before the mark was kept have none.
    if (o.contains("zaplacono"))
        inv.markedPaid = o.value("zaplacono").toBool();
}

constexpr std::string_view kStoredSql =
    "SELECT naglowek, xml FROM tav_faktura_wystawiona WHERE id_dok = :id";

// A "Faktura" or a correction of one: the kinds that are issued and sent.
Invoice loadIssuable(db::Connection& connection, int documentId) {
    QString kind;
    Invoice inv = loadDocument(connection, documentId, kind);
    if (kind != QLatin1String("k"))
        return loadInvoice(connection, documentId);
    return inv;
}

// Inside the caller's transaction when there is one: the row is locked, so
// two workstations issuing at once end with one header, the first. `inv` is
// the document as loadIssuable reads it.
Invoice issue(db::Connection& connection, int documentId, bool lock, Invoice inv) {
    const std::string select = std::string(kStoredSql) + (lock ? " FOR UPDATE" : "");
    db::ResultSet stored = connection.query(select, {{"id", documentId}});
    if (stored.empty()) {
        connection.execute(
            "INSERT IGNORE INTO tav_faktura_wystawiona (id_dok, naglowek, utworzono) "
            "VALUES (:id, :h, NOW())",
            {{"id", documentId}, {"h", QString::fromUtf8(headerJson(inv))}});
        stored = connection.query(select, {{"id", documentId}});
    }
    if (!stored.empty()) {
        // A correction's buyer is its own, stored with it, not the header's.
        const Party buyer = inv.buyer;
        const QString code = inv.buyerPostCode, city = inv.buyerCity;
        applyHeader(inv, stored.text(0, "naglowek"));
        if (inv.correction) {
            inv.buyer = buyer;
            inv.buyerPostCode = code;
            inv.buyerCity = city;
        }
    }
    return inv;
}

} // namespace

Invoice issuedInvoice(db::Connection& connection, int documentId) {
    return issue(connection, documentId, false, loadIssuable(connection, documentId));
}

Invoice documentToPrint(db::Connection& connection, int documentId, QString& kind) {
    Invoice inv = loadDocument(connection, documentId, kind);
    // Of these kinds it is what loadIssuable would read again.
    if (kind == QLatin1String("f") || kind == QLatin1String("k"))
        return issue(connection, documentId, false, std::move(inv));
    return inv;
}

QByteArray issuedInvoiceXml(db::Connection& connection, int documentId) {
    const db::ResultSet ready = connection.query(kStoredSql, {{"id", documentId}});
    if (!ready.empty() && !ready.isNull(0, "xml")) {
        const std::string_view bytes = ready.raw(0, "xml");
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    // Checked before anything is stored, so a refused invoice stays unissued
    // in its file and can still be corrected.
    const QString schemaDir = schemaDirectory();
    db::Transaction transaction(connection);
    const Invoice inv = issue(connection, documentId, true, loadIssuable(connection, documentId));
    const db::ResultSet again = connection.query(kStoredSql, {{"id", documentId}});
    if (!again.isNull(0, "xml")) {
        const std::string_view bytes = again.raw(0, "xml");
        return QByteArray(bytes.data(), qsizetype(bytes.size()));
    }
    if (!inv.issued.isValid())
        throw KsefError(
            QStringLiteral("Dokument %1 nie ma poprawnej daty wystawienia.").arg(documentId));
    const QByteArray xml = writeFa3(inv, QDateTime::currentDateTimeUtc());
    validateFa3(xml, schemaDir);
    connection.execute("UPDATE tav_faktura_wystawiona SET xml = :x, xml_utworzono = NOW() "
                       "WHERE id_dok = :id",
                       {{"x", xml}, {"id", documentId}});
    transaction.commit();
    return xml;
}

bool isIssued(db::Connection& connection, int documentId) {
    return !connection.query(kStoredSql, {{"id", documentId}}).empty();
}

QString partyToJson(const Party& party) {
    return QString::fromUtf8(QJsonDocument(partyJson(party)).toJson(QJsonDocument::Compact));
}

Party partyFromJson(const QString& json) {
    return partyFrom(QJsonDocument::fromJson(json.toUtf8()).object());
}

} // namespace tav::ksef
