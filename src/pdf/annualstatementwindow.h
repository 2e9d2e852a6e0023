#pragma once

#include "connection.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;
class QShowEvent;

namespace tav {

// What the two annual statement windows share: a year field, "Generuj
// zestawienie" writing PDirectory/<prefix><year>.pdf and opening it, "Anuluj",
// and a waiting panel of their own. The windows differ in their form, the
// file name prefix and the generator.
class AnnualStatementWindow : public QDialog {
    Q_OBJECT
public:
    using Generator = std::function<void(db::Connection&, const QString& fileName, qint32 year)>;

    void FormCreate();
    void FormShow();
    // Generates and opens the statement; the window closes itself when the
    // file was opened and stays open after a failure.
    void Button1Click();
    void Button2Click() { reject(); }
    void ShowWaitPanel();
    void HideWaitPanel();

protected:
    AnnualStatementWindow(QWidget* owner, db::Connection& connection, QString filePrefix,
                          Generator generator);
    // Called by the derived window once its form is set up.
    void bindControls(QLineEdit* edit1, QPushButton* button1, QPushButton* button2,
                      QWidget* panelWait);
    void showEvent(QShowEvent* e) override;

private:
    db::Connection& connection_;
    const QString filePrefix_;
    const Generator generator_;
    QLineEdit* edit1_ = nullptr;
    QWidget* panelWait_ = nullptr;
};

} // namespace tav
