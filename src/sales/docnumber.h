#pragma once

#include <QDate>
#include <QString>

// How a sales document is named on screen and on paper: the title prefix of
// its kind and the displayed number nr_dok/yyyy/K (7/2025/F).
namespace tav::sales {

// "Faktura ", "Rachunek ", "Paragon ", "Faktura korygująca " for "f", "r", "p",
// "k"; empty for any other letter. A correction ("k") is numbered per year
// on its own (1/2026/K): its letter keeps it apart from the other kinds.
QString titlePrefix(const QString& kind);
// The name of the kind in the kind list ("Faktura"), empty for an unknown letter.
QString kindName(const QString& kind);
// nr/yyyy/K with the year of the issue date; an unknown kind leaves K empty.
QString displayedNumber(qint64 nr, const QDate& issueDate, const QString& kind);
// The stored letter for a name of the kind list: "f", "r", "p" for "Faktura",
// "Rachunek", "Paragon"; empty for any other text. Empty, not a guess: a
// document whose kind is unknown (the list then shows no kind) must not turn
// into a "Rachunek" because its header was saved.
QString literaRodzaju(const QString& name);
// Payment forms settled at once ("Gotówka", "Karta"): no due date to work out.
bool bezOdroczenia(const QString& forma);

} // namespace tav::sales
