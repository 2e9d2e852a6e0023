/*
 * Sets up the shared annual statement window with the RZS_ prefix, GenerateRZS and this form's
 * controls.
 */
#include "troczne_zsprz.h"

#include "ui_troczne_zsprz.h"

#include "annualstatements.h"

namespace tav {

TRoczneZSprz* FormRoczneZSprz = nullptr;

TRoczneZSprz::TRoczneZSprz(QWidget* owner, db::Connection& connection)
    : AnnualStatementWindow(owner, connection, QStringLiteral("RZS_"), &pdf::GenerateRZS),
      ui_(std::make_unique<Ui::TRoczneZSprz>()) {
    ui_->setupUi(this);
    bindControls(ui_->Edit1, ui_->Button1, ui_->Button2, ui_->PanelWait);
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
TRoczneZSprz::~TRoczneZSprz() = default;

} // namespace tav
