#pragma once

#include "connection.h"
#include "dataset.h"
#include "tdodajklienta.h"

#include <QDate>
#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace Ui {
class TForm2;
}

namespace tav {

namespace sales {

// The header of a new sales document, as the new document dialog collects it.
struct NewDocument {
    QString rodzaj;                // "f", "r" or "p"
    QDate data;                    // issue date
    QDate dataSprzedazy;           // sale date
    QDate terminPl;                // due date
    int terminPlLiczba = 0;        // days of deferral
    std::optional<qint64> formaPl; // symbol of tav_pl_forma; none when no form exists
    qint64 nrKontrahenta = 0;
};

struct CreatedDocument {
    qint64 id = 0;
    qint64 nrDok = 0;
};

// Gives the document the next number of the one running sequence over all
// kinds and years and inserts its header. Number and insert are one step
// under a server-wide lock, so two workstations saving at the same moment
// never get the same number. Throws db::DbError.
CreatedDocument insertSalesDocument(db::Connection& connection, const NewDocument& document);

} // namespace sales

// The new sales document dialog: buyer, dates, kind and payment terms.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // onCreated receives the id of the inserted document as the dialog
    // closes; an exception from it is reported, the document stays stored.
    TForm2(QWidget* owner, db::Connection& connection, std::function<void(qint64 newId)> onCreated);
    ~TForm2() override;

    void FormCreate();
    void FormShow();
    void Edit1Change();
    void MenuItem1Click();
    void ComboBox2Change();
    void Edit2Change();
    void DateEdit_TermPlExit();
    void Button1Click();

    // Moves the contractor list onto the contractor the new contractor dialog
    // just saved, reopening it first when a row was inserted.
    void PokazZapisanegoKlienta(const TDodajKlienta::Saved& saved);

    Ui::TForm2* form() const { return ui_.get(); }
    QMenu* popupMenuGrid1() const { return PopupMenuGrid1; }

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};
    db::DataSet ZQuery2{QStringLiteral("ZQuery2")};

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter anywhere in the dialog moves on to the next control.
    bool FormKeyPress(QObject* watched, QEvent* event);
    // Sets the due date back to the issue date when it lies before it; false then.
    bool TerminNieWczesniejszy();
    bool buyerChosen() const;
    void forgetChoice();
    std::optional<qint64> SymbolFormyPlatnosci();

    std::unique_ptr<Ui::TForm2> ui_;
    db::Connection& connection_;
    std::function<void(qint64)> onCreated_;
    bool stored_ = false; // the document is in the database: never insert it twice
    QMenu* PopupMenuGrid1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
};

extern TForm2* Form2;

} // namespace tav
