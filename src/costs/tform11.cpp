/*
 * Takes in one new cost and inserts it. Each showing starts with blank fields and the full
 * contractor list, which the search box then narrows. A supplier counts as chosen only while the
 * grid has a current index, so searching withdraws the choice, and a plain reload keeps it only if
 * there was one. A contractor can be added from the grid's menu and becomes the choice once found.
 * Button1Click checks everything, inserts the cost and passes its new id to the opener.
 */
#include "tform11.h"

#include "ui_tform11.h"

#include "contractorqueries.h"
#include "contractorstore.h"
#include "costqueries.h"
#include "dialogs.h"
#include "handlers.h"
#include "messageservice.h"

#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>

#include <cmath>
#include <optional>

namespace tav {

TForm11* Form11 = nullptr;

TForm11::TForm11(QWidget* owner, db::Connection& connection, std::function<void(qint64)> onSaved)
    : QDialog(owner), ui_(std::make_unique<Ui::TForm11>()), connection_(connection),
      onSaved_(std::move(onSaved)) {
    ui_->setupUi(this);
    ZQuery1.setParent(this);
    ZQuery1.setConnection(&connection_);

    // Gives the columns a common white background; a column without a width of its own, such as
    // Kod, gets 80.
    auto column = [](QString title, std::string field, int width = 80) {
        ui::GridColumn c(std::move(title), std::move(field), width);
        c.color = Qt::white;
        return c;
    };
    ui_->DBGrid1->setDataSet(&ZQuery1);
    ui_->DBGrid1->setColumns({
        column("Skrót", "skrot", 78),
        column("Nazwa", "nazwa", 235),
        column("Adres", "adres", 235),
        column("Kod", "kod"),
        column("Miasto", "miasto", 78),
    });
    ui_->DBGrid1->setTitleColors(QColor(0x00, 0x00, 0x80), Qt::white, true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItem1 = PopupMenu1->addAction(QStringLiteral("Dodaj"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    // Only closes the menu.
    MenuItem2 = PopupMenu1->addAction(QStringLiteral("Rezygnuj"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    ui_->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt reports this position relative to the viewport, not the whole widget,
    // so it is mapped through the viewport to open the menu at the pointer.
    connect(ui_->DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ui_->DBGrid1->viewport()->mapToGlobal(pos));
    });

    connect(ui_->Edit1, &QLineEdit::textChanged, this, ui::handler(this, &TForm11::Edit1Change));
    connect(MenuItem1, &QAction::triggered, this, ui::handler(this, &TForm11::MenuItem1Click));
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm11::Button1Click));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &TForm11::Button2Click));

    FormCreate();
}

TForm11::~TForm11() = default;

void TForm11::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

void TForm11::FormCreate() {
    ui::centreOnScreen(this);
    ZQuery1.setSql(contractors::sql::kListByName);
    ZQuery1.open();
}

void TForm11::FormShow() {
    // Emptying the search always reloads the list, also when it was empty
    // already: the dialog opens on the full list in the server's order.
    {
        // Without the blocker, a search text left from before would load the list twice: once
        // through textChanged and once through the call below.
        const QSignalBlocker blocker(ui_->Edit1);
        ui_->Edit1->clear();
    }
    Edit1Change();
    ui_->Edit2->clear();
    ui_->Edit3->clear();
    // Button1Click refuses zero, so the amount has to be entered, whereas the date starts out
    // valid as today.
    ui_->FloatSpinEditEx1->setValue(0);
    ui_->DateEdit1->setDate(QDate::currentDate());
    ui_->Memo1->clear();
}

void TForm11::Edit1Change() {
    // Unsorted: a contractor just added comes last.
    contractors::searchContractors(ZQuery1, ui_->Edit1->text());
    // A list the user has not clicked names no supplier: a cost is booked
    // only to one chosen.
    forgetChoice();
}

void TForm11::OdswiezZQuery1() {
    // Read before the reload, which may give the grid a current index by itself. Without the check
    // afterwards, a row nobody picked would pass as the chosen supplier.
    const bool chosen = supplierChosen();
    ZQuery1.reopenKeepingRow("id");
    if (!chosen)
        forgetChoice();
}

bool TForm11::supplierChosen() const {
    // The data set's row alone is not enough, since it can stand on a row the user has not picked;
    // the grid's current index makes the difference.
    return ZQuery1.active() && ZQuery1.row() >= 0 && ui_->DBGrid1->currentIndex().isValid();
}

void TForm11::forgetChoice() {
    // The invalid index is what supplierChosen tests; clearing the selection also removes the
    // highlight, so the screen agrees with it.
    ui_->DBGrid1->setCurrentIndex(QModelIndex());
    ui_->DBGrid1->clearSelection();
}

void TForm11::MenuItem1Click() {
    // Stays empty when the dialog closes without saving; the list is reloaded even then.
    std::optional<TDodajKlienta::Saved> saved;
    ui::showModal(this, DodajKlienta, connection_,
                  std::function<void(const TDodajKlienta::Saved&)>(
                      [&saved](const TDodajKlienta::Saved& s) { saved = s; }));
    if (saved)
        PokazZapisanegoKlienta(*saved);
    else
        OdswiezZQuery1();
}

void TForm11::PokazZapisanegoKlienta(const TDodajKlienta::Saved& saved) {
    // The reload has to come first, as the new contractor is not in the loaded rows. The callback
    // below offers a way to drop a search text that would hide it; clearing a non-empty box runs
    // Edit1Change, which also forgets the choice, so the column is selected only afterwards.
    OdswiezZQuery1();
    // Through the search handler, which reloads the list.
    if (locateSavedContractor(ZQuery1, saved, [this] { ui_->Edit1->clear(); }))
        ui_->DBGrid1->setSelectedColumn(0); // the contractor just entered counts as chosen
}

void TForm11::Button1Click() {
    // Returns nothing, so each check can leave the method with "return refuse(...)". The first
    // failed check wins, and the dialog stays open with its input and the focus on the field
    // concerned.
    const auto refuse = [](const QString& text, QWidget* field) {
        messages().message(text);
        field->setFocus();
    };
    if (ui_->Edit2->text().isEmpty())
        return refuse(QStringLiteral("Numer dokumentu nie może być pusty!"), ui_->Edit2);
    if (ui_->Edit3->text().isEmpty())
        return refuse(QStringLiteral("Nazwa nie może być pusta!"), ui_->Edit3);
    // Compared as stored, in grosze: 0,001 would be saved as 0,00.
    const double kwota = ui_->FloatSpinEditEx1->value();
    // Only a rounded zero is refused. Negative amounts pass: -12.50 gives -1250.
    if (std::llround(kwota * 100) == 0)
        return refuse(QStringLiteral("Kwota dokumentu nie może być 0!"), ui_->FloatSpinEditEx1);
    const QDate data = ui_->DateEdit1->date();
    if (!data.isValid())
        return refuse(QStringLiteral("Wpisz poprawną datę!"), ui_->DateEdit1->lineEdit());
    // Closing here without a word would look like a save and lose the input.
    if (!supplierChosen())
        return refuse(QStringLiteral("Wybierz kontrahenta z listy!"), ui_->Edit1);

    // Reached only when each check has passed, so ZQuery1 stands on a row and its id can be taken
    // as the supplier.
    connection_.execute(
        costs::sql::kInsertCost.toStdString(),
        {
            {QStringLiteral("data_zakupu"), data},
            {QStringLiteral("nr_dok"), ui_->Edit2->text()},
            {QStringLiteral("nazwa"), ui_->Edit3->text()},
            // Decimal text: the column keeps grosze exactly.
            {QStringLiteral("cena"), QString::number(kwota, 'f', 2)},
            {QStringLiteral("nr_kontrahenta"), ZQuery1.fieldByName("id").AsInteger()},
            {QStringLiteral("opis"), ui_->Memo1->toPlainText()},
        });
    // Read straight after the insert, before the opener's reaction can run other statements on the
    // same connection.
    const auto id = qint64(connection_.lastInsertId());
    ui::closeAndTellOpener(this, QStringLiteral("Koszt został zapisany"), [&] {
        // The callback may be empty, for an opener that does not need the id.
        if (onSaved_)
            onSaved_(id);
    });
}

} // namespace tav
