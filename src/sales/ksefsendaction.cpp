#include "ksefsendaction.h"

#include "asynctask.h"
#include "docnumber.h"
#include "global.h"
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
    if (salesList.fieldByName("R.Dok").AsString() != QLatin1String("f")) {
        messages().message(QStringLiteral("Do KSeF wysyła się tylko dokumenty rodzaju „Faktura”."));
        return;
    }
    const auto id = qint32(salesList.fieldByName("ID").AsInteger());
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
                options.cancelled = [&progress] { return progress.stopRequested(); };
                options.step = [&progress](const QString& text) { progress.setText(text); };
                return ksef::sendDocument(connection, id, options);
            });
        messages().message(QStringLiteral("KSeF przyjął fakturę.\nNumer KSeF: ") + number);
    } catch (const ksef::KsefFailure& f) {
        if (f.details().isEmpty())
            messages().error(f.message());
        else
            messages().errorWithDetails(f.message(), f.details());
    }
}

bool mayChangeDocument(db::Connection& connection, const db::DataSet& salesList) {
    if (!salesList.active() || salesList.isEmpty() ||
        salesList.fieldByName("R.Dok").AsString() != QLatin1String("f"))
        return true;
    if (!ksef::isLockedByKsef(connection, qint32(salesList.fieldByName("ID").AsInteger())))
        return true;
    messages().message(ksef::lockedMessage());
    return false;
}

} // namespace tav::sales
