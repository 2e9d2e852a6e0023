/*
 * Exports the sales list's current row as a KSeF file: two guards end with a message, then the
 * row's id and the target folder go to exportInvoice, run through the caller's runner or directly.
 */
#include "ksefaction.h"

#include "docnumber.h"
#include "global.h"
#include "ksefexport.h"
#include "messageservice.h"

namespace tav::ksef {

void exportCurrentDocument(db::Connection& connection, const db::DataSet& salesList,
                           const WorkRunner& offGuiThread) {
    if (!salesList.active() || salesList.isEmpty()) {
        messages().message(QStringLiteral("Brak dokumentu do eksportu."));
        return;
    }
    const QString kind = salesList.fieldByName("R.Dok").AsString();
    if (kind != QLatin1String("f") && kind != QLatin1String("k")) {
        const QString name = sales::kindName(kind);
        messages().message(
            QStringLiteral("Do KSeF wysyła się tylko dokumenty rodzaju „Faktura”.") +
            (name.isEmpty() ? QString() : QStringLiteral("\nTen dokument to „%1”.").arg(name)));
        return;
    }
    const auto id = qint32(salesList.fieldByName("ID").AsInteger());
    const QString folder = settings().PDirectory;
    QString path;
    // Id and folder are read beforehand, so the work itself touches neither the list nor the
    // settings. It captures by reference, so a runner must finish it before returning: path is
    // read right after.
    const auto work = [&] { path = exportInvoice(connection, id, folder); };
    if (offGuiThread)
        offGuiThread(work);
    else
        work();
    messages().message(QStringLiteral("Zapisano plik KSeF:\n") + path);
}

} // namespace tav::ksef
