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

    // Writes the dump, advancing ProgressBar1 once per table, reports the
    // file and closes the window, also when the dump fails.
    void DumpFullMySQLDatabase(db::Connection& Conn, const QString& FileName);
    // Executes the dump file and reports the outcome; the window stays open.
    void ImportSQLDump(db::Connection& Conn, const QString& FileName);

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

    std::unique_ptr<Ui::TBackup> ui_;
    db::Connection* connection_ = nullptr;
};

extern TBackup* FormBackup;

} // namespace tav
