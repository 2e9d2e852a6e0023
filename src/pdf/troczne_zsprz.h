#pragma once

#include "annualstatementwindow.h"

#include <memory>

namespace Ui {
class TRoczneZSprz;
}

namespace tav {

// "Roczne zestawienie sprzedaży": asks for the year, writes the statement to
// PDirectory as RZS_<year>.pdf and opens it. Created anew for every opening:
//   ui::showModal(this, FormRoczneZSprz, ZConnection1);
class TRoczneZSprz : public AnnualStatementWindow {
    Q_OBJECT
public:
    TRoczneZSprz(QWidget* owner, db::Connection& connection);
    ~TRoczneZSprz() override;

    Ui::TRoczneZSprz* form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TRoczneZSprz> ui_;
};

extern TRoczneZSprz* FormRoczneZSprz;

} // namespace tav
