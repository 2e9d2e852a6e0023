#pragma once

#include "dataset.h"
#include "editflags.h"
#include "editpattern.h"
#include "tabcontent.h"

#include <QWidget>

#include <memory>

namespace Ui {
class CostsTab;
}

namespace tav::costs {

// The costs tab: every purchase cost with its supplier's name, the current
// year's total, the current cost edited through the shared edit pattern, its
// own description saved straight from the list, and the supplier change, add
// and delete actions.
class CostsTab : public QWidget, public ui::TabContent {
    Q_OBJECT
public:
    CostsTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent = nullptr);
    ~CostsTab() override;

    // ui::TabContent
    void tabShow() override { TabSheet4Show(); }
    void openQueries() override;

    void DataSource5DataChange();
    void OdswiezZQuery5();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    void Button15Click();
    // Suppliers' invoices from KSeF, made costs in a window of their own.
    void ButtonKsefClick();
    void TabSheet4Show();

    Ui::CostsTab* form() const { return ui_.get(); }
    ui::EditPattern& editPattern() { return *edit_; }

    db::DataSet ZQuery5{QStringLiteral("ZQuery5")};
    db::DataSet ZQWork2{QStringLiteral("ZQWork2")};

private:
    void setupGrid();
    void fillFields();
    // Writes a description typed into the memo before the list is reopened,
    // which would otherwise drop it.
    void postDescription();
    bool hasCurrentCost() const { return ZQuery5.active() && ZQuery5.row() >= 0; }

    std::unique_ptr<Ui::CostsTab> ui_;
    db::Connection& connection_;
    // Set by a change of the current row or of the rows, not by the memo
    // writing the description into its field.
    bool rowChanged_ = true;
    // Declared after the data sets: it detaches from ZQuery5 when destroyed.
    std::unique_ptr<ui::EditPattern> edit_;
};

} // namespace tav::costs
