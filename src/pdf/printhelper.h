#pragma once

#include "connection.h"
#include "dataset.h"

#include <QDate>
#include <QString>

#include <functional>

class QWidget;

// How a generated PDF reaches the user: the wait indicator around the
// generation, then the desktop's viewer.
namespace tav::pdf {

// Opens `path` with the desktop's default application; false when the
// desktop refused. Tests and headless runs install their own. The desktop's
// own opener (xdg-open) reports later, through the message service, when no
// program could open the file, naming the file.
using DocumentOpener = std::function<bool(const QString& path)>;
// An empty opener restores the desktop's open-document service.
void setDocumentOpener(DocumentOpener opener);

// Hands the file to the installed opener; a refusal is shown as
// "Nie można otworzyć pliku: " with the path.
void openDocument(const QString& path);

// Creates the folder of `fileName` when it is missing (a folder that cannot
// be created is reported as an error, the result is false, nothing runs).
// Then shows the wait indicator, runs `generate` off the GUI thread behind the
// modal busy window over `parent` (so `generate` must not touch widgets),
// hides the indicator on every path (an error of `generate` then passes on).
// "Przerwij" cannot stop a generator half-way; the file it wrote is removed
// and ui::Cancelled passes on. When the file exists it is opened and the
// result is true; otherwise "Plik nie istnieje: " with the path is shown and
// the result is false. Empty callbacks are skipped.
bool generateAndOpen(QWidget* parent, const QString& fileName,
                     const std::function<void()>& generate, const std::function<void()>& showWait,
                     const std::function<void()>& hideWait);

// The "Drukuj" button of the sales tab: prints the document of the list's
// current row (columns "R.Dok", "ID", "Data wyst.") to the documents folder
// PDirectory as kind_id_yyyy.pdf and opens it. An empty list or an issue
// date that does not read as dd.mm.yyyy stops with an error before anything
// is written.
void printSalesDocument(QWidget* parent, db::Connection& connection, const db::DataSet& salesList,
                        const std::function<void()>& showWait,
                        const std::function<void()>& hideWait);

// The same for a document given by its kind letter, id and issue date.
void printSalesDocument(QWidget* parent, db::Connection& connection, const QString& kind, qint32 id,
                        const QDate& issueDate, const std::function<void()>& showWait,
                        const std::function<void()>& hideWait);

} // namespace tav::pdf
