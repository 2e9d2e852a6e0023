#pragma once

#include "money.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// A supplier's invoice as KSeF delivers it (FA(2) or FA(3)), read for the
// costs register: the parties, the lines and the totals. Amounts are kept in
// grosze, read from the XML's own decimal texts, so a cost is never off by a
// rounding of the metadata's floating-point values.
namespace tav::ksef {

struct PurchaseLine {
    QString name;
    QString unit;
    QString quantity;
    QString unitPrice; // net (P_9A) or gross (P_9B), as the invoice gives it
    QString value;     // net (P_11) or gross (P_11A)
    QString rate;      // P_12: "23", "8", "zw", ...
};

struct PurchaseRateTotal {
    QString rate; // Polish caption: "23%", "zw", ...
    Money net;
    Money vat;
};

struct PurchaseInvoice {
    QString form; // "FA (2)" or "FA (3)"
    QString sellerNip;
    QString sellerName;
    QString sellerAddress1;
    QString sellerAddress2;
    QString buyerNip;
    QString buyerName;
    QString buyerAddress1;
    QString buyerAddress2;
    QString number;
    QString kind; // RodzajFaktury: VAT, KOR, ZAL, ...
    QString currency;
    QDate issued;
    Money net;   // sum of P_13_*
    Money vat;   // sum of P_14_1..P_14_5
    Money gross; // P_15
    std::vector<PurchaseRateTotal> rates;
    std::vector<PurchaseLine> lines;
    // For a correction: what it corrects.
    QString correctedNumber;
    QString correctedKsefNumber;
    QString correctionReason;

    bool isCorrection() const { return kind.startsWith(QLatin1String("KOR")); }
};

// Reads the invoice; KsefError with a Polish reason when it is neither FA(2)
// nor FA(3), fails the FA(3) schema in schemaDir, or lacks what a cost needs
// (seller NIP, number, issue date, total). An empty schemaDir skips the
// schema check, for an invoice already checked when it was fetched.
PurchaseInvoice readPurchaseInvoice(const QByteArray& xml, const QString& schemaDir);

// An amount of the invoice ("1234.56", "-0.5"); nothing for a text that is
// not an amount with at most two decimals: the file is taken as written,
// never rounded.
std::optional<Money> parseAmount(const QString& text);

// A readable page of the invoice (parties, lines, totals) as HTML for a
// QTextBrowser; every text of the invoice is escaped.
QString purchaseInvoiceHtml(const PurchaseInvoice& invoice, const QString& ksefNumber);

} // namespace tav::ksef
