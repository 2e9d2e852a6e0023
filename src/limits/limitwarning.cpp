/*
 * Asks for confirmation before a change takes a month or quarter over its sales limit. Each
 * confirm method works out how much the change adds to the month and to the quarter of the sale
 * date, reads the current figures with LimitStatus::read, and lets text() compose the warning that
 * ask() shows. The figures must be read before the change is stored, or the added amount would
 * count twice. Where there is nothing to compare, such as no added amount or no limits for the
 * year, the change goes on without a question.
 */
#include "limitwarning.h"

#include "limitqueries.h"
#include "messageservice.h"

#include <QStringList>

#include <cmath>

namespace tav::limits {

namespace {

QString zl(Money amount) {
    return amount.groupedText() + QStringLiteral(" zł");
}

// The line of one period whose limit the change crosses, empty otherwise.
QString crossing(const PeriodFigures& p, const QString& period, Money added) {
    // A period that is not binding gives no line, so from 2026 only the quarter can raise the
    // warning.
    if (!p.limit || added <= Money() || !p.binding)
        return {};
    const Money limit = *p.limit;
    const Money before = p.sales;
    const Money after = p.sales + added;
    // With a limit of 1000 and 900 sold, adding 100 only reaches the limit and passes; adding 150
    // gives 1050 and reports 100 left and 50 over. Sales exactly at the limit can still cross it,
    // with 0 left.
    if (before > limit || after <= limit)
        return {};
    return QStringLiteral("• %1: limit %2, pozostało %3, przekroczenie o %4.")
        .arg(period, zl(limit), zl(limit - before), zl(after - limit));
}

struct StoredDocument {
    // Kept as text because a date with zero parts is not a valid QDate, while its year and month
    // can still be read from the text.
    QString saleDate; // "yyyy-mm-dd" as stored, zero parts included
    Money total;
};

std::optional<StoredDocument> storedDocument(db::Connection& connection, qint64 id) {
    const db::ResultSet rs = connection.query(sql::kDocumentSale, {{QStringLiteral("id"), id}});
    if (rs.empty() || rs.isNull(0, "data_sprzedazy"))
        return std::nullopt;
    return StoredDocument{rs.text(0, "data_sprzedazy"), Money::fromDecimal(rs.raw(0, "wartosc"))};
}

int monthOf(const QString& storedDate) {
    // Characters 5 and 6 of "yyyy-mm-dd" are the month; a stored month of 00 gives 0, which the
    // quarter comparison below has to allow for.
    return storedDate.mid(5, 2).toInt();
}

} // namespace

QString LimitWarning::text(const LimitFigures& before, Money monthAdded, Money quarterAdded) {
    QStringList lines;
    const QString quarter = before.quarter.name + QStringLiteral(" (") +
                            LimitStatus::quarterMonths(before.quarter.first) + QLatin1Char(')');
    for (const QString& line : {crossing(before.month, before.month.name, monthAdded),
                                crossing(before.quarter, quarter, quarterAdded)})
        if (!line.isEmpty())
            lines << line;
    if (lines.isEmpty())
        return {};
    // Until 2025 the law named a monthly limit, from 2026 a quarterly one.
    const bool monthly = before.month.binding;
    return QStringLiteral("Ta zmiana przekroczy limit sprzedaży:\n") +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nDziałalność nierejestrowana musi zostać zarejestrowana w ciągu "
                          "7 dni od dnia, w którym przychód przekroczył limit %1.\n\n"
                          "Czy kontynuować?")
               .arg(monthly ? QStringLiteral("miesięczny") : QStringLiteral("kwartalny"));
}

bool LimitWarning::ask(const QString& warning) {
    // A box that grows with the text: the period lines and the 7-day rule do
    // not fit the small yes/no box. Closing it is going back, as "Nie" is.
    return warning.isEmpty() || messages().questionNoByDefault(
                                    warning, QStringLiteral("Limit sprzedaży")) == Answer::Yes;
}

bool LimitWarning::confirmAddedSales(db::Connection& connection, qint64 documentId, Money added) {
    // Checked first, so a change that adds nothing costs no query.
    if (added <= Money())
        return true;
    const auto document = storedDocument(connection, documentId);
    if (!document)
        return true;
    return confirmAddedSalesOn(connection, QDate::fromString(document->saleDate, Qt::ISODate),
                               added);
}

bool LimitWarning::confirmAddedSalesOn(db::Connection& connection, const QDate& saleDate,
                                       Money added) {
    if (added <= Money())
        return true;
    const auto figures = LimitStatus::read(connection, saleDate);
    if (!figures)
        return true;
    // New sales count in full towards both the month and the quarter.
    return ask(text(*figures, added, added));
}

bool LimitWarning::confirmSaleDateChange(db::Connection& connection, qint64 documentId,
                                         const QDate& newSaleDate) {
    const auto document = storedDocument(connection, documentId);
    if (!document || document->total <= Money())
        return true;
    // The figures are those of the new date's periods, the ones that would receive the document's
    // total.
    const auto figures = LimitStatus::read(connection, newSaleDate);
    if (!figures)
        return true;
    // Sales that stay in the period do not add to it.
    const bool sameYear = document->saleDate.left(4).toInt() == newSaleDate.year();
    const int oldMonth = monthOf(document->saleDate);
    const bool sameMonth = sameYear && oldMonth == newSaleDate.month();
    const bool sameQuarter =
        sameYear && oldMonth >= 1 && (oldMonth - 1) / 3 == (newSaleDate.month() - 1) / 3;
    // Moving a document from 20 April to 3 May of one year adds its total to May but nothing to
    // the quarter, which already contains it. Moving it to July adds the total to both.
    return ask(text(*figures, sameMonth ? Money() : document->total,
                    sameQuarter ? Money() : document->total));
}

} // namespace tav::limits
