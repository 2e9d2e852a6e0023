#pragma once

#include "money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

// One "Faktura" as the FA(3) writer needs it, independent of where the data
// came from. Quantities are whole ten-thousandths, as the database keeps them.
namespace tav::ksef {

// Why a document cannot be exported; the text is the user's message.
class KsefError : public std::runtime_error {
public:
    explicit KsefError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

struct Party {
    QString nip; // empty for a buyer without one
    QString name;
    QString address1;                       // street line
    QString address2;                       // postal code and town
    QString country = QStringLiteral("PL"); // ISO 3166 code
    QString vatUe{};                        // VAT-EU number of an EU buyer, no prefix
    QString taxId{};                        // tax id of a buyer outside the EU
    bool jst = false;                       // a local-government unit
    bool gv = false;                        // a member of a VAT group
};

struct Line {
    QString name;
    QString unit;
    qint64 quantity = 0; // 1/10000
    Money price;         // net, per unit
    // Percent as stored; for a firm that is not a VAT payer it is ignored and
    // the line is exempt. None when the item has no stored rate, which a VAT
    // payer's invoice refuses rather than guessing 0 %.
    std::optional<int> vat = 0;
    // The stock row the line came from; 0 for none. Not part of the invoice.
    qint64 stockId{};
};

// One line of a corrective invoice: as it was before the correction (none for
// an added line) and as it is after it (quantity 0 for a removed line).
struct CorrectedLine {
    std::optional<Line> before;
    Line after;
    bool changed() const {
        return !before || before->quantity != after.quantity || before->price != after.price;
    }
};

// What makes an invoice a corrective one ("faktura korygująca").
struct Correction {
    QString reason;          // "Przyczyna korekty"
    QDate correctedIssued;   // the corrected invoice's issue date
    QString correctedNumber; // its displayed number, 7/2026/F
    QString correctedKsef;   // its KSeF number; empty when issued outside KSeF
    // Every line of the invoice, in order, before and after the correction.
    std::vector<CorrectedLine> lines;
    // The buyer as the corrected invoice stated it, when the buyer's data is
    // corrected; Invoice::buyer is the corrected data.
    std::optional<Party> buyerBefore;
};

struct Invoice {
    Party seller;
    Party buyer;
    // The seller's name as the settings split it over two lines, for the
    // printout; seller.name joins them.
    QString sellerNameLine1;
    QString sellerNameLine2;
    // The buyer's town line in parts, for the printout.
    QString buyerPostCode;
    QString buyerCity;
    bool sellerPaysVat = false;
    // Legal basis of the exemption (P_19A); needed when any line is exempt.
    QString exemptionBasis;
    QDate issued;
    QDate sold;
    QString place;
    QString number; // as displayed: 7/2025/F
    std::vector<Line> lines;
    QString paymentForm;     // name from tav_pl_forma, may be empty
    bool markedPaid = false; // the user marked the document paid
    qint64 paymentDays = 0;
    QDate due;
    QString bankName;
    QString bankAccount;
    // Set for a corrective invoice; `lines` are then the lines after it.
    std::optional<Correction> correction{};
};

// Whether the invoice counts as paid: marked so by the user, or paid by a form
// that settles at the counter. A bank transfer with no deferral is still owed.
bool paidOnIssue(const Invoice& invoice);

// A stored rate of a VAT payer's item that means "exempt" ("zw"): the rate
// column holds whole percents only.
inline constexpr int kExemptRate = -1;

} // namespace tav::ksef
