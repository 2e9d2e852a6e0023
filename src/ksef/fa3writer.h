#pragma once

#include "invoice.h"

#include <QByteArray>
#include <QDateTime>

namespace tav::ksef {

// Per-rate sums of an invoice, each the sum of the lines' rounded net values.
struct RateTotal {
    QString rate; // FA(3) rate code: "23", "8", "zw" ...
    Money net;
    Money vat; // from the rate's net sum, rounded half up
};

struct Totals {
    std::vector<RateTotal> rates; // in the order of the schema's P_13_x fields
    Money net;
    Money vat;
    Money gross() const { return net + vat; }
};

// The FA(3) rate code of a line: "zw" for every line of a firm that does not
// pay VAT, otherwise the stored rate. KsefError for a rate FA(3) has no code for.
QString rateCode(const Invoice& invoice, const Line& line);

Totals totals(const Invoice& invoice);

// A corrective invoice's sums: of every line before it, after it, and the
// difference per rate (what its P_13_x, P_14_x and P_15 state). Rates whose
// sums do not change are left out of the difference.
struct CorrectionTotals {
    Totals before;
    Totals after;
    Totals difference;
};
CorrectionTotals correctionTotals(const Invoice& invoice);

// Ten digits whose weighted sum gives the last one.
bool nipIsValid(const QString& nip);

// The FA(3) document of `invoice` as UTF-8 XML (RodzajFaktury KOR for a
// correction, its changed lines as a row before (StanPrzed) and a row after), stamped with
// `created`. KsefError with a Polish message when the data cannot make a valid invoice (no seller
// NIP or a wrong one, no items, exempt lines without a basis, an issue date after the day of
// `created`, a control character ...), naming the field as an accountant knows it. The result is
// not yet checked against the schema: see validateFa3().
QByteArray writeFa3(const Invoice& invoice, const QDateTime& created);

} // namespace tav::ksef
