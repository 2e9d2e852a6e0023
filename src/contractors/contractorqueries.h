#pragma once

#include <QString>

// The statements of the contractors subsystem, and the contractor list and
// search that the new document and new cost dialogs show as well.
namespace tav::contractors::sql {

// Every contractor, in the server's order: a contractor just added comes last.
extern const QString kList;
// Every contractor by name.
extern const QString kListByName;
// Contractors whose short name, name or NIP contains :szukaj (passed through
// db::escapeLike, so the user's text is taken literally).
extern const QString kSearch;

// Net turnover over all the contractor's documents (:IdKontr), of every kind
// and year. No row at all when the contractor has no items sold.
extern const QString kTurnover;
// Documents of the buyer :zmiennaid, asked before a delete.
extern const QString kCountDocuments;

// contractorstore: NIP check, insert and the locked delete.
extern const char* const kCountNip;
// Contractors other than :id with the NIP :nip.
extern const char* const kOtherWithNip;
extern const char* const kInsert;
// Locking reads: the delete waits for a document being stored for this
// buyer, and a document stored later waits for the delete (it reads the
// buyer's row in share mode).
extern const char* const kLockContractor;
extern const char* const kCountDocumentsLocked;
extern const char* const kDelete;

// The pickers' change of buyer (:idkontr) of a document or a cost (:IdDok).
extern const QString kSetDocumentBuyer;
extern const QString kSetCostSupplier;

// The contractor's documents for the sales summary (:nr_kontrahenta).
extern const QString kDocuments;

} // namespace tav::contractors::sql
