#pragma once

#include "connection.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class ContractorPicker;
}

namespace tav {

// "Zmiana kontrahenta": the contractor list with tick boxes that work like
// radio buttons and a search that only hides rows. "Zapisz" links the ticked
// contractor to one row of another table; what that row is and the statement
// that links it are the only things the concrete dialogs add.
class ContractorPicker : public QDialog {
    Q_OBJECT
public:
    ~ContractorPicker() override;

    void FormCreate();
    void FormShow();
    void InitGrid();
    void FillGridFromQuery();
    void Edit1Change();
    void Button1Click();
    void Button2Click() { reject(); }

    // The key in the hidden id column of the first ticked row; 0 when nothing
    // is ticked or the cell holds no number.
    qint64 tickedContractor() const;

    Ui::ContractorPicker* form() const { return ui_.get(); }

    // Grid layout, shared with the tests.
    enum Column { ColTick = 0, ColNazwa, ColNip, ColAdres, ColKod, ColMiasto, ColSkrot, ColId };
    static constexpr int kColumns = 12;
    static constexpr int kShownRowHeight = 24;

protected:
    // updateSql names :idkontr (the contractor) and :IdDok (targetKey).
    ContractorPicker(QWidget* owner, db::Connection& connection, qint64 targetKey,
                     const QString& formName, QString updateSql);

    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::ContractorPicker> ui_;
    db::Connection& connection_;
    qint64 targetKey_;
    QString updateSql_;
};

} // namespace tav
