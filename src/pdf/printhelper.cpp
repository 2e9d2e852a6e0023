#include "printhelper.h"

#include "global.h"
#include "messageservice.h"
#include "polishformat.h"
#include "salesdocpdf.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <stdexcept>

namespace tav::pdf {

namespace {

DocumentOpener& installedOpener() {
    static DocumentOpener opener;
    return opener;
}

} // namespace

void setDocumentOpener(DocumentOpener opener) {
    installedOpener() = std::move(opener);
}

void openDocument(const QString& path) {
    const DocumentOpener& opener = installedOpener();
    // The platform's open-document service: no shell, the path is never
    // interpreted as anything but a file.
    const bool opened =
        opener ? opener(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        messages().message(QStringLiteral("Nie można otworzyć pliku: ") + path);
}

bool generateAndOpen(const QString& fileName, const std::function<void()>& generate,
                     const std::function<void()>& showWait, const std::function<void()>& hideWait) {
    if (showWait)
        showWait();
    auto hide = [&] {
        if (hideWait)
            hideWait();
    };
    try {
        generate();
    } catch (...) {
        hide();
        throw;
    }
    hide();
    if (!QFileInfo::exists(fileName)) {
        messages().message(QStringLiteral("Plik nie istnieje: ") + fileName);
        return false;
    }
    openDocument(fileName);
    return true;
}

void printSalesDocument(db::Connection& connection, const db::DataSet& salesList,
                        const std::function<void()>& showWait,
                        const std::function<void()>& hideWait) {
    const QString kind = salesList.fieldByName("R.Dok").AsString();
    const auto id = qint32(salesList.fieldByName("ID").AsInteger());
    const QString issued = salesList.fieldByName("Data wyst.").AsString();
    const QDate issueDate = fmt::parseDate(issued);
    if (!issueDate.isValid()) {
        throw std::runtime_error(
            QStringLiteral("„%1” nie jest poprawną datą").arg(issued).toStdString());
    }
    printSalesDocument(connection, kind, id, issueDate, showWait, hideWait);
}

void printSalesDocument(db::Connection& connection, const QString& kind, qint32 id,
                        const QDate& issueDate, const std::function<void()>& showWait,
                        const std::function<void()>& hideWait) {
    const QString fileName = salesDocumentFileName(PDirectory, kind, id, issueDate);
    generateAndOpen(
        fileName, [&] { GeneratePDF(connection, fileName, id); }, showWait, hideWait);
}

} // namespace tav::pdf
