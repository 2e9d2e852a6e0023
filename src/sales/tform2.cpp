/*
 * Runs the dialog that issues a new sales document: pick a buyer from a searchable contractor
 * list, fill in dates and payment form, then store the document under the next number. The
 * constructor wires the controls and loads the payment forms, and each FormShow resets the list,
 * the dates and the chosen buyer. Days and due date follow each other through their handlers, with
 * the issue date as the base. Button1Click checks the input, hands a NewDocument to
 * insertSalesDocument and passes the new row's id to the opener's callback. The number is worked
 * out and the row inserted under one named lock, so two workstations cannot take the same number.
 */
#include "tform2.h"

#include "ui_tform2.h"

#include "contractorqueries.h"
#include "contractorstore.h"
#include "dialogs.h"
#include "docnumber.h"
#include "global.h"
#include "handlers.h"
#include "messageservice.h"
#include "salesqueries.h"

#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QSignalBlocker>

namespace tav {

TForm2* Form2 = nullptr;

namespace sales {

CreatedDocument insertSalesDocument(db::Connection& connection, const NewDocument& document) {
    // The lock comes first and outlives the commit: the next workstation's
    // MAX must already see this row.
    db::NamedLock lock(connection, QStringLiteral("tav_nr_dok:"), {}, 10,
                       "Nie można nadać numeru dokumentu: inne stanowisko właśnie "
                       "zapisuje dokument. Spróbuj ponownie.");
    // Declared after the lock, so it is destroyed before it: the lock is still held when the
    // transaction ends, on the error paths too.
    db::Transaction transaction(connection);
    // The buyer's row is held until the document is stored: a contractor
    // delete on another workstation waits, then sees this document; one
    // that came first leaves no buyer to store the document for.
    if (connection.query(sql::kLockBuyer, {{"id", document.nrKontrahenta}}).empty())
        throw db::DbError("Wybrany kontrahent został w międzyczasie usunięty na innym "
                          "stanowisku. Wybierz kontrahenta ponownie.");
    const db::ResultSet last = connection.query(sql::kLastNumber);
    CreatedDocument created;
    // With no documents yet the query gives NULL and numbering starts at 1; a last number of 41
    // gives 42.
    created.nrDok = (last.isNull(0, 0) ? 0 : last.integer(0, 0)) + 1;
    // An empty document kind and a missing payment form are stored as NULL, not as an empty string
    // or zero.
    connection.execute(
        sql::kInsertDocument,
        {{"ostatninumer", created.nrDok},
         {"rodzaj_dok", document.rodzaj.isEmpty() ? QVariant() : QVariant(document.rodzaj)},
         {"datab", document.data},
         {"datasprz", document.dataSprzedazy},
         {"termin_pl_liczba", document.terminPlLiczba},
         {"termin_pl", document.terminPl},
         {"forma_pl", document.formaPl ? QVariant(*document.formaPl) : QVariant()},
         {"nr_kontr", document.nrKontrahenta}});
    // Read before the commit, while the insert is still the latest statement on this connection.
    created.id = qint64(connection.lastInsertId());
    transaction.commit();
    return created;
}

} // namespace sales

namespace {

const QString kGotowka = QStringLiteral("Gotówka");

} // namespace

TForm2::TForm2(QWidget* owner, db::Connection& connection,
               std::function<void(qint64 newId)> onCreated)
    : QDialog(owner), ui_(std::make_unique<Ui::TForm2>()), connection_(connection),
      onCreated_(std::move(onCreated)) {
    ui_->setupUi(this);
    for (db::DataSet* ds : {&ZQuery1, &ZQuery2}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }

    ui_->DBGrid1->setDataSet(&ZQuery1);
    // NIP stays among the grid's columns but is hidden.
    ui::GridColumn nip{"NIP", "NIP", 90};
    nip.visible = false;
    ui_->DBGrid1->setColumns({
        {"Skrót", "skrot", 80},
        {"Nazwa", "nazwa", 190},
        {"Adres", "adres", 150},
        {"Kod", "kod", 56},
        {"Miasto", "miasto", 110},
        nip,
    });

    PopupMenuGrid1 = new QMenu(this);
    PopupMenuGrid1->setObjectName(QStringLiteral("PopupMenuGrid1"));
    MenuItem1 = PopupMenuGrid1->addAction(QStringLiteral("Dodaj"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    MenuItem2 = PopupMenuGrid1->addAction(QStringLiteral("Zakończ"));
    MenuItem2->setObjectName(QStringLiteral("MenuItem2"));
    ui_->DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid reports the position in its viewport's coordinates, so it is the viewport, not the
    // grid, that maps it to the screen.
    connect(ui_->DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenuGrid1->popup(ui_->DBGrid1->viewport()->mapToGlobal(pos));
    });

    // Digits only, so no minus sign can be typed. The pattern also accepts an empty field, which
    // Edit2Change turns into 0.
    ui_->Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->Edit2));

    connect(ui_->Edit1, &QLineEdit::textChanged, this, ui::handler(this, &TForm2::Edit1Change));
    connect(MenuItem1, &QAction::triggered, this, ui::handler(this, &TForm2::MenuItem1Click));
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this,
            ui::handler(this, &TForm2::ComboBox2Change));
    connect(ui_->Edit2, &QLineEdit::textChanged, this, ui::handler(this, &TForm2::Edit2Change));
    connect(ui_->DateEdit_TermPl, &ui::DateEdit::editingFinished, this,
            ui::handler(this, &TForm2::DateEdit_TermPlExit));
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &TForm2::Button1Click));

    // The dialog sees every key before its controls do.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    // Comes last because it needs the widgets and the data sets' connection. The signals are
    // already connected by now, which is why FormCreate blocks those of ComboBox2.
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    ui::runOnOwnShow(e, [this] { FormShow(); });
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (FormKeyPress(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

// Returns true when the key has been dealt with; eventFilter then stops the event, so neither the
// control nor the dialog sees it.
bool TForm2::FormKeyPress(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // From the search field straight into the list it filters; Enter there
    // keeps the current contractor and moves on like everywhere else.
    if (key == Qt::Key_Down && watched == ui_->Edit1) {
        if (ZQuery1.active() && ZQuery1.rowCount() > 0) {
            if (ZQuery1.row() < 0)
                ZQuery1.first();
            // Going down into the list is choosing its row.
            ui_->DBGrid1->setCurrentIndex(ui_->DBGrid1->model()->index(ZQuery1.row(), 0));
        }
        // Focus moves even when the list is empty; there is just no row to choose then.
        ui_->DBGrid1->setFocus();
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // Open lists and menus are windows of their own and keep their Enter.
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    // Enter acts as Tab, on buttons as well: it moves the focus on instead of pressing them, and
    // it never reaches QDialog, which would press the default button.
    focusNextChild();
    return true;
}

void TForm2::FormCreate() {
    ui::centreOnScreen(this);
    // Clearing, filling and preselecting would each run ComboBox2Change, which rewrites the days
    // and the due date. FormShow sets those fields to match the form selected here.
    const QSignalBlocker blocker(ui_->ComboBox2);
    ui_->ComboBox2->clear();
    ZQuery2.setSql(sales::sql::kPaymentForms);
    ZQuery2.open();
    const db::ResultSet& forms = ZQuery2.result();
    for (size_t r = 0; r < forms.rowCount(); ++r)
        ui_->ComboBox2->addItem(forms.text(r, "nazwa"));
    // Without this name among the forms, the combo box stays on the first one it was given.
    if (const int i = ui_->ComboBox2->findText(kGotowka); i >= 0)
        ui_->ComboBox2->setCurrentIndex(i);
}

void TForm2::FormShow() {
    WczytajDane();
    ZQuery1.close();
    // The search may have left its own statement and parameters on the data set, so both are
    // replaced before reopening.
    ZQuery1.clearParams();
    ZQuery1.setSql(contractors::sql::kListByName);
    ZQuery1.open();
    // Opening the list must not count as picking its first row.
    forgetChoice();
    const QDate today = QDate::currentDate();
    // The issue date goes in before the days, because changing the days runs Edit2Change, which
    // counts from the issue date.
    ui_->DateEdit_Data->setDate(today);
    ui_->DateEdit_DataSprz->setDate(today);
    ui_->Edit2->setText(QStringLiteral("0"));
    // Set explicitly as well: when the days field already reads 0, setText changes nothing, no
    // signal comes and Edit2Change does not run.
    ui_->DateEdit_TermPl->setDate(today);
    if (sales::bezOdroczenia(ui_->ComboBox2->currentText())) {
        ui_->Edit2->setEnabled(false);
        ui_->DateEdit_TermPl->setEnabled(false);
    }
}

void TForm2::Edit1Change() {
    contractors::searchContractors(ZQuery1, ui_->Edit1->text());
    // A list the user has not clicked names no buyer: a document is issued
    // only to one chosen.
    forgetChoice();
}

// Tests the grid's current index besides the data set's row, since forgetChoice withdraws the
// choice by clearing that index. Code that selects a buyer must therefore set the index too, as
// FormKeyPress and PokazZapisanegoKlienta do.
bool TForm2::buyerChosen() const {
    return ZQuery1.active() && ZQuery1.row() >= 0 && ui_->DBGrid1->currentIndex().isValid();
}

void TForm2::forgetChoice() {
    ui_->DBGrid1->setCurrentIndex(QModelIndex());
    ui_->DBGrid1->clearSelection();
}

void TForm2::MenuItem1Click() {
    ui::showModal(
        this, DodajKlienta, connection_,
        std::function<void(const TDodajKlienta::Saved&)>(
            [this](const TDodajKlienta::Saved& saved) { PokazZapisanegoKlienta(saved); }));
}

void TForm2::PokazZapisanegoKlienta(const TDodajKlienta::Saved& saved) {
    // A newly inserted contractor is not in the rows already read, so the list is read again
    // before the search for it.
    if (saved.insertedId) {
        ZQuery1.close();
        ZQuery1.open();
    }
    // Through the search handler, which reloads the list. The contractor
    // just entered is the buyer chosen.
    if (locateSavedContractor(ZQuery1, saved, [this] { ui_->Edit1->clear(); }))
        ui_->DBGrid1->setCurrentIndex(ui_->DBGrid1->model()->index(ZQuery1.row(), 0));
}

void TForm2::ComboBox2Change() {
    const QDate today = QDate::currentDate();
    if (!sales::bezOdroczenia(ui_->ComboBox2->currentText())) {
        ui_->Edit2->setText(QStringLiteral("7"));
        ui_->Edit2->setEnabled(true);
        ui_->DateEdit_TermPl->setDate(today.addDays(7));
        ui_->DateEdit_TermPl->setEnabled(true);
    } else {
        ui_->Edit2->setText(QStringLiteral("0"));
        ui_->Edit2->setEnabled(false);
        ui_->DateEdit_TermPl->setDate(today);
        ui_->DateEdit_TermPl->setEnabled(false);
    }
}

// Keeps the field a plain number and moves the due date to the issue date plus the days: issue 10
// March with 7 days gives 17 March.
void TForm2::Edit2Change() {
    QLineEdit* edit = ui_->Edit2;
    const QString text = edit->text();
    // Each correction changes the text again, and that change finishes the work.
    if (text.isEmpty()) {
        edit->setText(QStringLiteral("0"));
        edit->setCursorPosition(int(edit->text().size()));
        return;
    }
    // A lone 0 stays. One zero goes per pass: "007" becomes "07", then "7", and the innermost call
    // sets the due date before the outer ones return.
    if (text.size() > 1 && text.startsWith(u'0')) {
        edit->setText(text.mid(1));
        edit->setCursorPosition(int(edit->text().size()));
        return;
    }
    const QDate issue = ui_->DateEdit_Data->date();
    if (issue.isValid())
        ui_->DateEdit_TermPl->setDate(issue.addDays(text.toInt()));
}

// True when the due date is valid and not before the issue date; the same day passes. Otherwise it
// tells the user, puts the due date back to the issue date and focuses the field. Callers check
// the issue date first, because an invalid QDate compares as earlier than any valid one and would
// pass here.
bool TForm2::TerminNieWczesniejszy() {
    const QDate issue = ui_->DateEdit_Data->date();
    const QDate due = ui_->DateEdit_TermPl->date();
    if (due.isValid() && issue <= due)
        return true;
    messages().message(due.isValid() ? QStringLiteral("Data nie może być wcześniejsza!")
                                     : QStringLiteral("Wpisz poprawną datę!"));
    ui_->DateEdit_TermPl->setDate(issue);
    ui_->DateEdit_TermPl->setFocus();
    return false;
}

void TForm2::DateEdit_TermPlExit() {
    const QDate issue = ui_->DateEdit_Data->date();
    if (!issue.isValid())
        return;
    // The result is not needed: a refused date has been replaced by the issue date, so the count
    // below is 0 and never negative.
    TerminNieWczesniejszy();
    // Edit2Change answers by setting the due date again, to the same day: issue 1 March and due 15
    // March give 14 days, which lead back to 15 March.
    ui_->Edit2->setText(QString::number(issue.daysTo(ui_->DateEdit_TermPl->date())));
}

// Turns the chosen name into the symbol the document stores. No name gives nullopt, stored as
// NULL; a name no longer in the database throws, and as Button1Click calls this before the insert,
// nothing is stored then.
std::optional<qint64> TForm2::SymbolFormyPlatnosci() {
    const QString nazwa = ui_->ComboBox2->currentText();
    if (nazwa.isEmpty())
        return std::nullopt;
    const db::ResultSet rs =
        connection_.query(sales::sql::kPaymentFormSymbol.toStdString(), {{"nazwa", nazwa}});
    if (rs.empty())
        throw db::DbError(
            QStringLiteral("Nie ma już formy płatności „%1”.").arg(nazwa).toStdString());
    return rs.integer(0, 0);
}

void TForm2::Button1Click() {
    // The document went in on an earlier click, so this one just closes the dialog.
    if (stored_) {
        accept();
        return;
    }
    for (ui::DateEdit* field : {ui_->DateEdit_Data, ui_->DateEdit_DataSprz}) {
        if (!field->date().isValid()) {
            messages().message(QStringLiteral("Wpisz poprawną datę!"));
            field->setFocus();
            return;
        }
    }
    if (!TerminNieWczesniejszy())
        return;
    const QDate issue = ui_->DateEdit_Data->date();
    // Counted again from the two dates, so that the number of days stored agrees with the due date
    // stored beside it.
    ui_->Edit2->setText(QString::number(issue.daysTo(ui_->DateEdit_TermPl->date())));
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        reject();
        return;
    }
    // Closing here without a word would look like a save and lose the input;
    // the first row of a list nobody clicked is nobody's choice.
    if (!buyerChosen()) {
        messages().message(QStringLiteral("Wybierz kontrahenta z listy!"));
        ui_->Edit1->setFocus();
        return;
    }

    sales::NewDocument document;
    document.data = issue;
    document.dataSprzedazy = ui_->DateEdit_DataSprz->date();
    document.terminPl = ui_->DateEdit_TermPl->date();
    document.formaPl = SymbolFormyPlatnosci();
    document.terminPlLiczba = ui_->Edit2->text().toInt();
    document.nrKontrahenta = ZQuery1.fieldByName("id").AsInteger();
    document.rodzaj = sales::literaRodzaju(ui_->ComboBox1->currentText());

    const sales::CreatedDocument created = sales::insertSalesDocument(connection_, document);
    // Set only once the insert has returned: if it throws, the flag stays false and the user can
    // try again.
    stored_ = true;
    // The document is stored: whatever fails from here on, the dialog closes,
    // so a second "Zapisz" cannot store it again under the next number.
    ui::closeAndTellOpener(
        this, QStringLiteral("Dokument nr %1 został zapisany").arg(created.nrDok), [&] {
            // The callback is optional.
            if (onCreated_)
                onCreated_(created.id);
        });
}

} // namespace tav
