#include "printhelper.h"

#include "asynctask.h"
#include "global.h"
#include "messageservice.h"
#include "polishformat.h"
#include "salesdocpdf.h"
#include "scopeexit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace tav::pdf {

namespace {

DocumentOpener& installedOpener() {
    static DocumentOpener opener;
    return opener;
}

QString noViewerMessage(const QString& path) {
    return QStringLiteral(
               "Nie znaleziono programu do otwarcia pliku PDF.\nPlik został zapisany: ") +
           path;
}

// The desktop's opener, started without a shell, so the path is never read
// as anything but a file. It tells that no program takes PDF files only by
// its exit status, and that can come long after this returns (in a plain
// X session it waits for the viewer it started), so the answer is watched
// for and reported when it arrives.
bool openWithDesktop(const QString& path) {
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(QStringLiteral("xdg-open"));
    opener->setArguments({path});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, path](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             messages().message(noViewerMessage(path));
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener,
                     [opener, path](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         messages().message(noViewerMessage(path));
                         opener->deleteLater();
                     });
    // A viewer still open at exit stays open; only the opener is let go.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, opener,
                     [opener] {
                         opener->disconnect();
                         opener->kill();
                         opener->waitForFinished(1000);
                     });
    opener->start();
    return true;
}

} // namespace

void setDocumentOpener(DocumentOpener opener) {
    installedOpener() = std::move(opener);
}

void openDocument(const QString& path) {
    const DocumentOpener& opener = installedOpener();
    const bool opened = opener ? opener(path) : openWithDesktop(path);
    if (!opened)
        messages().message(QStringLiteral("Nie można otworzyć pliku: ") + path);
}

bool generateAndOpen(QWidget* parent, const QString& fileName,
                     const std::function<void()>& generate, const std::function<void()>& showWait,
                     const std::function<void()>& hideWait) {
    // On a new account the documents folder often does not exist yet.
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder)) {
        messages().error(QStringLiteral("Nie można utworzyć folderu wydruków: ") + folder);
        return false;
    }
    if (showWait)
        showWait();
    {
        const ScopeExit hide{[&] {
            if (hideWait)
                hideWait();
        }};
        const bool stopped =
            ui::runBusy(parent, QStringLiteral("Trwa tworzenie pliku PDF…"), [&](ui::Progress& p) {
                generate();
                return p.stopRequested();
            });
        // A file the user no longer wanted is not left behind half-noticed.
        if (stopped) {
            QFile::remove(fileName);
            throw ui::Cancelled();
        }
    }
    if (!QFileInfo::exists(fileName)) {
        messages().message(QStringLiteral("Plik nie istnieje: ") + fileName);
        return false;
    }
    openDocument(fileName);
    return true;
}

void printSalesDocument(QWidget* parent, db::Connection& connection, const db::DataSet& salesList,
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
    printSalesDocument(parent, connection, kind, id, issueDate, showWait, hideWait);
}

void printSalesDocument(QWidget* parent, db::Connection& connection, const QString& kind, qint32 id,
                        const QDate& issueDate, const std::function<void()>& showWait,
                        const std::function<void()>& hideWait) {
    const QString fileName = salesDocumentFileName(settings().PDirectory, kind, id, issueDate);
    generateAndOpen(
        parent, fileName, [&] { GeneratePDF(connection, fileName, id); }, showWait, hideWait);
}

} // namespace tav::pdf
