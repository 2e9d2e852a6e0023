#pragma once

#include "connection.h"
#include "invoice.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// A corrective invoice made and stored, without windows: what the "Korekta"
// dialog and the tests share. A correction is a sales document of kind "k"
// numbered per year (1/2026/K); its items hold each changed line twice, as
// it was (quantity negated) and as it is, so that every sum over items
// counts the difference at the correction's date, and stock moves by it.
namespace tav::sales::correction {

struct Request {
    qint32 invoiceId = 0; // the "Faktura" corrected
    QDate date;           // issue and sale date of the correction
    QString reason;       // "Przyczyna korekty"
    // Every line: those of the base (before set) in its order, then added
    // ones (no before). A removed line keeps quantity 0 after.
    std::vector<ksef::CorrectedLine> lines;
    ksef::Party buyer;
    QString buyerPostCode;
    QString buyerCity;
};

// A request that starts from `base` (ksef::correctionBase) and changes nothing.
Request unchanged(const ksef::Invoice& base, qint32 invoiceId, const QDate& date);

// Why the request cannot be a correction, as the user is told; empty when it
// can: a reason and a date are given, something changes, names and prices
// are sensible.
QString problem(const Request& request, const ksef::Invoice& base);

// When a line would give back more than was sold (its quantity after below
// zero): the question to ask first. Nothing otherwise.
std::optional<QString> returnBeyondSoldQuestion(const Request& request);

// A quantity in 1/10000 as the user reads it: 2,5 for 25000, 3 for 30000.
QString quantityText(qint64 units);

// Stores the correction, its lines, its items and the stock moves in one
// transaction and returns its id. `latestId` is the correction the request
// started from (0 for none): when another workstation has added one since,
// nothing is stored and db::DbError says so.
qint64 store(db::Connection& connection, const Request& request, const ksef::Invoice& base,
             qint32 latestId);

} // namespace tav::sales::correction
