#pragma once

#include <QDate>
#include <QString>

// How a sales document is named on screen and on paper: the title prefix of
// its kind and the displayed number nr_dok/yyyy/K (7/2025/F).
namespace tav::sales {

// "Faktura ", "Rachunek ", "Paragon " for "f", "r", "p"; empty for any other letter.
QString titlePrefix(const QString& kind);
// The name of the kind in the kind list ("Faktura"), empty for an unknown letter.
QString kindName(const QString& kind);
// nr/yyyy/K with the year of the issue date; an unknown kind leaves K empty.
QString displayedNumber(qint64 nr, const QDate& issueDate, const QString& kind);

} // namespace tav::sales
