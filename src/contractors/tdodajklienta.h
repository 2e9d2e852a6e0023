#pragma once

#include "connection.h"
#include "dataset.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TDodajKlienta;
}

namespace tav {

// Adds one contractor: typed by hand or fetched by NIP from the company
// registry or the VAT register. A NIP that is already registered is refused
// and the dialog stays open with what was typed.
class TDodajKlienta : public QDialog {
    Q_OBJECT
public:
    // What "Zapisz" ended with, for an opener that keeps a contractor list of
    // its own and wants to move it onto the contractor just entered.
    struct Saved {
        std::optional<qint64> insertedId; // empty when the NIP was a duplicate
        QString nip;
        QString nazwa;
    };

    TDodajKlienta(QWidget* owner, db::Connection& connection);
    // afterSave runs after the insert as the dialog closes; an exception from
    // it is reported, the contractor stays stored. A duplicate NIP keeps the
    // dialog open and does not reach it.
    TDodajKlienta(QWidget* owner, db::Connection& connection,
                  std::function<void(const Saved&)> afterSave);
    ~TDodajKlienta() override;

    void FormShow();
    void CheckBox1Change();
    void EdKrajChange();
    bool polishBuyer() const;
    void EdNazwaExit();
    void Button1Click();
    void Button2Click();
    void Button3Click() { reject(); }

    // Ten digits whose weighted sum modulo 11 is not 10 and equals the last
    // digit. The text is taken as it is: blanks or hyphens make it invalid.
    static bool CzyPoprawnyNIP(const QString& NIP);
    // Whether a contractor with this NIP exists; a blank NIP never does.
    bool CzyJestNip(const QString& ANIP);

    Ui::TDodajKlienta* form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TDodajKlienta> ui_;
    db::Connection& connection_;
    std::function<void(const Saved&)> afterSave_;
    bool stored_ = false; // the contractor is in the database: never insert it twice
};

extern TDodajKlienta* DodajKlienta;

// Moves an opener's contractor list onto the contractor just saved: by id
// (two private persons of one name both have an empty NIP), else by NIP.
// When the list's search hides it, showAll empties the search and the full
// list is tried. Not found, the list stays where it was and false comes
// back: landing on some other row would make that one the buyer.
bool locateSavedContractor(db::DataSet& list, const TDodajKlienta::Saved& saved,
                           const std::function<void()>& showAll);

} // namespace tav
