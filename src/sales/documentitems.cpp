/*
 * Keeps the items of a sales document and the stock of goods in step. addItems() and deleteItem()
 * change both inside a transaction of their own, while takeFromStock() and moveStockAfterEdit()
 * only move stock and leave the transaction to the caller. oversellQuestion() changes nothing; it
 * is meant to be asked before the write.
 */
#include "documentitems.h"

#include "money.h"
#include "salesqueries.h"

#include <cmath>

namespace tav::sales::items {

namespace {

const QString kGood = QStringLiteral("t");

// "22", "1,5": a count as people say it, without the four decimals.
QString plainQuantity(double value) {
    QString text = QString::number(value, 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text.replace(u'.', u',');
}

QVariant orNull(const std::optional<QString>& v) {
    return v ? QVariant(*v) : QVariant();
}

} // namespace

void addItems(db::Connection& connection, qint64 documentId,
              const std::vector<PickedStock>& picked) {
    db::Transaction transaction(connection);
    for (const PickedStock& p : picked) {
        const db::Params key{{QStringLiteral("id"), documentId},
                             {QStringLiteral("id_towaru"), p.stockId}};
        // The update doubles as the test for an existing item: 0 rows changed means the document
        // has none for this stock row yet. A row picked twice therefore inserts once and then
        // raises that item to 2.
        if (connection.execute(sql::kItemRaiseExisting, key) == 0) {
            db::Params row = key;
            row.insert(QStringLiteral("nazwa_tow"), p.name);
            // A stock row without a unit gives an item without one, not an error.
            row.insert(QStringLiteral("jm"), p.unitId.isEmpty() ? QVariant() : QVariant(p.unitId));
            row.insert(QStringLiteral("cena"), p.price.decimalText());
            row.insert(QStringLiteral("vat"), p.vat ? QVariant(*p.vat) : QVariant());
            connection.execute(sql::kItemInsert, row);
        }
        connection.execute(sql::kStockTakeOne, {{QStringLiteral("id_towaru"), p.stockId},
                                                {QStringLiteral("wyroznik"), kGood}});
    }
    transaction.commit();
}

void deleteItem(db::Connection& connection, const ItemRow& row) {
    db::Transaction transaction(connection);
    // Runs before the stock is touched: when the row is gone the exception leaves here, and no
    // quantity is given back for an item that was not deleted.
    connection.executeOnRow(sql::kItemDelete, {{QStringLiteral("id"), row.documentId},
                                               {QStringLiteral("id_towaru"), orNull(row.stockId)},
                                               {QStringLiteral("nazwa"), orNull(row.name)},
                                               {QStringLiteral("ilosc"), orNull(row.quantity)},
                                               {QStringLiteral("cena"), orNull(row.price)}});
    // An item without a stock row has nothing to give back to, and a missing quantity gives back
    // 0.
    if (row.stockId)
        connection.execute(sql::kStockGiveBack,
                           {{QStringLiteral("xIlosc"), row.quantity.value_or(QStringLiteral("0"))},
                            {QStringLiteral("id_towaru"), *row.stockId},
                            {QStringLiteral("wyroznik"), kGood}});
    transaction.commit();
}

std::optional<QString> oversellQuestion(db::Connection& connection, qint64 stockId, double more,
                                        double itemQuantity) {
    // Only the increase is compared, because the old quantity has already left the stock. With 2
    // in stock and an item raised from 5 to 8, more is 3 and the question is asked, naming 8.
    if (more <= 0)
        return std::nullopt;
    const db::ResultSet rs = connection.query(sql::kStockOf, {{QStringLiteral("id"), stockId}});
    if (rs.empty() || rs.text(0, "wyroznik") != kGood)
        return std::nullopt;
    const double inStock = rs.isNull(0, "ilosc") ? 0.0 : rs.floating(0, "ilosc");
    // Compared in ten-thousandths, as stored: 0.1 + 0.2 must not fall short of 0.3.
    if (std::llround(inStock * 10000) >= std::llround(more * 10000))
        return std::nullopt;
    QString unit = rs.text(0, "jm").trimmed();
    if (!unit.isEmpty())
        unit.prepend(u' ');
    // "szt." ends the sentence with its own dot.
    if (!unit.endsWith(u'.'))
        unit += u'.';
    return QStringLiteral("Na stanie jest %1%2 Sprzedać %3 mimo to?")
        .arg(plainQuantity(inStock), unit, plainQuantity(itemQuantity));
}

// A quantity of 25000 is sent as "2.5000". The caller's transaction covers the move, as in
// correction::store().
void takeFromStock(db::Connection& connection, qint64 stockId, qint64 quantity) {
    connection.execute(sql::kStockMoveByDifference,
                       {{QStringLiteral("roznica"), decimalText(quantity, 4)},
                        {QStringLiteral("id_towaru"), stockId},
                        {QStringLiteral("wyroznik"), kGood}});
}

// A positive difference takes from stock, a negative one gives back: 5 edited down to 3 sends
// "-2.0000", and two units return.
void moveStockAfterEdit(db::Connection& connection, qint64 stockId, double newQuantity,
                        double oldQuantity) {
    // Quantities carry four decimals; the text keeps the difference exact.
    connection.execute(
        sql::kStockMoveByDifference,
        {{QStringLiteral("roznica"), QString::number(newQuantity - oldQuantity, 'f', 4)},
         {QStringLiteral("id_towaru"), stockId},
         {QStringLiteral("wyroznik"), kGood}});
}

} // namespace tav::sales::items
