#pragma once

#include "connection.h"
#include "ksefpurchases.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TKsefZakupy;
}

namespace tav::costs {

// "Faktury zakupu z KSeF": the suppliers' invoices fetched for the firm's
// NIP, each with what can be done with it; the ticked ones become costs only
// when the user says so. Fetching runs off the GUI thread with "Przerwij";
// what arrived before a stop or a failure stays listed.
class TKsefZakupy : public QDialog {
public:
    TKsefZakupy(QWidget* owner, db::Connection& connection);
    ~TKsefZakupy() override;

    // Fetches from KSeF, then lists; a failure is reported and the list
    // shows what is stored.
    void ButtonPobierzClick();
    void ButtonPokazClick();
    void ButtonDodajClick();

    Ui::TKsefZakupy* form() const { return ui_.get(); }
    // How many costs the window made, for the tab to refresh and find them.
    qint64 lastAddedCost() const { return lastAdded_; }

private:
    void fillList();
    std::vector<ksef::PurchaseRow> ticked() const;

    std::unique_ptr<Ui::TKsefZakupy> ui_;
    db::Connection& connection_;
    std::vector<ksef::PurchaseRow> rows_;
    qint64 lastAdded_ = 0;
};

// The invoice rendered for reading, in a window of its own (objectName
// "TPodgladKsef", the page in "Podglad"); show() runs it modally.
std::unique_ptr<QDialog> purchaseInvoiceWindow(QWidget* owner, const QByteArray& xml,
                                               const QString& ksefNumber);
void showPurchaseInvoice(QWidget* owner, const QByteArray& xml, const QString& ksefNumber);

} // namespace tav::costs
