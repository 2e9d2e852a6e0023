/*
 * Runs the dialog that asks for a year and produces its statement. A derived window builds its
 * form and hands the controls to bindControls(), which restricts the input and connects the
 * buttons. Showing the window fills in the current year; the first button turns the text into a
 * file name and a number and passes the generator on, with the waiting panel's show and hide
 * steps.
 */
#include "annualstatementwindow.h"

#include "dialogs.h"
#include "global.h"
#include "handlers.h"
#include "printhelper.h"

#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <stdexcept>

namespace tav {

AnnualStatementWindow::AnnualStatementWindow(QWidget* owner, db::Connection& connection,
                                             QString filePrefix, Generator generator)
    : QDialog(owner), connection_(connection), filePrefix_(std::move(filePrefix)),
      generator_(std::move(generator)) {}

// Must run before the window is shown: FormShow() and ShowWaitPanel() use the pointers stored here
// without a null check.
void AnnualStatementWindow::bindControls(QLineEdit* edit1, QPushButton* button1,
                                         QPushButton* button2, QWidget* panelWait) {
    edit1_ = edit1;
    panelWait_ = panelWait;
    edit1_->setMaxLength(4);
    // The pattern also accepts an empty field, so Button1Click() still has to check the
    // conversion.
    edit1_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit1_));
    connect(button1, &QPushButton::clicked, this,
            ui::handler(this, &AnnualStatementWindow::Button1Click));
    connect(button2, &QPushButton::clicked, this,
            ui::handler(this, &AnnualStatementWindow::Button2Click));
    FormCreate();
}

void AnnualStatementWindow::FormCreate() {
    setFixedSize(386, 154);
    ui::centreOnScreen(this);
}

void AnnualStatementWindow::FormShow() {
    edit1_->setText(QString::number(QDate::currentDate().year()));
}

void AnnualStatementWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void AnnualStatementWindow::Button1Click() {
    const QString text = edit1_->text().trimmed();
    const QString fileName =
        settings().PDirectory + QLatin1Char('/') + filePrefix_ + text + QStringLiteral(".pdf");
    bool ok = false;
    const qint32 year = text.toInt(&ok);
    // An empty field ends here, before the generator is called. The file name keeps the text as
    // typed, so "0024" stays in the name while the year is 24.
    if (!ok) {
        throw std::runtime_error(
            QStringLiteral("„%1” nie jest poprawną liczbą całkowitą").arg(text).toStdString());
    }
    const bool opened = pdf::generateAndOpen(
        this, fileName, [&] { generator_(connection_, fileName, year); },
        [this] { ShowWaitPanel(); }, [this] { HideWaitPanel(); });
    if (opened)
        accept();
}

void AnnualStatementWindow::ShowWaitPanel() {
    // Reparenting makes the coordinates below relative to this window and hides the panel, hence
    // the later show(). In the 386 by 154 window it lands at 93, 37.
    panelWait_->setParent(this);
    panelWait_->resize(200, 80);
    const QRect client = rect();
    panelWait_->move((client.width() - 200) / 2, (client.height() - 80) / 2);
    panelWait_->show();
    panelWait_->raise();
}

void AnnualStatementWindow::HideWaitPanel() {
    panelWait_->hide();
}

} // namespace tav
