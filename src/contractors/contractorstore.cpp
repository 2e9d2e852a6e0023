#include "contractorstore.h"

namespace tav::contractors {

namespace {

const char* const kInsert =
    "INSERT INTO tav_kontrahenci "
    "(NIP, nazwa, adres, kod, miasto, `e-mail`, osoba, kontakt, www, skrot, uwagi) "
    "VALUES (:NIP, :nazwa, :adres, :kod, :miasto, :email, :osoba, :kontakt, :www, "
    ":skrot, :uwagi)";

// Locking reads: the delete waits for a document being stored for this
// buyer, and a document stored later waits for the delete (it reads the
// buyer's row in share mode).
const char* const kLockContractor = "SELECT id FROM tav_kontrahenci WHERE id = :id FOR UPDATE";
const char* const kCountDocuments = "SELECT COUNT(*) AS liczba FROM tav_sprzedaz "
                                    "WHERE nr_kontrahenta = :zmiennaid LOCK IN SHARE MODE";
const char* const kDelete = "DELETE FROM tav_kontrahenci WHERE id = :idKontr";

} // namespace

bool nipExists(db::Connection& connection, const QString& nip) {
    const QString trimmed = nip.trimmed();
    if (trimmed.isEmpty())
        return false;
    const db::ResultSet rs = connection.query("SELECT COUNT(*) FROM tav_kontrahenci WHERE NIP = :nip",
                                              {{QStringLiteral("nip"), trimmed}});
    return rs.integer(0, 0) > 0;
}

std::optional<qint64> insertContractor(db::Connection& connection, const NewContractor& c) {
    std::optional<db::NamedLock> lock;
    // Private persons without a NIP are never duplicates and need no lock.
    if (!c.nip.trimmed().isEmpty())
        lock.emplace(connection, QStringLiteral("tav_nip:"), c.nip.trimmed(), 10,
                     "Nie można teraz sprawdzić NIP: inne stanowisko właśnie zapisuje "
                     "kontrahenta. Spróbuj ponownie.");
    if (nipExists(connection, c.nip))
        return std::nullopt;
    connection.execute(kInsert, {{QStringLiteral("NIP"), c.nip},
                                 {QStringLiteral("nazwa"), c.nazwa},
                                 {QStringLiteral("adres"), c.adres},
                                 {QStringLiteral("kod"), c.kod},
                                 {QStringLiteral("miasto"), c.miasto},
                                 {QStringLiteral("email"), c.email},
                                 {QStringLiteral("osoba"), c.osoba},
                                 {QStringLiteral("kontakt"), c.kontakt},
                                 {QStringLiteral("www"), c.www},
                                 {QStringLiteral("skrot"), c.skrot},
                                 {QStringLiteral("uwagi"), c.uwagi}});
    // Autocommit: stored before the lock goes, so the next check sees it.
    return qint64(connection.lastInsertId());
}

DeleteOutcome deleteContractor(db::Connection& connection, qint64 id) {
    const db::Params key{{QStringLiteral("id"), id}};
    db::Transaction transaction(connection);
    if (connection.query(kLockContractor, key).empty())
        throw db::RowGoneError();
    const db::ResultSet count =
        connection.query(kCountDocuments, {{QStringLiteral("zmiennaid"), id}});
    if (count.integer(0, "liczba") > 0)
        return DeleteOutcome::HasDocuments;
    connection.executeOnRow(kDelete, {{QStringLiteral("idKontr"), id}});
    transaction.commit();
    return DeleteOutcome::Deleted;
}

} // namespace tav::contractors
