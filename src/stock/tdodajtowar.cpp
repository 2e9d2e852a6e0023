/*
 * Collects one new stock item and inserts it into the database. Each run of FormShow resets the
 * name, EAN, quantity and price and refills both lists. Button2Click then checks the input, runs
 * the insert, reports the outcome through the callback and closes the dialog. A refused name or
 * quantity returns early with the dialog still open and the focus in the field at fault.
 * Cancelling goes through reject() and never reaches the callback.
 */
#include "tdodajtowar.h"

#include "ui_tdodajtowar.h"

#include "dialogs.h"
#include "global.h"
#include "handlers.h"
#include "messageservice.h"
#include "stockchoices.h"
#include "stockqueries.h"

#include <QRegularExpressionValidator>
#include <QShowEvent>

#include <stdexcept>

namespace tav {

// Starts null; the stock tab passes this pointer to ui::showModal when it opens the dialog.
TDodajTowar* FormDodajTowar = nullptr;

namespace {

// The unit preselected for a new item ("szt." in the units every database starts with).
const QString kDefaultUnit = QStringLiteral("20");

} // namespace

TDodajTowar::TDodajTowar(QWidget* owner, db::Connection& connection)
    : TDodajTowar(owner, connection, {}) {}

// The two-argument constructor delegates here with an empty callback, so afterSave_ has to be
// tested before each call. The connection is held by reference and must outlive the dialog.
TDodajTowar::TDodajTowar(QWidget* owner, db::Connection& connection, AfterSave afterSave)
    : QDialog(owner), ui_(std::make_unique<Ui::TDodajTowar>()), connection_(connection),
      afterSave_(std::move(afterSave)) {
    ui_->setupUi(this);
    setFixedSize(600, 332);
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) &
                   ~Qt::WindowMaximizeButtonHint);
    ui::centreOnScreen(this);

    ui_->FloatSpinEditEx1->setDecimals(4);
    ui_->FloatSpinEditEx2->setDecimals(2);
    // Limits typing to two digits, 0 to 99. The pattern also accepts an empty field, which
    // Button2Click has to catch itself.
    ui_->Edit5->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,2}")), ui_->Edit5));

    connect(ui_->Button1, &QPushButton::clicked, this,
            ui::handler(this, &TDodajTowar::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this,
            ui::handler(this, &TDodajTowar::Button2Click));
}

TDodajTowar::~TDodajTowar() = default;

void TDodajTowar::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TDodajTowar::FormShow() {
    ui_->Edit1->clear();
    ui_->Edit2->clear();
    ui_->FloatSpinEditEx1->setValue(0);
    ui_->FloatSpinEditEx2->setValue(0);

    stock::fillKindList(ui_->ComboBox1);
    ui_->ComboBox1->setCurrentIndex(0);
    // The units must be loaded before the default is selected, because the selection looks among
    // the entries of the list.
    stock::fillUnitList(ui_->ComboBox2, connection_);
    stock::selectCarried(ui_->ComboBox2, kDefaultUnit);

    if (!settings().PVat) {
        // Not a VAT payer: the rate is not the user's to choose.
        ui_->Edit5->setText(QStringLiteral("23"));
        // Hidden but still read: Button2Click takes the rate from Edit5 in both cases, so the 23
        // set above is what gets stored.
        ui_->Edit5->hide();
        ui_->Label7->hide();
    }
}

void TDodajTowar::Button2Click() {
    if (ui_->Edit1->text().isEmpty()) {
        messages().message(QStringLiteral("Nazwa nie może być pusta!"));
        ui_->Edit1->setFocus();
        return;
    }
    // Judged as it will be stored: four decimals.
    const QString ilosc = QString::number(ui_->FloatSpinEditEx1->value(), 'f', 4);
    // "0.0001" passes, while a tiny negative value that rounds to "-0.0000" compares equal to 0
    // and is refused.
    if (ilosc.toDouble() == 0) {
        messages().message(QStringLiteral("Ilość nie może być 0!"));
        ui_->FloatSpinEditEx1->setFocus();
        return;
    }
    bool ok = false;
    // An empty field gives ok == false, and the throw leaves before anything is inserted.
    const int vat = ui_->Edit5->text().toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("\"%1\" nie jest poprawną liczbą całkowitą")
                                     .arg(ui_->Edit5->text())
                                     .toStdString());

    // Any text other than kTowar is stored as "u".
    const QString wyroznik =
        ui_->ComboBox1->currentText() == stock::kTowar ? QStringLiteral("t") : QStringLiteral("u");
    std::optional<qint64> inserted;
    try {
        connection_.execute(
            stock::sql::kInsertItem,
            {
                {QStringLiteral("nazwa"), ui_->Edit1->text()},
                {QStringLiteral("ean"), ui_->Edit2->text()},
                {QStringLiteral("wyroznik"), wyroznik},
                // A unit name that is in no entry leaves the item without a unit.
                {QStringLiteral("jm"), stock::carriedByShownText(ui_->ComboBox2)},
                {QStringLiteral("ilosc"), ilosc},
                {QStringLiteral("cena"), QString::number(ui_->FloatSpinEditEx2->value(), 'f', 2)},
                {QStringLiteral("vat"), vat},
            });
        // Read right after the insert, before the callback can run further statements on this
        // connection.
        inserted = qint64(connection_.lastInsertId());
    } catch (const db::DbError& e) {
        // Reported, and the dialog closes as after a save: the opener is told
        // that nothing was added.
        messages().message(QStringLiteral("Błąd: ") + QString::fromUtf8(e.what()));
        if (afterSave_)
            afterSave_(std::nullopt);
        accept();
        return;
    }
    ui::closeAndTellOpener(this, QStringLiteral("Towar został zapisany"), [&] {
        if (afterSave_)
            afterSave_(inserted);
    });
}

} // namespace tav
