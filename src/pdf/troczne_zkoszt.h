#pragma once

#include "annualstatementwindow.h"

#include <memory>

namespace Ui {
class TRoczneZKoszt;
}

namespace tav {

// "Roczne zestawienie kosztów": asks for the year, writes the statement to
// PDirectory as RZK_<year>.pdf and opens it. Created anew for every opening:
//   ui::showModal(this, FormRoczneZKoszt, ZConnection1);
class TRoczneZKoszt : public AnnualStatementWindow {
    Q_OBJECT
public:
    TRoczneZKoszt(QWidget* owner, db::Connection& connection);
    ~TRoczneZKoszt() override;

    Ui::TRoczneZKoszt* form() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TRoczneZKoszt> ui_;
};

extern TRoczneZKoszt* FormRoczneZKoszt;

} // namespace tav
