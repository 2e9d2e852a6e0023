#pragma once

#include "tailfirstlist.h"

#include <QString>

// The statements of the sales tab. Column names are what the grids and the
// code address, so they stay exactly as they are.
namespace tav::sales::sql {

// The document list (ZQuery1): one row per document with its buyer, payment
// form and net total; outer joins keep a document without any of them. The
// total is looked up per document through the (id, ilosc, cena) index rather
// than by grouping every item of every document on each refresh.
extern const QString kDocumentList;
// Only the invoices KSeF has not given a number yet, so none is forgotten.
extern const QString kDocumentListNotInKsef;
// The same list in parts: the last :rows documents, and the documents whose
// id lies below :before, their value summed apart in one pass over the item
// index, which costs less than looking up each document's items.
extern const QString kDocumentListTail;
RowsBefore documentListBefore();
// The items of one document (ZQuery2), parameter :xid.
extern const QString kItems;
// The buyer of the current document (ZQuery10), parameter :ID.
extern const QString kBuyer;
// All payment forms, in the order the server returns them.
extern const QString kPaymentForms;
// The remaining limit of month mm ("05") of year yyyy ("2025") in its first
// form, which groups every item of every document. The tab reads the limit
// through limits::LimitStatus; this form stays as the reference that the
// identity test and the benchmark compare with.
QString remainingLimit(const QString& mm, const QString& yyyy);

// The symbol of the payment form named :nazwa (the lowest, should a name repeat).
extern const QString kPaymentFormSymbol;
// The user's paid mark (:zaplacono 0 or 1) of document :id.
extern const QString kMarkPaid;

// The new document: the buyer's row held in share mode while the document is
// stored (a contractor delete waits for it), the last number, the insert.
extern const char* const kLockBuyer;
extern const char* const kLastNumber;
extern const char* const kInsertDocument;
// The item picker's stock list.
extern const QString kStockList;

// Items of a document and the stock they move (documentitems.cpp).
extern const char* const kItemRaiseExisting;
extern const char* const kItemInsert;
extern const char* const kStockTakeOne;
extern const char* const kStockGiveBack;
extern const char* const kStockMoveByDifference;
// The one row read, even when an older document holds two rows of the same
// stock item: those differ at least in quantity, price or name.
extern const char* const kItemDelete;
extern const char* const kStockOf;
// Writes an edited row of the item list back: ":col" is the new value of a
// list column, ":OLD_col" the value it was read with.
extern const QString kItemWriteBack;

} // namespace tav::sales::sql
