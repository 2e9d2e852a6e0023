/*
 * Runs the backup window's three jobs: writing a dump, importing one and checking one. The button
 * handlers collect a folder or file from Edit1 or Edit2, settle the questions with the user and
 * pass conn() to the matching job method. That method gives the work to ui::runBusy, waits for its
 * result, then updates a progress bar and reports. The jobs share one connection, so they must not
 * overlap. An import takes an extra step first, in which existing data are saved to an automatic
 * dump.
 */
#include "backup.h"

#include "ui_backup.h"

#include "asynctask.h"
#include "autodump.h"
#include "dialogs.h"
#include "handlers.h"
#include "messageservice.h"
#include "scopeexit.h"
#include "sqldump.h"
#include "sqlimport.h"
#include "verify.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QShowEvent>

#include <algorithm>
#include <atomic>

namespace tav {

TBackup* FormBackup = nullptr;

TBackup::TBackup(QWidget* owner, db::Connection* connection)
    : QDialog(owner), ui_(std::make_unique<Ui::TBackup>()), connection_(connection) {
    ui_->setupUi(this);

    // Both choosers are children of the window, which deletes them. They are made once and reused,
    // and the buttons set their starting folder before each run.
    SelectDirectoryDialog1 = new QFileDialog(this);
    SelectDirectoryDialog1->setObjectName(QStringLiteral("SelectDirectoryDialog1"));
    SelectDirectoryDialog1->setFileMode(QFileDialog::Directory);
    SelectDirectoryDialog1->setOption(QFileDialog::ShowDirsOnly);
    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setDefaultSuffix(QStringLiteral("sql"));
    runDialog = [](QFileDialog& dialog) {
        // value(0) gives an empty string for an empty selection, the same answer as a cancel, so
        // callers need a single test.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TBackup::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TBackup::Button2Click));
    connect(ui_->Button3, &QPushButton::clicked, this, ui::handler(this, &TBackup::Button3Click));
    connect(ui_->BitBtn1, &QPushButton::clicked, this, ui::handler(this, &TBackup::BitBtn1Click));
    connect(ui_->Button4, &QPushButton::clicked, this, ui::handler(this, &TBackup::Button4Click));
    connect(ui_->Button5, &QPushButton::clicked, this, ui::handler(this, &TBackup::Button5Click));
    FormCreate();
}

TBackup::~TBackup() = default;

db::Connection& TBackup::conn() const {
    // Tested at each use, not in the constructor, because the window may be created first and get
    // its connection later through setConnection.
    if (!connection_)
        throw db::DbError("Brak połączenia z bazą danych");
    return *connection_;
}

QString TBackup::proposedFolder() {
    // Keep this equal to backup::automaticDumpFolder(), so that automatic dumps land in the folder
    // proposed for the user's own.
    return QString::fromLocal8Bit(qgetenv("HOME")) + QStringLiteral("/Dokumenty/backup_db");
}

void TBackup::FormCreate() {
    ui::centreOnScreen(this);
    ui_->Edit1->setText(proposedFolder());
    ui_->Edit2->clear();
}

void TBackup::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TBackup::FormShow() {
    // The import overwrites the data: its button must not look harmless.
    QFont font = ui_->BitBtn1->font();
    font.setBold(true);
    ui_->BitBtn1->setFont(font);
    QPalette palette = ui_->BitBtn1->palette();
    palette.setColor(QPalette::ButtonText, Qt::red);
    ui_->BitBtn1->setPalette(palette);
}

void TBackup::Button1Click() {
    SelectDirectoryDialog1->setDirectory(ui_->Edit1->text());
    const QString folder = runDialog(*SelectDirectoryDialog1);
    if (!folder.isEmpty())
        ui_->Edit1->setText(folder);
}

void TBackup::Button2Click() {
    const QString folder = ui_->Edit1->text();
    // makeFolder is asked only when the folder is missing; its false means the user has already
    // been told or has declined, so the handler ends silently.
    if (!QFileInfo(folder).isDir() && !makeFolder(folder))
        return;
    DumpFullMySQLDatabase(conn(), backup::dumpFileName(folder, QDateTime::currentDateTime()));
}

bool TBackup::makeFolder(const QString& folder) {
    // The proposed folder does not exist on a new account: the first backup
    // must not fail for that. A folder the user typed is made only on request.
    if (folder.trimmed().isEmpty()) {
        messages().message(backup::missingFolderMessage(folder));
        return false;
    }
    // The comparison is by text: the proposed path typed with a slash at its end counts as another
    // folder and is asked about.
    if (folder != proposedFolder() &&
        messages().question(backup::missingFolderMessage(folder) +
                            QStringLiteral("\nCzy utworzyć ten folder?")) != Answer::Yes)
        return false;
    // Creates missing parents too, so on a new account Dokumenty is made along with backup_db.
    if (!QDir().mkpath(folder)) {
        messages().error(QStringLiteral("Nie można utworzyć folderu ") + folder +
                         QStringLiteral(". Wybierz inny folder."));
        return false;
    }
    return true;
}

void TBackup::Button3Click() {
    // Starts in the folder from Edit1, because that is where Button2Click writes its dumps.
    OpenDialog1->setDirectory(ui_->Edit1->text());
    const QString file = runDialog(*OpenDialog1);
    if (!file.isEmpty())
        ui_->Edit2->setText(file);
}

// Shared by the import and the check, so both refuse the same input. The file is looked up at the
// click, as it may have vanished since it was chosen, and isFile turns down a folder as well.
QString TBackup::chosenDump() {
    const QString file = ui_->Edit2->text();
    if (file.isEmpty()) {
        messages().message(QStringLiteral("Nie wybrano pliku!"));
        return {};
    }
    if (!QFileInfo(file).isFile()) {
        messages().message(QStringLiteral("Plik ") + file + QStringLiteral("\nnie istnieje!"));
        return {};
    }
    return file;
}

// The order is choose, confirm, save, import. Declining the question therefore writes nothing, not
// even the automatic dump. When isCutOffDump is true or the database holds no rows, the saving
// step is skipped and ImportSQLDump still runs and reports its result.
void TBackup::BitBtn1Click() {
    const QString file = chosenDump();
    if (file.isEmpty())
        return;
    if (!messages().pytaniePolskie(QStringLiteral("Czy na pewno chcesz wczytać kopię danych?\n"
                                                  "Bieżące dane zostaną nadpisane!")))
        return;
    // Nothing the import replaces is lost: data already there go to a dump
    // of their own first, and the user learns where.
    if (!backup::isCutOffDump(file) && backup::databaseHoldsData(conn())) {
        // ImportSQLDump is reached only after this call has returned the file's path; an exception
        // leaves the method with the import not begun.
        const QString safety =
            ui::runBusy(this, QStringLiteral("Zapisywanie automatycznej kopii bieżących danych…"),
                        [this](ui::Progress& p) {
                            return backup::writeAutomaticDump(
                                conn(), QStringLiteral("przed_wczytaniem"),
                                [&p](int position, int count) { p.setValue(position, count); });
                        });
        messages().message(QStringLiteral("Bieżące dane zapisano w automatycznej kopii:\n") +
                           safety);
    }
    ImportSQLDump(conn(), file);
}

void TBackup::Button4Click() {
    close();
}

void TBackup::Button5Click() {
    const QString file = chosenDump();
    if (!file.isEmpty())
        VerifySQLDump(conn(), file);
}

namespace {

// "Wczytano 42% kopii" in the busy window, from the import's thread.
backup::ImportProgress fileProgress(ui::Progress& p, const QString& what) {
    // The returned function keeps last between calls, and starting at -1 lets 0% through as the
    // first report. It holds p by reference, so it must not be called after the busy task has
    // ended.
    return [&p, what, last = -1](qint64 read, qint64 total) mutable {
        // Multiplying before dividing keeps the whole-number result useful: 500 of 2000 gives
        // 50000 / 2000 = 25, while dividing first would give 0. An empty file counts as 100, which
        // avoids dividing by zero.
        const int percent = total > 0 ? static_cast<int>(read * 100 / total) : 100;
        // Reports only a new whole percent: with a total of 2000, reads of 100 and 110 both give
        // 5, so the second changes nothing in the window.
        if (percent == last)
            return;
        last = percent;
        p.setText(what.arg(percent));
        p.setValue(read, total);
    };
}

} // namespace

// The work runs on a thread of its own behind a modal "Proszę czekać" window
// whose "Przerwij" stops it as a failure would: the dump leaves no file, the
// import stops between statements with every table whole, the check drops
// its scratch copy. The window's session is used only while that modal
// window keeps everyone else away from it.
void TBackup::DumpFullMySQLDatabase(db::Connection& Conn, const QString& FileName) {
    // Declared first so that it runs last: the window closes after the closing message has been
    // shown, and also on the early return or when an exception passes through.
    const ScopeExit closeWhenDone{[this] { close(); }};

    // Written by the progress callback on the work's thread and read here afterwards, hence
    // atomic. It holds the total number of tables, not the current position.
    std::atomic<int> tables{0};
    QString written;
    try {
        written = ui::runBusy(this, QStringLiteral("Zapisywanie kopii bazy danych…"),
                              [&](ui::Progress& p) {
                                  return backup::dumpDatabase(
                                      Conn, FileName,
                                      [&](int position, int count) {
                                          tables = count;
                                          p.setText(QStringLiteral("Zapisywanie kopii bazy "
                                                                   "danych: tabela %1 z %2")
                                                        .arg(position)
                                                        .arg(count));
                                          p.setValue(position, count);
                                      },
                                      p.token());
                              });
    } catch (const backup::DumpStopped& e) {
        // A stop is reported as a plain message, and the early return skips the bar and the
        // finished message. Other exceptions are not caught here and go on to the caller.
        messages().message(QString::fromUtf8(e.what()));
        return;
    }
    // With no tables the callback may never run and the count stays 0. A QProgressBar whose
    // minimum and maximum are both 0 shows endless movement, so the maximum is at least 1: 12
    // tables give 12 of 12, none gives 0 of 1.
    ui_->ProgressBar1->setMaximum(std::max(tables.load(), 1));
    ui_->ProgressBar1->setValue(tables.load());
    messages().message(backup::dumpFinishedMessage(written));
}

void TBackup::ImportSQLDump(db::Connection& Conn, const QString& FileName) {
    ui_->ProgressBar2->setValue(0);
    const backup::ImportResult result =
        ui::runBusy(this, QStringLiteral("Wczytywanie kopii…"), [&](ui::Progress& p) {
            return backup::importDump(
                Conn, FileName, fileProgress(p, QStringLiteral("Wczytano %1% kopii")), p.token());
        });
    // The bar was reset at the start, so after any status but Done it stays at 0, while the
    // message below is shown for every status.
    if (result.status == backup::ImportResult::Done)
        ui_->ProgressBar2->setValue(100);
    messages().message(result.message());
}

void TBackup::VerifySQLDump(db::Connection& Conn, const QString& FileName) {
    ui_->ProgressBar2->setValue(0);
    const backup::VerifyResult result =
        ui::runBusy(this, QStringLiteral("Sprawdzanie kopii…"), [&](ui::Progress& p) {
            return backup::verifyDump(
                Conn, FileName,
                fileProgress(p, QStringLiteral("Sprawdzanie kopii: odtworzono %1% pliku")),
                p.token());
        });
    // A full bar means the check ran to its end, not that the dump matched; a stopped or refused
    // one leaves the bar at 0.
    if (result.status != backup::VerifyResult::Stopped &&
        result.status != backup::VerifyResult::Refused)
        ui_->ProgressBar2->setValue(100);
    // Stopping is the user's own wish and gets a plain message. Any other result that is not ok()
    // is shown as an error, so a finished check can end with a full bar and an error.
    if (result.ok() || result.status == backup::VerifyResult::Stopped)
        messages().message(result.message());
    else
        messages().error(result.message());
}

} // namespace tav
