/*
 * Fills the combo boxes for kind and unit, and translates between an entry's caption and the value
 * it carries.
 */
#include "stockchoices.h"
#include "stockqueries.h"

#include <QComboBox>

namespace tav::stock {

void fillKindList(QComboBox* box) {
    box->clear();
    box->addItem(kTowar, QStringLiteral("t"));
    box->addItem(kUsluga, QStringLiteral("u"));
    // Qt selects the first entry added to an empty box, so the selection is removed again.
    box->setCurrentIndex(-1);
}

void fillUnitList(QComboBox* box, db::Connection& connection) {
    box->clear();
    const db::ResultSet units = connection.query(sql::kUnitsByName);
    for (size_t r = 0; r < units.rowCount(); ++r)
        box->addItem(units.text(r, "nazwa"), units.text(r, "id"));
    box->setCurrentIndex(-1);
}

void selectCarried(QComboBox* box, const QString& value) {
    box->setCurrentIndex(box->findData(value));
}

QVariant carriedByShownText(const QComboBox* box) {
    const QString shown = box->currentText();
    // Typed text need not move currentIndex, so captions are compared; the first match wins.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == shown)
            return box->itemData(i);
    return {};
}

} // namespace tav::stock
