#pragma once

#include "dataset.h"
#include "editflags.h"
#include "editpattern.h"
#include "tabcontent.h"
#include "tailfirstlist.h"

#include <QWidget>

#include <functional>
#include <memory>

class QMenu;

namespace tav::limits {
class LimitLabels;
}

namespace Ui {
class SalesTab;
}

namespace tav::sales {

class ItemsEdit;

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
    void Button1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void CheckBoxKsefClick();
    // "Korekta": a corrective invoice for the current "Faktura".
    void ButtonKorektaClick();
    void UpdateKsefState();
    // The paid mark is the user's record, not part of the document: it may be
    // set after the document was printed or sent.
    void CheckBoxZaplaconoClick(bool checked);
    void UpdatePaidMark();

    // Header editing.
    void ECSwitch1Change();
    void DateEdit1Exit();
    void DateEdit2Exit() { edit_->markModified(); }
    void ComboBox1Exit() { edit_->markModified(); }
    void ComboBox2Exit() { edit_->markModified(); }
    void Edit2Exit() { edit_->markModified(); }
    void ComboBox2Change();
    // Typing the days moves the due date to the issue date plus the days.
    void Edit2Change();
    void DateEdit3Exit();
    void Button2Click();
    void Button3Click();
    bool ZQuery1BeforeScroll() { return edit_->beforeScroll(); }

    // Before the document is reloaded (which refills the header fields):
    // unsaved header edits get the unsaved-changes question; false when the
    // user keeps them (or already chose to save them).
    bool mayReloadDocument();

    Ui::SalesTab* form() const { return ui_.get(); }
    QMenu* popupMenu1() const;
    db::Connection& connection() { return connection_; }
    ui::EditPattern& editPattern() { return *edit_; }

    // The main window's "Proszę czekać" panel, shown while a PDF is written.
    std::function<void()> showWaitPanel;
    std::function<void()> hideWaitPanel;
    // The stock tab reloads its list; called after every change of stock.
    std::function<void()> reloadStockList;
    // Shows the new stock item dialog owned by the given window (the item
    // picker's "Dodaj").
    std::function<void(QWidget* owner)> newStockItem;
    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};
    db::DataSet ZQuery2{QStringLiteral("ZQuery2")};
    db::DataSet ZQuery10{QStringLiteral("ZQuery10")};
    // The document list as showing the tab reads it: the last documents at
    // once, the ones before them in the background.
    TailFirstList& documentList() { return *documentList_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupGrids();
    void setupBuyerStrip();
    void setupHeaderEditing();
    void reopenDocumentList();
    // How many of the last documents are read before the tab is shown.
    int firstScreenRows() const;

    std::unique_ptr<Ui::SalesTab> ui_;
    db::Connection& connection_;
    ui::EditFlags& flags_;
    // Declared after the data sets: they detach from ZQuery1 when destroyed.
    std::unique_ptr<ui::EditPattern> edit_;
    std::unique_ptr<TailFirstList> documentList_;
    int designedItemGridWidth_ = 0;
    limits::LimitLabels* limitLabels_ = nullptr;
    ItemsEdit* items_ = nullptr;
};

} // namespace tav::sales
