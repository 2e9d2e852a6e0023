#pragma once

#include "connection.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TDodajTowar;
}

namespace tav {

// Adds one good or service to the stock list with its EAN, unit, opening
// quantity, net price and VAT rate.
class TDodajTowar : public QDialog {
    Q_OBJECT
public:
    // Runs once "Zapisz" has tried the insert, before the dialog closes: with
    // the new item's id, or empty when the insert failed. An opener keeping a
    // stock list moves it onto the new item with it.
    using AfterSave = std::function<void(std::optional<qint64> insertedId)>;

    TDodajTowar(QWidget* owner, db::Connection& connection);
    TDodajTowar(QWidget* owner, db::Connection& connection, AfterSave afterSave);
    ~TDodajTowar() override;

    void FormShow();
    void Button1Click() { reject(); }
    void Button2Click();

    Ui::TDodajTowar* form() const { return ui_.get(); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::TDodajTowar> ui_;
    db::Connection& connection_;
    AfterSave afterSave_;
};

extern TDodajTowar* FormDodajTowar;

} // namespace tav
