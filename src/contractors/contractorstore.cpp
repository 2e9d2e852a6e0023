/*
 * Holds the database steps for contractors: the duplicate-NIP check, insert, delete and list
 * search. Adding and changing a NIP both go through lockNip, which keeps their check and write
 * together, while deleting relies on row locks within a transaction. The locks only help if taken
 * before the check and kept until the write is stored.
 */
#include "contractorstore.h"

#include "contractorqueries.h"
#include "nip.h"

#include <stdexcept>

namespace tav::contractors {

bool nipExists(db::Connection& connection, const QString& nip) {
    // A blank NIP is answered without asking the server, so any number of contractors may have
    // none.
    const QString trimmed = nip.trimmed();
    if (trimmed.isEmpty())
        return false;
    const db::ResultSet rs = connection.query(sql::kCountNip, {{QStringLiteral("nip"), trimmed}});
    return rs.integer(0, 0) > 0;
}

std::shared_ptr<db::NamedLock> lockNip(db::Connection& connection, const QString& nip) {
    // Private persons without a NIP are never duplicates and need no lock.
    if (nip.trimmed().isEmpty())
        return nullptr;
    // The lock name is built from the trimmed NIP, so "123" and "123 " compete for the same lock.
    // Callers have to pass the NIP in the same form for the lock to work between them.
    return std::make_shared<db::NamedLock>(
        connection, QStringLiteral("tav_nip:"), nip.trimmed(), 10,
        "Nie można teraz sprawdzić NIP: inne stanowisko właśnie zapisuje "
        "kontrahenta. Spróbuj ponownie.");
}

std::shared_ptr<void> claimNip(db::Connection& connection, const QString& nip, qint64 id) {
    auto lock = lockNip(connection, nip);
    // A null lock means a blank NIP, so the query is skipped and null is returned. Excluding id
    // lets a contractor keep its own NIP. When this throws, the local lock goes with it.
    if (lock && connection
                        .query(sql::kOtherWithNip,
                               {{QStringLiteral("nip"), nip.trimmed()}, {QStringLiteral("id"), id}})
                        .integer(0, 0) > 0)
        throw std::runtime_error(
            QStringLiteral("Kontrahent z NIP %1 już istnieje. Nie można nadać tego NIP "
                           "drugiemu kontrahentowi.")
                .arg(nip.trimmed())
                .toStdString());
    // The caller must hold this pointer until its update is stored; the void type hides what kind
    // of lock it is.
    return lock;
}

std::optional<qint64> insertContractor(db::Connection& connection, const NewContractor& c) {
    // Taken before the check and held to the end of the function, so it covers the insert as well.
    const auto lock = lockNip(connection, c.nip);
    if (nipExists(connection, c.nip))
        return std::nullopt;
    connection.execute(sql::kInsert, {{QStringLiteral("NIP"), c.nip},
                                      {QStringLiteral("nazwa"), c.nazwa},
                                      {QStringLiteral("adres"), c.adres},
                                      {QStringLiteral("kod"), c.kod},
                                      {QStringLiteral("miasto"), c.miasto},
                                      {QStringLiteral("email"), c.email},
                                      {QStringLiteral("osoba"), c.osoba},
                                      {QStringLiteral("kontakt"), c.kontakt},
                                      {QStringLiteral("www"), c.www},
                                      {QStringLiteral("skrot"), c.skrot},
                                      {QStringLiteral("uwagi"), c.uwagi},
                                      {QStringLiteral("kraj"), c.kraj},
                                      {QStringLiteral("nr_vat_ue"), c.nrVatUe},
                                      {QStringLiteral("nr_id"), c.nrId},
                                      {QStringLiteral("jst"), int(c.jst)},
                                      {QStringLiteral("gv"), int(c.gv)}});
    // Autocommit: stored before the lock goes, so the next check sees it.
    return qint64(connection.lastInsertId());
}

// The contractor's row is locked first, then its documents are counted, then it is deleted.
// Throwing or returning HasDocuments leaves before the commit, with nothing deleted.
DeleteOutcome deleteContractor(db::Connection& connection, qint64 id) {
    const db::Params key{{QStringLiteral("id"), id}};
    db::Transaction transaction(connection);
    if (connection.query(sql::kLockContractor, key).empty())
        throw db::RowGoneError();
    const db::ResultSet count =
        connection.query(sql::kCountDocumentsLocked, {{QStringLiteral("zmiennaid"), id}});
    if (count.integer(0, "liczba") > 0)
        return DeleteOutcome::HasDocuments;
    connection.executeOnRow(sql::kDelete, {{QStringLiteral("idKontr"), id}});
    transaction.commit();
    return DeleteOutcome::Deleted;
}

void searchContractors(db::DataSet& list, const QString& typed) {
    const QString text = typed.trimmed();
    list.close();
    // kList is opened without parameters while kSearch gets two, so those of the previous search
    // are cleared before the SQL changes.
    list.clearParams();
    if (text.isEmpty()) {
        list.setSql(sql::kList);
    } else {
        list.setSql(sql::kSearch);
        list.setParam(QStringLiteral("szukaj"), db::escapeLike(text));
        // The text is searched a second time in normalized form, since a NIP may be typed in
        // another form than the stored one.
        list.setParam(QStringLiteral("nip"), db::escapeLike(nip::normalize(text)));
    }
    list.open();
}

} // namespace tav::contractors
