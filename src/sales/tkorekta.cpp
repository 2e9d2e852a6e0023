/*
 * Edits a corrective invoice as a table of values before and after, then stores it. The
 * constructor loads the state to correct into base_ and adds a table row for each of its lines.
 * Entry n of rows_ belongs to table row n, so the two must grow and shrink together. The collect
 * method joins rows_ with the text in the cells into a request, which UpdateSums uses for the
 * running totals and ButtonZapiszClick checks and stores.
 */
#include "tkorekta.h"

#include "ui_tkorekta.h"

#include "correction.h"
#include "correctionchain.h"
#include "dialogs.h"
#include "docnumber.h"
#include "fa3writer.h"
#include "handlers.h"
#include "limitwarning.h"
#include "messageservice.h"
#include "money.h"
#include "polishformat.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidgetItem>

namespace tav::sales {

TKorekta* FormKorekta = nullptr;

namespace {

enum Column { kName, kUnit, kVat, kQtyBefore, kPriceBefore, kQtyAfter, kPriceAfter, kColumns };

using correction::quantityText;

// No rate gives an empty text and the exempt rate gives "zw", which collect turns back into the
// same rate.
QString rateText(const std::optional<int>& vat) {
    if (!vat)
        return {};
    return *vat == ksef::kExemptRate ? QStringLiteral("zw") : QString::number(*vat);
}

// "1,5", "1 234,50" as typed; nothing when it is not a number.
std::optional<qint64> typed(const QString& text, int decimals) {
    QString t = text.trimmed();
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    t.replace(u',', u'.');
    if (t.isEmpty())
        return std::nullopt;
    try {
        return parseDecimal(t.toStdString(), decimals);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The item has no owner until setItem hands it to the table.
QTableWidgetItem* cell(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TKorekta::TKorekta(QWidget* owner, db::Connection& connection, qint32 invoiceId,
                   std::function<void(qint64 newId)> onCreated)
    : QDialog(owner), ui_(std::make_unique<Ui::TKorekta>()), connection_(connection),
      invoiceId_(invoiceId), onCreated_(std::move(onCreated)) {
    ui_->setupUi(this);
    // Comes first because everything below shows base_. A KsefError from here leaves the
    // constructor, so no dialog appears for an invoice that cannot be corrected.
    base_ = ksef::correctionBase(connection_, invoiceId_, latestId_);

    const db::ResultSet doc = connection_.query(
        "SELECT nr_dok, data FROM tav_sprzedaz WHERE id = :id", {{"id", invoiceId_}});
    const QString number = displayedNumber(doc.integer(0, 0), doc.date(0, 1), QStringLiteral("f"));
    const auto chain = ksef::correctionsOf(connection_, invoiceId_);
    QString text =
        QStringLiteral("Korygowana faktura: %1 z dnia %2").arg(number, fmt::date(doc.date(0, 1)));
    // After two corrections the label ends with "stan po 2. korekcie", telling the user that the
    // values before are not those first issued.
    if (!chain.empty())
        text += QStringLiteral(" — stan po %1. korekcie").arg(chain.size());
    ui_->LabelKorygowana->setText(text);
    ui_->DateEditKorekty->setDate(QDate::currentDate());

    auto* grid = ui_->GridPozycje;
    grid->setColumnCount(kColumns);
    grid->setHorizontalHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("JM"),
                                     QStringLiteral("VAT"), QStringLiteral("Ilość przed"),
                                     QStringLiteral("Cena przed"), QStringLiteral("Ilość po"),
                                     QStringLiteral("Cena po")});
    grid->horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    for (int c = kUnit; c < kColumns; ++c)
        grid->setColumnWidth(c, c == kUnit || c == kVat ? 50 : 95);
    // Hidden, not left out, so the column numbers stay valid and collect can still read the cell.
    if (!base_.sellerPaysVat)
        grid->setColumnHidden(kVat, true);
    // Before and after start out equal, so a row nobody edits adds nothing to the difference.
    for (const ksef::Line& l : base_.lines)
        addRow({l, l});

    ui_->EditNazwa->setText(base_.buyer.name);
    ui_->EditAdres->setText(base_.buyer.address1);
    ui_->EditKod->setText(base_.buyerPostCode);
    ui_->EditMiasto->setText(base_.buyerCity);
    ui_->LabelNip->setText(base_.buyer.nip.trimmed().isEmpty() ? QStringLiteral("—")
                                                               : base_.buyer.nip.trimmed());

    connect(grid, &QTableWidget::cellChanged, this, ui::handler(this, &TKorekta::UpdateSums));
    connect(ui_->ButtonDodaj, &QPushButton::clicked, this,
            ui::handler(this, &TKorekta::ButtonDodajClick));
    connect(ui_->ButtonUsun, &QPushButton::clicked, this,
            ui::handler(this, &TKorekta::ButtonUsunClick));
    connect(ui_->ButtonPrzywroc, &QPushButton::clicked, this,
            ui::handler(this, &TKorekta::ButtonPrzywrocClick));
    connect(ui_->ButtonZapisz, &QPushButton::clicked, this,
            ui::handler(this, &TKorekta::ButtonZapiszClick));
    connect(ui_->ButtonAnuluj, &QPushButton::clicked, this, &QDialog::reject);
    UpdateSums();
    ui::centreOnScreen(this);
}

TKorekta::~TKorekta() = default;

// Appends one row to the table and its starting line to rows_. A line without a before part is a
// new one: its name, unit and rate can be edited, while on an invoiced line only quantity and
// price can.
void TKorekta::addRow(const ksef::CorrectedLine& line) {
    auto* grid = ui_->GridPozycje;
    // Each setItem would otherwise emit cellChanged and start UpdateSums, and collect would then
    // read cells not yet created and an entry rows_ does not have yet. Callers therefore refresh
    // the sums themselves.
    const QSignalBlocker quiet(grid);
    const int r = grid->rowCount();
    grid->insertRow(r);
    const bool added = !line.before;
    grid->setItem(r, kName, cell(line.after.name, added));
    grid->setItem(r, kUnit, cell(line.after.unit, added));
    grid->setItem(r, kVat, cell(rateText(line.after.vat), added));
    grid->setItem(r, kQtyBefore,
                  cell(added ? QStringLiteral("—") : quantityText(line.before->quantity), false));
    grid->setItem(r, kPriceBefore,
                  cell(added ? QStringLiteral("—") : line.before->price.text(), false));
    grid->setItem(r, kQtyAfter, cell(quantityText(line.after.quantity), true));
    grid->setItem(r, kPriceAfter, cell(line.after.price.text(), true));
    for (int c : {kQtyBefore, kPriceBefore, kQtyAfter, kPriceAfter})
        grid->item(r, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows_.push_back(line);
}

// Stops at the first row with an unreadable number and returns a partly filled request, so callers
// must look at error before using the result.
correction::Request TKorekta::collect(QString& error) const {
    correction::Request r;
    r.invoiceId = invoiceId_;
    r.date = ui_->DateEditKorekty->date();
    r.reason = ui_->EditPrzyczyna->text();
    const auto* grid = ui_->GridPozycje;
    for (int row = 0; row < grid->rowCount(); ++row) {
        ksef::CorrectedLine l = rows_[size_t(row)];
        const auto quantity = typed(grid->item(row, kQtyAfter)->text(), 4);
        const auto price = typed(grid->item(row, kPriceAfter)->text(), 2);
        if (!quantity || !price) {
            // Quotes the cell at fault: the quantity if that could not be read, otherwise the
            // price.
            error = QStringLiteral("Pozycja %1: „%2” nie jest poprawną liczbą.")
                        .arg(row + 1)
                        .arg(grid->item(row, quantity ? kPriceAfter : kQtyAfter)->text());
            return r;
        }
        l.after.quantity = *quantity;
        l.after.price = Money::fromGrosze(*price);
        if (!l.before) {
            l.after.name = grid->item(row, kName)->text().trimmed();
            l.after.unit = grid->item(row, kUnit)->text().trimmed();
            const QString rate = grid->item(row, kVat)->text().trimmed();
            // "ZW" gives the exempt rate and "8" gives 8. Anything else, an empty cell included,
            // gives no rate for a seller who pays VAT and 0 for one who does not.
            if (rate.compare(QStringLiteral("zw"), Qt::CaseInsensitive) == 0)
                l.after.vat = ksef::kExemptRate;
            else if (bool ok = false; rate.toInt(&ok), ok)
                l.after.vat = rate.toInt();
            else
                l.after.vat = base_.sellerPaysVat ? std::nullopt : std::optional<int>(0);
        }
        r.lines.push_back(l);
    }
    // Buyer fields that cannot be edited here, such as the NIP, carry over from base_.
    r.buyer = base_.buyer;
    r.buyer.name = ui_->EditNazwa->text().trimmed();
    r.buyer.address1 = ui_->EditAdres->text().trimmed();
    r.buyerPostCode = ui_->EditKod->text().trimmed();
    r.buyerCity = ui_->EditMiasto->text().trimmed();
    // Post code and city share one line; when one is empty the other stands alone without a stray
    // space.
    r.buyer.address2 = r.buyerPostCode.isEmpty() ? r.buyerCity
                       : r.buyerCity.isEmpty()   ? r.buyerPostCode
                                                 : r.buyerPostCode + u' ' + r.buyerCity;
    return r;
}

// Runs on every cell change, so a half-typed number shows its error in the label and opens no
// message box.
void TKorekta::UpdateSums() {
    QString error;
    const correction::Request r = collect(error);
    if (!error.isEmpty()) {
        ui_->LabelSumy->setText(error);
        return;
    }
    try {
        const ksef::CorrectionTotals t = totalsOf(r);
        // Going from 123,00 to 100,00 gives -23,00, shown as "do zwrotu". A difference of zero
        // counts as "do zapłaty".
        const Money diff = t.after.gross() - t.before.gross();
        ui_->LabelSumy->setText(
            QStringLiteral(
                "Wartość brutto przed korektą: %1 zł, po korekcie: %2 zł, różnica: %3 zł "
                "(%4)")
                .arg(t.before.gross().text(), t.after.gross().text(), diff.text(),
                     diff < Money() ? QStringLiteral("do zwrotu") : QStringLiteral("do zapłaty")));
    } catch (const ksef::KsefError& e) {
        ui_->LabelSumy->setText(e.message());
    }
}

// Puts the lines into a copy of the invoice, so base_ keeps the state that later calls and the
// final checks compare with.
ksef::CorrectionTotals TKorekta::totalsOf(const correction::Request& r) const {
    ksef::Invoice inv = base_;
    ksef::Correction c;
    c.lines = r.lines;
    inv.correction = c;
    return ksef::correctionTotals(inv);
}

void TKorekta::ButtonDodajClick() {
    ksef::Line l;
    // Quantities carry four decimals, so 10000 is one unit. The rate is taken from the first line,
    // or is 23 when there are no lines; a seller who does not pay VAT gets 0 in either case.
    l.quantity = 10000;
    l.vat = base_.lines.empty() ? std::optional<int>(23) : base_.lines.front().vat;
    if (!base_.sellerPaysVat)
        l.vat = 0;
    addRow({std::nullopt, l});
    const int row = ui_->GridPozycje->rowCount() - 1;
    ui_->GridPozycje->setCurrentCell(row, kName);
    ui_->GridPozycje->editItem(ui_->GridPozycje->item(row, kName));
    UpdateSums();
}

void TKorekta::ButtonUsunClick() {
    const int row = ui_->GridPozycje->currentRow();
    if (row < 0) {
        messages().message(QStringLiteral("Zaznacz pozycję do usunięcia."));
        return;
    }
    // A line of the invoice stays on the correction with nothing after it;
    // a line added here simply goes.
    if (!rows_[size_t(row)].before) {
        // The table row and its rows_ entry go together; otherwise every later row would be
        // matched with the wrong starting line.
        ui_->GridPozycje->removeRow(row);
        rows_.erase(rows_.begin() + row);
    } else {
        ui_->GridPozycje->item(row, kQtyAfter)->setText(QStringLiteral("0"));
    }
    UpdateSums();
}

// Puts back quantity and price of an invoiced line, which also undoes a removal. An added line has
// no earlier state and is left alone.
void TKorekta::ButtonPrzywrocClick() {
    const int row = ui_->GridPozycje->currentRow();
    if (row < 0 || !rows_[size_t(row)].before)
        return;
    const ksef::Line& before = *rows_[size_t(row)].before;
    // Each setText sets off UpdateSums through cellChanged. That only reads rows_, so the
    // reference to the starting line stays valid.
    ui_->GridPozycje->item(row, kQtyAfter)->setText(quantityText(before.quantity));
    ui_->GridPozycje->item(row, kPriceAfter)->setText(before.price.text());
    UpdateSums();
}

// Goes from reading errors to rule checks, then to the questions, and stores last, so any refusal
// leaves the dialog open and the database unchanged.
void TKorekta::ButtonZapiszClick() {
    if (stored_)
        return;
    QString error;
    const correction::Request r = collect(error);
    if (error.isEmpty())
        error = correction::problem(r, base_);
    if (!error.isEmpty()) {
        messages().message(error);
        return;
    }
    if (const auto question = correction::returnBeyondSoldQuestion(r);
        question && messages().questionNoByDefault(*question) != Answer::Yes)
        return;
    // A correction that raises the sales adds its net difference in the
    // month and quarter of its own date, as a new document would.
    const ksef::CorrectionTotals totals = totalsOf(r);
    if (!limits::LimitWarning::confirmAddedSalesOn(connection_, r.date,
                                                   totals.after.net - totals.before.net))
        return;
    const qint64 id = correction::store(connection_, r, base_, latestId_);
    // Set before anything else can throw. If reading the number back fails, the dialog may still
    // be open, and another click must not store a second correction.
    stored_ = true;
    const db::ResultSet stored =
        connection_.query("SELECT nr_dok, data FROM tav_sprzedaz WHERE id = :id", {{"id", id}});
    const QString number =
        displayedNumber(stored.integer(0, 0), stored.date(0, 1), QStringLiteral("k"));
    // The callback holds id by reference, so it has to run before this call returns.
    ui::closeAndTellOpener(this, QStringLiteral("Korekta nr %1 została zapisana").arg(number), [&] {
        if (onCreated_)
            onCreated_(id);
    });
}

} // namespace tav::sales
