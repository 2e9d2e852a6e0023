#pragma once

#include "dataset.h"
#include "editflags.h"
#include "tabcontent.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class SalesTab;
}

namespace tav::sales {

// The sales tab: the document list on the left, the read-only view of the
// current document on the right, reloaded whenever the current document changes.
class SalesTab : public QWidget, public ui::TabContent {
    Q_OBJECT
public:
    SalesTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent = nullptr);
    ~SalesTab() override;

    // ui::TabContent
    void tabShow() override { TabSheet1Show(); }
    void openQueries() override;
    void formShow() override;

    void DataSource1DataChange();
    void UpdateDBGrid2Filter();
    void UkryjKolumnyCallback();
    void UpdateDBInfo2Filter();
    void UpdateDBText2Filter();
    void UpdateRightSide();
    void OdswiezZQuery1();
    void DBGrid1KeyDown(int& key, Qt::KeyboardModifiers shift);
    void DBGrid2KeyDown(int& key, Qt::KeyboardModifiers shift);
    void TabSheet1Show();
    void ECSwitch1Change();
    void Button1Click();
    void BitBtn1Click();

    Ui::SalesTab* form() const { return ui_.get(); }

    // The main window's "Proszę czekać" panel, shown while a PDF is written.
    std::function<void()> showWaitPanel;
    std::function<void()> hideWaitPanel;

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};
    db::DataSet ZQuery2{QStringLiteral("ZQuery2")};
    db::DataSet ZQuery7{QStringLiteral("ZQuery7")};
    db::DataSet ZQuery10{QStringLiteral("ZQuery10")};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupGrids();
    void setupBuyerStrip();

    std::unique_ptr<Ui::SalesTab> ui_;
    db::Connection& connection_;
    ui::EditFlags& flags_;
    int designedItemGridWidth_ = 0;
};

} // namespace tav::sales
