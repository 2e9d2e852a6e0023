#pragma once

#include "connection.h"
#include "money.h"

#include <QString>

#include <optional>
#include <vector>

// The items of a sales document and the stock they move. Goods (wyroznik
// "t") follow every change; services never do, and stock may go below zero.
namespace tav::sales::items {

// A stock row ticked in the item picker, as the new item copies it.
struct PickedStock {
    qint64 stockId = 0;
    QString name;
    QString unitId; // empty when the stock row has no unit
    Money price;
    // None when the stock row has no readable rate: the item then has none
    // either, and a VAT payer's invoice refuses it instead of taxing it at 0 %.
    std::optional<int> vat = 0;
};

// Adds each picked row to the document with quantity 1 and takes one unit
// of each good out of stock. A stock row that is already an item of the
// document raises that item's quantity by 1 instead: a second row with the
// same (id, id_towaru) could not be told apart from the first later on.
// All rows or none are stored.
void addItems(db::Connection& connection, qint64 documentId,
              const std::vector<PickedStock>& picked);

// One item exactly as the item list shows it. Items have no key of their
// own, so a row is found again by all the values it was read with.
struct ItemRow {
    qint64 documentId = 0;
    std::optional<QString> stockId;
    std::optional<QString> name;
    std::optional<QString> quantity; // the server's decimal text, e.g. "2.5000"
    std::optional<QString> price;
};

// Deletes the item and gives its quantity back to the stock of a good, both
// or neither. Throws db::RowGoneError when the row is no longer stored as it
// was read: then nothing changes.
void deleteItem(db::Connection& connection, const ItemRow& row);

// After an edited item was written back: the good's stock moves by the
// opposite of the quantity's change.
void moveStockAfterEdit(db::Connection& connection, qint64 stockId, double newQuantity,
                        double oldQuantity);

// Takes `quantity` (in 1/10000, negative to give back) of a good out of
// stock; a service's stock row does not move.
void takeFromStock(db::Connection& connection, qint64 stockId, qint64 quantity);

// When selling `more` of a stock row takes a good's stock below zero: the
// question to ask first ("Na stanie jest 22 szt. Sprzedać 1000 mimo to?",
// with the item's whole quantity). Nothing for services, for enough stock,
// for no more sold, or for a stock row that is gone.
std::optional<QString> oversellQuestion(db::Connection& connection, qint64 stockId, double more,
                                        double itemQuantity);

} // namespace tav::sales::items
