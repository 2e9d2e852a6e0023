#pragma once

#include "dataset.h"
#include "editflags.h"
#include "editpattern.h"
#include "tabcontent.h"

#include <QWidget>

#include <memory>

namespace Ui {
class StockTab;
}

namespace tav::stock {

// The stock tab: goods and services with their unit, kind, quantity and net
// price, a name filter, the current item edited through the shared edit
// pattern, and new items added through the new stock item dialog.
class StockTab : public QWidget, public ui::TabContent {
    Q_OBJECT
public:
    StockTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent = nullptr);
    ~StockTab() override;

    // ui::TabContent
    void tabShow() override { TabSheet3Show(); }
    void openQueries() override;

    // Reloads the list and stays on the same item; the sales tab calls it
    // after its items moved stock quantities.
    void OdswiezZQuery4() { edit_->refresh(); }

    void DataSource4DataChange();
    void Edit13Change();
    void Button9Click();
    void Button10Click();
    void TabSheet3Show();

    Ui::StockTab* form() const { return ui_.get(); }
    ui::EditPattern& editPattern() { return *edit_; }

    db::DataSet ZQuery4{QStringLiteral("ZQuery4")};

private:
    void setupGrid();
    // The kind letter to store: that of the entry shown in the kind box, or
    // the item's present letter when the text matches neither entry.
    QString chosenKind() const;

    std::unique_ptr<Ui::StockTab> ui_;
    db::Connection& connection_;
    // Declared after the data set: it detaches from ZQuery4 when destroyed.
    std::unique_ptr<ui::EditPattern> edit_;
};

} // namespace tav::stock
