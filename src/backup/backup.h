#pragma once

#include "connection.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class TBackup;
}
class QFileDialog;

namespace tav {

// The backup window: writes the whole database to a dump file and executes
// a dump file against it. It works on the main window's connection, given to
// the constructor (or later with setConnection); the window does not own it.
class TBackup : public QDialog {
    Q_OBJECT
public:
    explicit TBackup(QWidget* owner = nullptr, db::Connection* connection = nullptr);
    ~TBackup() override;

    void setConnection(db::Connection* connection) { connection_ = connection; }
    db::Connection* connection() const { return connection_; }

    void FormCreate();
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void BitBtn1Click();
    void Button4Click();
    void Button5Click();

    // Writes the dump off the GUI thread behind a "Proszę czekać" window with
    // "Przerwij", sets ProgressBar1 to the tables written, reports the file
    // and closes the window, also when the dump fails or is stopped.
    void DumpFullMySQLDatabase(db::Connection& Conn, const QString& FileName);
    // Executes the dump file off the GUI thread ("Przerwij" stops it between
    // statements) and reports the outcome; the window stays open.
    // ProgressBar2 shows 100 after a complete import.
    void ImportSQLDump(db::Connection& Conn, const QString& FileName);
    // Restores the dump into a scratch database and compares it with the
    // database; ProgressBar2 follows the restore. The data stay untouched.
    void VerifySQLDump(db::Connection& Conn, const QString& FileName);

    Ui::TBackup* form() const { return ui_.get(); }

    QFileDialog* SelectDirectoryDialog1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;
    // Shows a chooser modally; the chosen path, or empty when cancelled.
    // Tests replace it.
    std::function<QString(QFileDialog&)> runDialog;

protected:
    void showEvent(QShowEvent* e) override;

private:
    db::Connection& conn() const;
    // The file in Edit2, or empty after telling the user why there is none.
    QString chosenDump();
    static QString proposedFolder();
    // Makes a missing backup folder: the proposed one at once, another after
    // the user's "Tak". False when there is no folder to write into.
    bool makeFolder(const QString& folder);

    std::unique_ptr<Ui::TBackup> ui_;
    db::Connection* connection_ = nullptr;
};

extern TBackup* FormBackup;

} // namespace tav
