#pragma once

#include "connection.h"
#include "dataset.h"

#include <QDialog>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace Ui {
class TForm7;
}

namespace tav {

// The item picker: the whole stock list with a tick box per row; "Zapisz"
// adds every ticked row to the document as an item of quantity 1.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    // Column of the picker's grid holding each value of a stock row.
    enum Column { Tick, Name, Ean, Quantity, Price, StockId, UnitId, Vat, ColumnCount };

    // newStockItem shows the new stock item dialog owned by the given window
    // (the menu entry is disabled without it); reloadStockList refreshes the
    // stock tab after the stock changed.
    TForm7(QWidget* owner, db::Connection& connection, qint64 documentId,
           std::function<void(QWidget* owner)> newStockItem, std::function<void()> reloadStockList);
    ~TForm7() override;

    void FormCreate();
    void FormShow();
    void InitGrid();
    void FillGridFromQuery();
    void Edit1Change();
    void MenuItem1Click();
    void ButtonDodajPozycjeClick();
    void Button2Click();

    Ui::TForm7* form() const { return ui_.get(); }
    QMenu* popupMenu1() const { return PopupMenu1; }

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool KeyPress(QObject* watched, int key);
    void FitNameColumn();

    std::unique_ptr<Ui::TForm7> ui_;
    db::Connection& connection_;
    qint64 documentId_;
    std::function<void(QWidget*)> newStockItem_;
    std::function<void()> reloadStockList_;
    QMenu* PopupMenu1 = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* MenuItem2 = nullptr;
};

extern TForm7* Form7;

} // namespace tav
