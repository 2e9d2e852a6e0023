#pragma once

#include "dataset.h"
#include "editflags.h"
#include "editpattern.h"
#include "tabcontent.h"

#include <QWidget>

#include <memory>

namespace Ui {
class ContractorsTab;
}

namespace tav::contractors {

// The contractors tab: the contractor list with a search field, the current
// contractor's data in plain fields edited through the shared edit pattern,
// the note, the total turnover, and the add, delete and sales-summary actions.
class ContractorsTab : public QWidget, public ui::TabContent {
    Q_OBJECT
public:
    ContractorsTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent = nullptr);
    ~ContractorsTab() override;

    // ui::TabContent
    void tabShow() override { TabSheet2Show(); }
    void openQueries() override;

    void DataSource3DataChange();
    void UpdateDBGrid3Filter();
    void UpdateKontrahenci();
    void OdswiezZQuery3() { edit_->refresh(); }
    void EdKontrSearchChange();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    // "Sprawdź status VAT": the current contractor in the VAT register.
    void Button9Click();
    void showLastVatCheck();
    void TabSheet2Show();

    Ui::ContractorsTab* form() const { return ui_.get(); }
    // The switch, the fields' exits and the list's before/after scroll.
    ui::EditPattern& editPattern() { return *edit_; }

    db::DataSet ZQuery3{QStringLiteral("ZQuery3")};
    db::DataSet ZQuery6{QStringLiteral("ZQuery6")};

private:
    void setupGrid();

    std::unique_ptr<Ui::ContractorsTab> ui_;
    db::Connection& connection_;
    // Declared after the data sets: it detaches from ZQuery3 when destroyed.
    std::unique_ptr<ui::EditPattern> edit_;
};

} // namespace tav::contractors
