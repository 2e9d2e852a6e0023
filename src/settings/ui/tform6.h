#pragma once

#include "connection.h"
#include "dataset.h"

#include <QDialog>
#include <QSize>

#include <functional>
#include <memory>

namespace Ui {
class TForm6;
}

namespace tav {

namespace ui {
class GridRowActions;
}

// "Ustawienia programu": the sales limits of every year, the VAT rate table,
// the units of measure and the local options (window size, place of issue,
// signature). The grids write to their tables as rows are posted; "Zapisz"
// stores only the local options in setup.dat.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    TForm6(QWidget* owner, db::Connection& connection);
    ~TForm6() override;

    void FormCreate();
    void FormShow();
    void LabeledEdit1Exit();
    void LabeledEdit2Exit();
    void Button1Click();
    void Button2Click();
    void Button4Click();
    void Button6Click();
    // A field of the limit grid's current row changed (column of ZQuery1).
    void DataSource1DataChange(int column);
    void SumujLimitRekordu();

    // The program's yes/no box with "Tak" and "Nie"; needs no settings window.
    static bool PytaniePolskie(const QString& Tekst);

    Ui::TForm6* form() const { return ui_.get(); }

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")}; // limits
    db::DataSet ZQuery2{QStringLiteral("ZQuery2")}; // units of measure
    db::DataSet ZQuery3{QStringLiteral("ZQuery3")}; // VAT rates

    // The screen the main window's size is checked against; tests replace it.
    std::function<QSize()> screenSize;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Rows typed into a grid and not posted yet are written before the window
    // closes; if that fails the window stays open with the error shown and
    // the edit dropped, so the next attempt closes it.
    void done(int result) override;

private:
    // Writes the grids' pending edits. A failure is reported and the edit
    // dropped (the grid shows what is stored); false then.
    bool postGridEdits();
    // False, with the focus put back into field, when text is a size outside
    // minimum … the screen's extent; the range message unless quiet.
    bool checkSize(QWidget* field, const QString& text, int minimum, int screenExtent,
                   bool quiet = false);

    std::unique_ptr<Ui::TForm6> ui_;
    db::Connection& connection_;
    std::unique_ptr<ui::GridRowActions> limitRows_;
    std::unique_ptr<ui::GridRowActions> unitRows_;
    std::unique_ptr<ui::GridRowActions> vatRows_;
    bool returningFocus_ = false;
    // The last size check refused its field (and said so).
    bool sizeRefused_ = false;
};

extern TForm6* Form6;

} // namespace tav
