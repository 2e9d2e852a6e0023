#pragma once

#include "dataset.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TSprzedaz;
}

namespace tav {

// A contractor's sales documents with their numbers, dates and net values,
// under the contractor's name and the turnover the contractors tab shows.
// Read-only.
class TSprzedaz : public QDialog {
    Q_OBJECT
public:
    // turnoverText is shown as the tab shows it, already formatted.
    TSprzedaz(QWidget* owner, db::Connection& connection, qint64 contractorId, QString name,
              QString turnoverText);
    ~TSprzedaz() override;

    void FormCreate();
    void FormShow();
    void Button1Click() { accept(); }

    Ui::TSprzedaz* form() const { return ui_.get(); }

    db::DataSet ZQuery1{QStringLiteral("ZQuery1")};

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::TSprzedaz> ui_;
    qint64 contractorId_;
    QString name_;
    QString turnoverText_;
};

extern TSprzedaz* FormSprzedaz;

} // namespace tav
