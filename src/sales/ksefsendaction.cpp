/*
 * Sends the selected sales document to KSeF and decides whether a document or its items may still
 * be edited. Each refusal shows its own message before returning, so callers just stop.
 * mayChangeItems() builds on mayChangeDocument() and is the stricter of the two.
 */
#include "ksefsendaction.h"

#include "asynctask.h"
#include "correctionchain.h"
#include "docnumber.h"
#include "global.h"
#include "issued.h"
#include "ksefsend.h"
#include "ksefsettings.h"
#include "messageservice.h"

#include <QDir>

namespace tav::sales {

void sendCurrentDocument(QWidget* parent, db::Connection& connection,
                         const db::DataSet& salesList) {
    if (!salesList.active() || salesList.isEmpty()) {
        messages().message(QStringLiteral("Brak dokumentu do wysłania."));
        return;
    }
    const QString kind = salesList.fieldByName("R.Dok").AsString();
    if (kind != QLatin1String("f") && kind != QLatin1String(ksef::kCorrectionKind)) {
        messages().message(QStringLiteral("Do KSeF wysyła się tylko dokumenty rodzaju „Faktura” "
                                          "i faktury korygujące."));
        return;
    }
    const auto id = qint32(salesList.fieldByName("ID").AsInteger());
    // Settings are loaded at each send, from the working directory of the program.
    const ksef::KsefSettings settings = ksef::loadKsefSettings(QDir::currentPath());
    if (settings.token.isEmpty()) {
        messages().message(QStringLiteral("Nie ustawiono tokena KSeF. Wpisz go w ustawieniach "
                                          "systemu, na karcie „KSeF”."));
        return;
    }
    ksef::ClientOptions options;
    options.environment = settings.environment;
    options.token = settings.token;
    try {
        const QString number = ui::runBusy(
            parent, QStringLiteral("Wysyłanie faktury do KSeF…"), [&](ui::Progress& progress) {
                // Both callbacks hold a reference to progress, which belongs to this run, while
                // options outlives it; options must not be used for another call afterwards.
                options.cancelled = [&progress] { return progress.stopRequested(); };
                options.step = [&progress](const QString& text) { progress.setText(text); };
                return ksef::sendDocument(connection, id, options);
            });
        // Only KsefFailure becomes a message here; any other exception, such as one from the
        // database, goes on to the caller.
        messages().message(QStringLiteral("KSeF przyjął fakturę.\nNumer KSeF: ") + number);
    } catch (const ksef::KsefFailure& f) {
        if (f.details().isEmpty())
            messages().error(f.message());
        else
            messages().errorWithDetails(f.message(), f.details());
    }
}

namespace {

const QString kCorrectionFixed = QStringLiteral(
    "Faktury korygującej nie zmienia się. Kolejną zmianę wprowadza się następną korektą: "
    "zaznacz korygowaną fakturę i naciśnij „Korekta”.");

} // namespace

// With no document selected there is nothing to protect, so the answer is yes. A correction is
// refused by its kind alone, and only an invoice of kind "f" costs a query for the KSeF lock.
bool mayChangeDocument(db::Connection& connection, const db::DataSet& salesList) {
    if (!salesList.active() || salesList.isEmpty())
        return true;
    const QString kind = salesList.fieldByName("R.Dok").AsString();
    if (kind == QLatin1String(ksef::kCorrectionKind)) {
        messages().message(kCorrectionFixed);
        return false;
    }
    if (kind != QLatin1String("f"))
        return true;
    if (!ksef::isLockedByKsef(connection, qint32(salesList.fieldByName("ID").AsInteger())))
        return true;
    messages().message(ksef::lockedMessage());
    return false;
}

bool mayChangeItems(db::Connection& connection, const db::DataSet& salesList) {
    if (!mayChangeDocument(connection, salesList))
        return false;
    // Checked again because mayChangeDocument() also says yes when the list is closed or empty,
    // and then there is no row to read the kind from.
    if (!salesList.active() || salesList.isEmpty() ||
        salesList.fieldByName("R.Dok").AsString() != QLatin1String("f"))
        return true;
    // An invoice can be issued without being locked by KSeF, for instance when it was only
    // printed: its header may then still change, its items not.
    if (!ksef::isIssued(connection, int(salesList.fieldByName("ID").AsInteger())))
        return true;
    messages().message(QStringLiteral(
        "Ta faktura została już wystawiona (wydrukowana, wyeksportowana albo wysłana do KSeF), "
        "więc jej pozycji i kwot nie można zmienić. Zmianę wprowadza się fakturą korygującą: "
        "przycisk „Korekta”."));
    return false;
}

} // namespace tav::sales
