#pragma once

#include "connection.h"

#include <QString>
#include <QVariant>

class QComboBox;

// The two choice lists of a stock item, shared by the stock tab and the new
// item dialog: the kind ("Towar" carrying "t", "Usługa" carrying "u") and the
// unit of measure (the unit's short name shown, its code carried as text).
namespace tav::stock {

inline const QString kTowar = QStringLiteral("Towar");
inline const QString kUsluga = QStringLiteral("Usługa");

// Clears the list and adds the two kinds; nothing is selected.
void fillKindList(QComboBox* box);
// Clears the list and adds one entry per unit, by short name; nothing is selected.
void fillUnitList(QComboBox* box, db::Connection& connection);

// Selects the first entry carrying value; no selection when none does.
void selectCarried(QComboBox* box, const QString& value);

// The value carried by the entry whose caption is the text shown in the box,
// also when the user typed it instead of choosing it; a null QVariant when no
// entry has that caption.
QVariant carriedByShownText(const QComboBox* box);

} // namespace tav::stock
