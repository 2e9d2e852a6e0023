#pragma once

#include "connection.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// How much of a month's and a quarter's sales limit is left. The month's limit
// is its column of tav_limit, the quarter's the sum of its three months; the
// sales are the net totals of the documents whose sale date lies in the
// period, whatever their kind.
namespace tav::limits {

// One period's figures. Amounts come rounded to grosze by the server, so what
// is shown and what is compared are the same numbers.
struct PeriodFigures {
    QDate first; // the sale dates counted, first to last
    QDate last;
    std::optional<double> limit;     // none when no limit is set for the period
    std::optional<double> remaining; // limit − sales; none without a limit
    double sales = 0;                // net total of the period's documents
    QString name;                    // "grudzień 2026", "IV kwartał 2026"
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

    // As of(), for a window: what the cache cannot answer is read off the GUI
    // thread on a session of its own (the month's sales grow with the data),
    // and `ready` gets the figures on the GUI thread afterwards, not at all
    // once context is gone. A later call supersedes an answer still on its way.
    using Ready = std::function<void(const std::optional<LimitFigures>&)>;
    void whenRead(const QDate& day, QObject* context, Ready ready);
    // A read of whenRead is still on its way.
    bool reading() const { return awaited_ != 0; }
    // The answer on its way is not wanted any more.
    void dropAnswer() { awaited_ = 0; }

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
    unsigned requests_ = 0; // reads started by whenRead
    unsigned awaited_ = 0;  // the one whose answer counts; 0: none on its way
};

} // namespace tav::limits
