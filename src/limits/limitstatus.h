#pragma once

#include "connection.h"
#include "money.h"

#include <QDate>
#include <QString>

#include <optional>

// How much of a month's and a quarter's sales limit is left. The month's limit
// is its column of tav_limit, the quarter's the sum of its three months; the
// sales are the net totals of the documents whose sale date lies in the
// period, whatever their kind.
namespace tav::limits {

// One period's figures. The sales are the sums of the lines rounded to grosze,
// as every document total is, so what is shown and what is compared are the
// same numbers.
struct PeriodFigures {
    QDate first; // the sale dates counted, first to last
    QDate last;
    std::optional<Money> limit;     // none when no limit is set for the period
    std::optional<Money> remaining; // limit − sales; none without a limit
    Money sales;                    // net total of the period's documents
    QString name;                   // "grudzień 2026", "IV kwartał 2026"
    // Whether crossing the limit matters in law: from 2026 only the quarter's
    // limit does, a month may take more than its share of it.
    bool binding = true;
};

// The first year in which only the quarterly limit applies.
inline constexpr int kQuarterOnlyFromYear = 2026;

struct LimitFigures {
    PeriodFigures month;
    PeriodFigures quarter;
};

class LimitStatus {
public:
    explicit LimitStatus(db::Connection& connection) : connection_(connection) {}

    // The month and quarter of day, nullopt when the year has no limit row.
    // Read again only for another month or after changed(); between document
    // changes the answer cannot differ.
    const std::optional<LimitFigures>& of(const QDate& day);

    // What of() would answer without reading, or nullptr when it must read.
    const std::optional<LimitFigures>* cachedFor(const QDate& day) const;
    // Figures read elsewhere (off the GUI thread) for day, when changed() had
    // been called `generation` times: a change meanwhile keeps them stale.
    void keep(const QDate& day, unsigned generation, std::optional<LimitFigures> figures);
    static unsigned generation();

    // Reads the figures without the cache.
    static std::optional<LimitFigures> read(db::Connection& connection, const QDate& day);

    // Documents, items or limits were changed (in this program, or found
    // changed by a refresh): every LimitStatus reads again on its next use.
    static void changed();

    // "IV kwartał 2026", "grudzień 2026", "październik, listopad, grudzień".
    static QString monthName(const QDate& day);
    static QString quarterName(const QDate& day);
    static QString quarterMonths(const QDate& day);

private:
    db::Connection& connection_;
    std::optional<LimitFigures> cached_;
    QDate cachedMonth_; // first day of the cached month; invalid: nothing cached
    unsigned cachedGeneration_ = 0;
};

} // namespace tav::limits
