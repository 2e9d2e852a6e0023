#pragma once

#include "connection.h"
#include "dataset.h"

#include <QString>

#include <memory>
#include <optional>

// Adding and deleting contractors as single steps that another workstation
// cannot slip between: the duplicate-NIP check and its insert, the count of
// a contractor's documents and its delete.
namespace tav::contractors {

struct NewContractor {
    QString nip;
    QString nazwa;
    QString adres;
    QString kod;
    QString miasto;
    QString email;
    QString osoba;
    QString kontakt;
    QString www;
    QString skrot;
    QString uwagi;
    QString kraj = QStringLiteral("PL");
    QString nrVatUe; // a buyer in another EU state
    QString nrId;    // a buyer outside the EU
    bool jst = false;
    bool gv = false;
};

// Whether a contractor with this NIP exists; a blank NIP never does.
bool nipExists(db::Connection& connection, const QString& nip);

// Inserts the contractor and returns its id; nothing (and no insert) when a
// contractor with the same non-blank NIP exists. The NIP column has no unique
// key, so the check and the insert run under a server lock named for the NIP:
// two workstations adding one NIP at once store it once.
std::optional<qint64> insertContractor(db::Connection& connection, const NewContractor& c);

// The server lock adding a contractor takes for its NIP; nothing for a blank
// NIP. Edits that give a contractor another NIP take the same one, so an add
// and an edit cannot both store one NIP.
std::shared_ptr<db::NamedLock> lockNip(db::Connection& connection, const QString& nip);

// For an edit of contractor id that changes its NIP to nip: holds the NIP's
// lock and refuses, with a Polish message, a NIP another contractor has.
std::shared_ptr<void> claimNip(db::Connection& connection, const QString& nip, qint64 id);

enum class DeleteOutcome { Deleted, HasDocuments };

// Deletes the contractor unless it is the buyer of a sales document. The
// count and the delete are one transaction holding the contractor's row and
// its documents' index range, so a document cannot be added or given this
// buyer in between. Deleting a contractor that is already gone throws
// db::RowGoneError.
DeleteOutcome deleteContractor(db::Connection& connection, qint64 id);

// Reopens list on every contractor (typed text empty after trimming) or on
// those whose short name, name or NIP contains the text, taken literally.
// The contractors tab and the new document and new cost dialogs search alike.
void searchContractors(db::DataSet& list, const QString& typed);

} // namespace tav::contractors
