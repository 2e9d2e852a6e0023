/*
 * Lists the purchase invoices stored from KSeF, fetches new ones, displays one for reading and
 * turns the ticked ones into costs. The shared state is rows_: fillList rebuilds it together with
 * the table, row i of one matching row i of the other, and the preview and the ticks find their
 * invoice by that row number. After a fetch or an acceptance the list is rebuilt from the database
 * before the user is told the outcome. The two functions at the end use no window state and work
 * from the XML they are given.
 */
#include "tksefzakupy.h"

#include "asynctask.h"
#include "dialogs.h"
#include "fa3schema.h"
#include "global.h"
#include "handlers.h"
#include "invoice.h"
#include "ksefsettings.h"
#include "messageservice.h"
#include "money.h"
#include "polishformat.h"
#include "ui_tksefzakupy.h"
#include "ui_tpodgladksef.h"

#include <QColor>
#include <QDir>
#include <QHeaderView>
#include <QLocale>
#include <QTimeZone>

namespace tav::costs {

namespace {

// The table's columns from left to right; ColumnCount has to stay last, as its value is the number
// of columns. The header labels and the cells in fillList follow the same order, so a column moved
// here must be moved there too.
enum Column { Tick, Supplier, Number, Issued, Gross, Ksef, State, ColumnCount };

// An empty decimal leaves the cell empty instead of showing a zero. The currency is added only
// when it is neither empty nor PLN, so "EUR" puts " EUR" after the amount.
QString amount(const QString& decimal, const QString& currency) {
    if (decimal.isEmpty())
        return {};
    return Money::fromDecimal(decimal.toStdString()).text() +
           (currency.isEmpty() || currency == QLatin1String("PLN") ? QString()
                                                                   : QLatin1Char(' ') + currency);
}

} // namespace

// Opens with what is already stored; fetching waits for its button. fillList comes last because it
// needs the widgets from setupUi and the columns set here.
TKsefZakupy::TKsefZakupy(QWidget* owner, db::Connection& connection)
    : QDialog(owner), ui_(std::make_unique<Ui::TKsefZakupy>()), connection_(connection) {
    ui_->setupUi(this);
    ui::centreOnScreen(this);
    auto* t = ui_->TableZakupy;
    t->setColumnCount(ColumnCount);
    t->setHorizontalHeaderLabels({QString(), QStringLiteral("Dostawca"), QStringLiteral("Numer"),
                                  QStringLiteral("Data wyst."), QStringLiteral("Brutto"),
                                  QStringLiteral("Numer KSeF"), QStringLiteral("Stan")});
    t->horizontalHeader()->setSectionResizeMode(State, QHeaderView::Stretch);
    t->verticalHeader()->hide();
    connect(ui_->ButtonPobierz, &QPushButton::clicked, this,
            ui::handler(this, &TKsefZakupy::ButtonPobierzClick));
    connect(ui_->ButtonPokaz, &QPushButton::clicked, this,
            ui::handler(this, &TKsefZakupy::ButtonPokazClick));
    connect(ui_->ButtonDodaj, &QPushButton::clicked, this,
            ui::handler(this, &TKsefZakupy::ButtonDodajClick));
    // Closing gives Accepted even when no cost was made; lastAddedCost() is still 0 then.
    connect(ui_->ButtonZamknij, &QPushButton::clicked, this, &QDialog::accept);
    // The clicked cell is not used: ButtonPokazClick goes by the table's current row, which the
    // double click has already set.
    connect(t, &QTableWidget::cellDoubleClicked, this,
            ui::handler(this, &TKsefZakupy::ButtonPokazClick));
    fillList();
}

// Defined here because the unique_ptr needs the complete Ui::TKsefZakupy to delete it, and the
// header only declares that class.
TKsefZakupy::~TKsefZakupy() = default;

// Reads rows_ again and replaces the table's items, so ticks set before the call are lost.
void TKsefZakupy::fillList() {
    rows_ = ksef::purchaseList(connection_, tav::settings().PNIP, true);
    auto* t = ui_->TableZakupy;
    t->setRowCount(int(rows_.size()));
    int ready = 0;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const ksef::PurchaseRow& r = rows_[size_t(i)];
        auto* tick = new QTableWidgetItem;
        const bool canTick = r.state == ksef::PurchaseState::Ready;
        // Only a Ready invoice gets a box to tick. The others have no check state, which reads as
        // Unchecked, so ticked() passes over them.
        tick->setFlags(canTick ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::ItemIsSelectable);
        if (canTick) {
            tick->setCheckState(Qt::Unchecked);
            ++ready;
        }
        t->setItem(i, Tick, tick);
        // A supplierId of 0 means the seller is not among the contractors yet; ButtonDodajClick
        // asks about such sellers before adding them.
        const QString supplier =
            r.sellerName + (r.state == ksef::PurchaseState::Ready && r.supplierId == 0
                                ? QStringLiteral(" (nowy kontrahent)")
                                : QString());
        // These texts start at the Supplier column, so cells[c] belongs in column c + 1: the gross
        // amount has index 3 and lands in column 4, Gross.
        const QStringList cells{supplier,
                                r.number,
                                fmt::date(r.issued),
                                amount(r.gross, r.currency),
                                r.ksefNumber,
                                ksef::purchaseStateText(r)};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c + 1 == Gross)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // An invoice already in the costs is grey in all its text cells, while a refused one
            // is red in the State cell only.
            if (r.state == ksef::PurchaseState::InCosts)
                item->setForeground(Qt::gray);
            if (r.state == ksef::PurchaseState::Refused && c + 1 == State)
                item->setForeground(QColor(0xC7, 0x02, 0x02));
            t->setItem(i, c + 1, item);
        }
    }
    t->resizeColumnsToContents();
    const QDateTime mark = ksef::fetchMark(connection_, tav::settings().PNIP);
    // The first arg() fills %1 and %2 together, then the next two take the lowest place left, %3
    // and %4, so their order matters. The mark is converted to Warsaw time whatever the computer's
    // own zone is.
    ui_->LabelInfo->setText(
        QStringLiteral("NIP firmy: %1. Pobrane do: %2. Do przyjęcia: %3. Koszt zapisuje się "
                       "w kwocie %4.")
            .arg(tav::settings().PNIP,
                 mark.isValid() ? QLocale(QLocale::Polish)
                                      .toString(mark.toTimeZone(QTimeZone("Europe/Warsaw")),
                                                QStringLiteral("dd.MM.yyyy HH:mm"))
                                : QStringLiteral("jeszcze nie pobierano"))
            .arg(ready)
            .arg(tav::settings().PVat ? QStringLiteral("netto (firma jest czynnym podatnikiem VAT)")
                                      : QStringLiteral("brutto (firma nie odlicza VAT)")));
    ui_->ButtonDodaj->setEnabled(ready > 0);
}

void TKsefZakupy::ButtonPobierzClick() {
    // Loaded at every click, so a token entered while this window is open is used without
    // reopening it.
    const ksef::KsefSettings settings = ksef::loadKsefSettings(QDir::currentPath());
    if (settings.token.isEmpty()) {
        messages().message(QStringLiteral("Nie ustawiono tokena KSeF. Wpisz go w ustawieniach "
                                          "systemu, na karcie „KSeF”."));
        return;
    }
    ksef::FetchRequest request;
    request.firmNip = tav::settings().PNIP;
    request.client.environment = settings.environment;
    request.client.token = settings.token;
    request.schemaDir = ksef::schemaDirectory();
    try {
        const ksef::FetchSummary s = ui::runBusy(
            this, QStringLiteral("Pobieranie faktur zakupu z KSeF…"), [&](ui::Progress& progress) {
                // The callbacks refer to progress, which exists only while this task runs, so they
                // are set here and must not be called after it returns.
                request.client.cancelled = [&progress] { return progress.stopRequested(); };
                request.client.step = [&progress](const QString& text) { progress.setText(text); };
                request.progress = [&progress](int seen) {
                    progress.setText(QStringLiteral("Sprawdzono faktur: %1…").arg(seen));
                };
                return ksef::fetchPurchases(connection_, request);
            });
        fillList();
        messages().message(s.downloaded == 0
                               ? QStringLiteral("Brak nowych faktur zakupu w KSeF.")
                               : QStringLiteral("Pobrano nowych faktur: %1.").arg(s.downloaded));
    } catch (const ksef::KsefFailure& f) {
        // Invoices stored before the failure appear in the list before the message is shown.
        fillList();
        if (f.details().isEmpty())
            messages().error(f.message());
        else
            messages().errorWithDetails(f.message(), f.details());
    }
}

void TKsefZakupy::ButtonPokazClick() {
    const int row = ui_->TableZakupy->currentRow();
    // currentRow() is -1 when no row is current, for instance in an empty list.
    if (row < 0 || row >= int(rows_.size())) {
        messages().message(QStringLiteral("Wybierz fakturę z listy."));
        return;
    }
    const QString number = rows_[size_t(row)].ksefNumber;
    showPurchaseInvoice(this, ksef::purchaseXml(connection_, number), number);
}

// Returns copies, so the chosen invoices outlive the fillList call that replaces rows_.
std::vector<ksef::PurchaseRow> TKsefZakupy::ticked() const {
    std::vector<ksef::PurchaseRow> out;
    for (int i = 0; i < int(rows_.size()); ++i)
        if (const auto* item = ui_->TableZakupy->item(i, Tick);
            item && item->checkState() == Qt::Checked)
            out.push_back(rows_[size_t(i)]);
    return out;
}

void TKsefZakupy::ButtonDodajClick() {
    const std::vector<ksef::PurchaseRow> chosen = ticked();
    if (chosen.empty()) {
        messages().message(QStringLiteral("Zaznacz faktury, które mają trafić do kosztów."));
        return;
    }
    // A supplier made from an invoice is shown before it is stored.
    QStringList newOnes;
    // Two invoices from the same new seller give one line in the question, as name and NIP
    // together are compared.
    for (const ksef::PurchaseRow& r : chosen)
        if (r.supplierId == 0) {
            const QString line = QStringLiteral("%1, NIP %2").arg(r.sellerName, r.sellerNip);
            if (!newOnes.contains(line))
                newOnes << line;
        }
    // Any answer but Yes leaves before anything is stored, with the ticks still in place.
    if (!newOnes.isEmpty() &&
        messages().question(QStringLiteral("Z danych sprzedawcy na fakturze zostaną dodani nowi "
                                           "kontrahenci:\n%1\n\nKontynuować?")
                                .arg(newOnes.join(u'\n'))) != Answer::Yes)
        return;
    int added = 0;
    QStringList failed;
    for (const ksef::PurchaseRow& r : chosen) {
        // Invoices are accepted one by one, so a KsefError stops only its own: with three ticked
        // and the second failing, added is 2 and failed holds one text. The throw also skips the
        // assignment, so lastAdded_ keeps the last cost that was made.
        try {
            lastAdded_ = ksef::acceptPurchase(connection_, r.ksefNumber, tav::settings().PVat);
            ++added;
        } catch (const ksef::KsefError& e) {
            failed << e.message();
        }
    }
    fillList();
    QString text = QStringLiteral("Dodano do kosztów: %1.").arg(added);
    if (!failed.isEmpty())
        messages().error(text + QStringLiteral("\nNie dodano:\n") + failed.join(u'\n'));
    else
        messages().message(text);
}

// Builds the window without showing it. The caller owns the result although owner is its Qt parent
// too, so it has to be released before owner is destroyed.
std::unique_ptr<QDialog> purchaseInvoiceWindow(QWidget* owner, const QByteArray& xml,
                                               const QString& ksefNumber) {
    QString html;
    try {
        html = ksef::purchaseInvoiceHtml(ksef::readPurchaseInvoice(xml, QString()), ksefNumber);
    } catch (const ksef::KsefError& e) {
        // Unreadable as an invoice: the user still sees what came.
        html = QStringLiteral("<p><b>%1</b></p><pre>%2</pre>")
                   .arg(e.message().toHtmlEscaped(), QString::fromUtf8(xml).toHtmlEscaped());
    }
    auto dialog = std::make_unique<QDialog>(owner);
    // Holds only pointers to widgets that belong to the dialog, so it may go when the function
    // returns.
    Ui::TPodgladKsef form;
    form.setupUi(dialog.get());
    form.Podglad->setHtml(html);
    QObject::connect(form.ButtonZamknij, &QPushButton::clicked, dialog.get(), &QDialog::reject);
    ui::centreOnScreen(dialog.get());
    return dialog;
}

// The temporary window lives until exec() returns and is destroyed right after.
void showPurchaseInvoice(QWidget* owner, const QByteArray& xml, const QString& ksefNumber) {
    purchaseInvoiceWindow(owner, xml, ksefNumber)->exec();
}

} // namespace tav::costs
