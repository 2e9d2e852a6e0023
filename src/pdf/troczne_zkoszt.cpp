/*
 * Supplies the shared annual statement window with the RZK_ prefix, the GenerateRZK function and
 * the controls of its own form.
 */
#include "troczne_zkoszt.h"

#include "ui_troczne_zkoszt.h"

#include "annualstatements.h"

namespace tav {

TRoczneZKoszt* FormRoczneZKoszt = nullptr;

TRoczneZKoszt::TRoczneZKoszt(QWidget* owner, db::Connection& connection)
    : AnnualStatementWindow(owner, connection, QStringLiteral("RZK_"), &pdf::GenerateRZK),
      ui_(std::make_unique<Ui::TRoczneZKoszt>()) {
    ui_->setupUi(this);
    // Must follow setupUi, which creates these widgets.
    bindControls(ui_->Edit1, ui_->Button1, ui_->Button2, ui_->PanelWait);
}

TRoczneZKoszt::~TRoczneZKoszt() = default;

} // namespace tav
