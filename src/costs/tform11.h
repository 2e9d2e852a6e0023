#pragma once

#include "connection.h"
#include "dataset.h"
#include "tdodajklienta.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TForm11;
}

namespace tav {

// Records one purchase cost: the supplier picked from a searchable contractor
// list (a new one can be added from there), the purchase date, the supplier's
// document number, what was bought, the amount and a description.
class TForm11 : public QDialog {
    Q_OBJECT
public:
    // onSaved receives the id of the inserted cost before the dialog closes,
    // so the opener can show it; an exception from it keeps the dialog open.
    TForm11(QWidget* owner, db::Connection& connection,
            std::function<void(qint64 newId)> onSaved = {});
    ~TForm11() override;

    void FormCreate();
    void FormShow();
    void OdswiezZQuery1();
    void Edit1Change();
    void MenuItem1Click();
    void Button1Click();
    void Button2Click() { reject(); }

    // Puts the supplier list on the contractor the new contractor dialog saved.
    void PokazZapisanegoKlienta(const TDodajKlienta::Saved& saved);

    Ui::TForm11* form() const { return ui_.get(); }
    QMenu* popupMenu() const { return PopupMenu1; }

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};

protected:
    void showEvent(QShowEvent* e) override;

private:
    // A supplier row the user clicked (or just added); none when the list opens.
    bool supplierChosen() const;
    void forgetChoice();
    std::unique_ptr<Ui::TForm11> ui_;
    db::Connection& connection_;
    std::function<void(qint64)> onSaved_;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
};

extern TForm11* Form11;

} // namespace tav
