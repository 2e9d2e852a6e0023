/*
 * Runs the window with three editable grids (limits, units, VAT rates) and a few local options.
 * The constructor binds each data set to its grid and to a GridRowActions object, and FormCreate
 * then opens the data sets. Grid edits go to the database through postGridEdits, which saving and
 * every route through done() call; the options go to settings() only after that succeeded. The two
 * size fields are checked when the focus leaves them and again on saving, with sizeRefused_
 * linking the two checks.
 */
#include "tform6.h"

#include "ui_tform6.h"

#include "dbgrid.h"
#include "dialogs.h"
#include "global.h"
#include "gridrowactions.h"
#include "handlers.h"
#include "limitgrid.h"
#include "limitqueries.h"
#include "messageservice.h"
#include "rowconflict.h"
#include "settingsqueries.h"
#include "tjednostkim.h"
#include "tlimitadd.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>

#include <stdexcept>

namespace tav {

TForm6* Form6 = nullptr;

namespace {

// An empty field means 0, the automatic size. Digits alone can still fail: 99999999999 does not
// fit an int, and checkSize lets such text through, so it is refused here.
std::int32_t sizeIn(const QLineEdit* edit) {
    const QString text = edit->text();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("„%1” nie jest poprawną liczbą całkowitą").arg(text).toStdString());
    return value;
}

} // namespace

TForm6::TForm6(QWidget* owner, db::Connection& connection)
    : QDialog(owner), ui_(std::make_unique<Ui::TForm6>()), connection_(connection) {
    ui_->setupUi(this);
    screenSize = [] {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->geometry().size() : QSize();
    };
    for (db::DataSet* ds : {&ZQuery1, &ZQuery2, &ZQuery3}) {
        // The data sets are members, not heap objects. They are destroyed before the QObject base
        // deletes its children and have left the parent's list by then.
        ds->setParent(this);
        ds->setConnection(&connection_);
    }

    limits::setupLimitGrid(*ui_->DBGrid1, ZQuery1);
    // Appending is off here and for the units: new rows for both come from the dialogs that
    // Button2 and Button4 open.
    limitRows_ = std::make_unique<ui::GridRowActions>(*ui_->DBGrid1, ZQuery1, connection_,
                                                      limits::sql::kLimitDelete, false);

    using ui::GridColumn;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    ZQuery2.setSql(programsettings::sql::kUnits);
    ZQuery2.setRowWrite(
        "tav_jm", "id",
        {{"nazwa", QStringLiteral("Skrót")}, {"nazwa_pelna", QStringLiteral("Nazwa")}});
    ui::askOnRowConflict(ZQuery2, "id");
    GridColumn code(QStringLiteral("Kod"), "id", 40, right);
    // The id is the key by which an edited unit is written back, so it cannot be changed in the
    // grid.
    code.readOnly = true;
    ui_->DBGrid2->setDataSet(&ZQuery2);
    ui_->DBGrid2->setColumns({code,
                              {QStringLiteral("Skrót"), "nazwa", 60},
                              {QStringLiteral("Nazwa"), "nazwa_pelna", 150}});
    ui_->DBGrid2->setEditable(true);
    unitRows_ = std::make_unique<ui::GridRowActions>(*ui_->DBGrid2, ZQuery2, connection_,
                                                     programsettings::sql::kUnitDelete, false);

    ZQuery3.setSql(programsettings::sql::kVat);
    // The rate table has no key for setRowWrite to use, so it gets complete statements of its own.
    ZQuery3.setUpdateSql(programsettings::sql::kVatUpdate);
    ZQuery3.setInsertSql(programsettings::sql::kVatInsert);
    std::vector<GridColumn> vat{{QStringLiteral("Rok"), "rok", 50, right, 0}};
    // Builds the columns A to G over pr_a to pr_g; for 'c' the caption is "C" and the field
    // "pr_c". Three whole digits and two decimals allow up to 999.99.
    for (char c = 'a'; c <= 'g'; ++c) {
        vat.emplace_back(QString(QChar(c)).toUpper(), std::string("pr_") + c, 40, right, 2);
        vat.back().wholeDigits = 3; // DECIMAL(5,2)
    }
    ui_->DBGrid3->setDataSet(&ZQuery3);
    ui_->DBGrid3->setColumns(std::move(vat));
    ui_->DBGrid3->setEditable(true);
    // Rates have no dialog for adding, so their grid may append rows itself.
    vatRows_ = std::make_unique<ui::GridRowActions>(*ui_->DBGrid3, ZQuery3, connection_,
                                                    programsettings::sql::kVatDelete, true);

    connect(&ZQuery1, &db::DataSet::cellChanged, this,
            [this](int, int column) { ui::guarded([&] { DataSource1DataChange(column); }); });
    ui_->LabeledEdit1->installEventFilter(this);
    ui_->LabeledEdit2->installEventFilter(this);
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm6::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TForm6::Button2Click));
    connect(ui_->Button4, &QPushButton::clicked, this, ui::handler(this, &TForm6::Button4Click));
    connect(ui_->Button6, &QPushButton::clicked, this, ui::handler(this, &TForm6::Button6Click));
    // Comes last because it opens the data sets, which need their statements and connection by
    // then.
    FormCreate();
}

TForm6::~TForm6() {
    // The data sets die before the grids; a cell editor still open must not
    // hand its text to them while the window is taken down.
    for (ui::DBGrid* grid : {ui_->DBGrid1, ui_->DBGrid2, ui_->DBGrid3})
        grid->reset();
}

void TForm6::FormCreate() {
    const auto digits = QRegularExpression(QStringLiteral("[0-9]*"));
    ui_->LabeledEdit1->setValidator(new QRegularExpressionValidator(digits, ui_->LabeledEdit1));
    ui_->LabeledEdit2->setValidator(new QRegularExpressionValidator(digits, ui_->LabeledEdit2));

    ui_->LabeledEdit2->setText(QString::number(settings().PScreenHeight));
    ui_->LabeledEdit1->setText(QString::number(settings().PScreenWidth));
    ui_->Edit1->setText(settings().PCity);
    ui_->Edit2->setText(settings().PSign);
    ui_->Edit3->setText(settings().PPodstawaZwolnienia);
    if (!settings().PVat) {
        ui_->DBGrid3->hide();
        ui_->GroupBox2->hide();
    }
    ZQuery1.open();
    ZQuery2.open();
    ZQuery3.open();
    ui::centreOnScreen(this);
}

void TForm6::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TForm6::FormShow() {
    // Repeats the choice made in FormCreate, as PVat may have changed since the window was built.
    ui_->GroupBox2->setVisible(settings().PVat);
    ui_->DBGrid3->setVisible(settings().PVat);
}

bool TForm6::eventFilter(QObject* watched, QEvent* event) {
    // returningFocus_ is set while checkSize moves the focus itself; that move must not start
    // another check.
    if (event->type() == QEvent::FocusOut && isVisible() && !returningFocus_ &&
        (watched == ui_->LabeledEdit1 || watched == ui_->LabeledEdit2)) {
        // Losing the focus to a message box or another application is not
        // leaving the field.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
            if (watched == ui_->LabeledEdit1)
                ui::guarded([this] { LabeledEdit1Exit(); });
            else
                ui::guarded([this] { LabeledEdit2Exit(); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TForm6::checkSize(QWidget* field, const QString& text, int minimum, int screenExtent,
                       bool quiet) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // With a minimum of 800 and a screen 1920 wide, 1024 passes and so does 0, while 700 and 2500
    // are refused. Text that is not an int passes too, and sizeIn throws for it on saving.
    if (!ok || value <= 0 || (value >= minimum && value <= screenExtent)) {
        sizeRefused_ = false;
        return true;
    }
    if (!quiet)
        messages().message(
            QStringLiteral("Liczba musi być z zakresu %1–%2\nlub 0 aby ustawiać automatycznie!")
                .arg(minimum)
                .arg(screenExtent));
    sizeRefused_ = true;
    returningFocus_ = true;
    // Returning the focus may take it from the other size field, whose FocusOut would otherwise
    // open a second message.
    field->setFocus(Qt::OtherFocusReason);
    returningFocus_ = false;
    return false;
}

void TForm6::LabeledEdit1Exit() {
    checkSize(ui_->LabeledEdit1, ui_->LabeledEdit1->text(), 800, screenSize().width());
}

void TForm6::LabeledEdit2Exit() {
    checkSize(ui_->LabeledEdit2, ui_->LabeledEdit2->text(), 600, screenSize().height());
}

void TForm6::Button1Click() {
    // A size the field has just refused is not stored either. Pressing
    // "Zapisz" left the field and showed the refusal already; a size that
    // came refused from the file is shown here.
    const bool shown = sizeRefused_;
    if (!checkSize(ui_->LabeledEdit1, ui_->LabeledEdit1->text(), 800, screenSize().width(),
                   shown) ||
        !checkSize(ui_->LabeledEdit2, ui_->LabeledEdit2->text(), 600, screenSize().height(), shown))
        return;
    // Both sizes are converted before anything is written: if one throws, neither the grids nor
    // the options are stored.
    const std::int32_t width = sizeIn(ui_->LabeledEdit1);
    const std::int32_t height = sizeIn(ui_->LabeledEdit2);
    // The options are stored only together with a window that can close.
    if (!postGridEdits())
        return;
    settings().PScreenHeight = height;
    settings().PScreenWidth = width;
    settings().PCity = ui_->Edit1->text();
    settings().PSign = ui_->Edit2->text();
    settings().PPodstawaZwolnienia = ui_->Edit3->text().trimmed();
    ZapiszSetup();
    // accept() leads to done(), which calls postGridEdits once more; the rows are already posted
    // by then.
    accept();
}

void TForm6::Button2Click() {
    ui::showModal(this, FormLimitAdd, connection_);
    limitRows_->reopen();
}

void TForm6::Button4Click() {
    ui::showModal(this, FormJednostkiM, connection_);
    unitRows_->reopen();
}

void TForm6::Button6Click() {
    if (!ZQuery2.active() || ZQuery2.isEmpty())
        return;
    // Taken before the edit is dropped and the list reread, so the question and the statement
    // refer to the same unit.
    const QString id = ZQuery2.fieldByName("id").AsString();
    if (!PytaniePolskie(QStringLiteral("Czy na pewno chcesz usunąć ") + id + QStringLiteral("?")))
        return;
    // The row goes away, so whatever was typed into it goes too.
    ui_->DBGrid2->finishEditing();
    ZQuery2.cancel();
    connection_.execute(programsettings::sql::kUnitDelete.toStdString(),
                        {{QStringLiteral("id"), id}});
    unitRows_->reopen();
}

void TForm6::DataSource1DataChange(int column) {
    if (!ZQuery1.active() || column < 0 || size_t(column) >= ZQuery1.result().columnCount())
        return;
    // Changes in other columns end here and do not lead to a new sum.
    if (limits::isMonthField(ZQuery1.result().columns()[size_t(column)].name))
        SumujLimitRekordu();
}

void TForm6::SumujLimitRekordu() {
    limits::SumujLimitRekordu(ZQuery1);
}

bool TForm6::PytaniePolskie(const QString& Tekst) {
    return messages().pytaniePolskie(Tekst);
}

bool TForm6::postGridEdits() {
    // Stops at the first grid that fails. Grids before it are already written, and those after it
    // keep their edits for the next attempt.
    for (ui::GridRowActions* rows : {limitRows_.get(), unitRows_.get(), vatRows_.get()}) {
        try {
            // A refused number returns false without an exception; the grid has told the user, so
            // only the cancel below follows.
            if (rows->postPending())
                continue;
        } catch (const std::exception& e) {
            messages().error(
                QStringLiteral("Zmiana nie została zapisana: %1\nZmiana została cofnięta.")
                    .arg(QString::fromUtf8(e.what())));
        }
        rows->cancelRow();
        return false;
    }
    return true;
}

void TForm6::done(int result) {
    // accept() and reject() both arrive here, so leaving the window without "Zapisz" also writes
    // pending grid rows.
    if (!postGridEdits())
        return;
    QDialog::done(result);
}

} // namespace tav
