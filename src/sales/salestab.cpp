#include "salestab.h"

#include "ui_salestab.h"

#include "asynctask.h"
#include "correctionchain.h"
#include "dberror.h"
#include "docnumber.h"
#include "documentitems.h"
#include "ecswitch.h"
#include "global.h"
#include "handlers.h"
#include "itemsedit.h"
#include "ksefaction.h"
#include "ksefsend.h"
#include "ksefsendaction.h"
#include "limitlabels.h"
#include "limitwarning.h"
#include "messageservice.h"
#include "money.h"
#include "polishformat.h"
#include "polskieslownie.h"
#include "printhelper.h"
#include "quietchanges.h"
#include "salesqueries.h"
#include "tform2.h"
#include "tform7.h"
#include "tform8.h"
#include "tkorekta.h"

#include <QCheckBox>
#include <QDate>
#include <QEvent>
#include <QHeaderView>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <stdexcept>

namespace tav::sales {

namespace {

// A date the list delivered as "dd.mm.yyyy"; anything else stops the update
// with a message, as an unreadable date should.
QDate listDate(const QString& text) {
    const QDate d = fmt::parseDate(text);
    if (!d.isValid())
        throw std::runtime_error(
            QStringLiteral("„%1” nie jest poprawną datą").arg(text).toStdString());
    return d;
}

} // namespace

SalesTab::SalesTab(db::Connection& connection, ui::EditFlags& flags, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SalesTab>()), connection_(connection),
      flags_(flags) {
    ui_->setupUi(this);
    // The document list takes 11 parts of the width and the document 9, as
    // far as their smallest sizes allow; the user may move the border.
    ui_->Splitter1->setStretchFactor(0, 11);
    ui_->Splitter1->setStretchFactor(1, 9);
    ui_->Splitter1->setSizes({11000, 9000});
    for (db::DataSet* ds : {&ZQuery1, &ZQuery2, &ZQuery10}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }
    ZQuery1.setSql(sql::kDocumentList);
    ZQuery2.setSql(sql::kItems);
    ZQuery10.setSql(sql::kBuyer);
    ZQuery2.setUpdateSql(sql::kItemWriteBack);

    setupGrids();
    setupBuyerStrip();
    setupHeaderEditing();
    items_ = new ItemsEdit(*this, flags_);

    connect(&ZQuery1, &db::DataSet::dataChange, this,
            [this] { ui::guarded([this] { DataSource1DataChange(); }); });
    documentList_ =
        std::make_unique<TailFirstList>(ZQuery1, sql::kDocumentListTail, sql::documentListBefore());
    documentList_->onError = [](std::exception_ptr e) { ui::reportException(e); };
    // Scrolled to the top of the documents read so far, the user wants the
    // ones before them too: the list must not look shorter than it is. Only
    // the user's own scrolling counts (wheel, bar, dragging), not a reset.
    connect(ui_->DBGrid1->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
        const QScrollBar* bar = ui_->DBGrid1->verticalScrollBar();
        if (bar->sliderPosition() == bar->minimum())
            documentList_->finish();
    });
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &SalesTab::Button1Click));
    connect(ui_->BitBtn1, &QPushButton::clicked, this, ui::handler(this, &SalesTab::BitBtn1Click));
    connect(ui_->BitBtn2, &QPushButton::clicked, this, ui::handler(this, &SalesTab::BitBtn2Click));
    connect(ui_->BitBtn3, &QPushButton::clicked, this, ui::handler(this, &SalesTab::BitBtn3Click));
    connect(ui_->ButtonKorekta, &QPushButton::clicked, this,
            ui::handler(this, &SalesTab::ButtonKorektaClick));
    connect(ui_->CheckBoxKsef, &QCheckBox::toggled, this,
            ui::handler(this, &SalesTab::CheckBoxKsefClick));
    connect(ui_->CheckBoxZaplacono, &QCheckBox::clicked, this,
            [this](bool checked) { ui::guarded([&] { CheckBoxZaplaconoClick(checked); }); });
    ui_->DBGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers m) { DBGrid1KeyDown(key, m); };
    ui_->DBGrid2->onKeyDown = [this](int& key, Qt::KeyboardModifiers m) {
        ui::guarded([&] { DBGrid2KeyDown(key, m); });
    };
    ui_->DBGrid2->setMouseTracking(true);
    ui_->DBGrid2->viewport()->installEventFilter(this);
}

SalesTab::~SalesTab() = default;

QMenu* SalesTab::popupMenu1() const {
    return items_->menu();
}

void SalesTab::setupGrids() {
    using ui::GridColumn;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    ui_->DBGrid1->setDataSet(&ZQuery1);
    ui_->DBGrid1->setColumns({
        {"Numer", "Numer", 52, right},
        {"R.Dok", "R.Dok", 44, centre},
        {"Data wyst.", "Data wyst.", 76},
        {"Data sprz.", "Data sprzed.", 76},
        {"Klient", "Klient", 150},
        {"Wartość", "Wartosc", 80, right, 2},
        {"Forma Pł.", "FormaPl", 80},
        {"Termin Pł.", "TerminPl", 76},
        {"Odr.", "TerminPlL", 36, right},
    });

    ui_->DBGrid2->setDataSet(&ZQuery2);
    GridColumn jm{"JM", "jm", 44, centre};
    GridColumn wartosc{"Wartość", "wartosc", 90, right, 2};
    GridColumn vat{"VAT", "vat", 44, right};
    GridColumn cenabr{"Cena brutto", "cenabr", 80, right, 2};
    GridColumn wartoscbr{"Wartość brutto", "wartoscbr", 90, right, 2};
    vat.visible = cenabr.visible = wartoscbr.visible = false;
    // Name, quantity and price are the item's own; the rest is computed or copied.
    jm.readOnly = wartosc.readOnly = vat.readOnly = cenabr.readOnly = wartoscbr.readOnly = true;
    GridColumn nazwa{"Nazwa", "nazwa", 260};
    nazwa.stretch = true;
    ui_->DBGrid2->setColumns({
        nazwa,
        {"Ilość", "ilosc", 80, right, 4},
        jm,
        {"Cena", "cena", 80, right, 2},
        wartosc,
        vat,
        cenabr,
        wartoscbr,
    });
    ui_->DBGrid2->setEditable(true);
    ui_->DBGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->DBGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void SalesTab::setupBuyerStrip() {
    const std::pair<ui::DBText*, const char*> bound[] = {
        {ui_->DBText4, "nazwa"},  {ui_->DBText5, "adres"},   {ui_->DBText6, "kod"},
        {ui_->DBText7, "miasto"}, {ui_->DBText8, "NIP"},     {ui_->DBText9, "kontakt"},
        {ui_->DBText10, "osoba"}, {ui_->DBText11, "e-mail"}, {ui_->DBText12, "www"},
    };
    for (const auto& [label, field] : bound) {
        label->setDataSource(&ZQuery10, field);
        // Long contact data must not widen the window: the strip clips instead.
        label->setMinimumWidth(1);
    }
    ui_->FlowPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Long contact data is cut with "…" (whole in the tooltip) instead of
    // running into its neighbours.
    for (ui::DBText* part :
         {ui_->DBText4, ui_->DBText9, ui_->DBText10, ui_->DBText11, ui_->DBText12})
        part->setElideMode(Qt::ElideRight);
    limitLabels_ = new limits::LimitLabels(connection_, ui_->DBText2, ui_->Label2, ui_->DBText3,
                                           ui_->limitLayout);
    // The remaining limit is read again only after a change: a reopened list
    // may bring changes from another workstation, a posted item is this one's.
    connect(&ZQuery1, &db::DataSet::rowsReset, this, [] { limits::LimitStatus::changed(); });
    connect(&ZQuery2, &db::DataSet::afterPost, this, [] { limits::LimitStatus::changed(); });
}

void SalesTab::openQueries() {
    // Start-up stands on the newest document, as showing the tab does.
    TabSheet1Show();
}

void SalesTab::formShow() {
    ui_->LabelHint->clear();
    UpdateRightSide();
}

void SalesTab::DataSource1DataChange() {
    UpdateDBGrid2Filter();
    UpdateDBText2Filter();
    UpdateDBInfo2Filter();
    UpdateRightSide();
}

void SalesTab::UpdateDBGrid2Filter() {
    // An item typed in and left without Enter is the user's change too; the
    // item list is about to be replaced. If it cannot be written the user
    // is told, and the view still follows the new document.
    try {
        items_->postEdit();
    } catch (...) {
        ui::reportException(std::current_exception());
    }
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        ZQuery2.close();
        return;
    }
    const qint64 id = ZQuery1.fieldByName("id").AsInteger();
    ZQuery2.close();
    ZQuery2.setSql(sql::kItems);
    ZQuery2.clearParams();
    ZQuery2.setParam(QStringLiteral("xid"), id);
    ZQuery2.open();
    UkryjKolumnyCallback();
}

void SalesTab::UkryjKolumnyCallback() {
    if (settings().PVat)
        return;
    auto* grid = ui_->DBGrid2;
    // Narrowing starts from the designed width each time, so refreshing the
    // list any number of times leaves the grid as wide as the first time.
    if (designedItemGridWidth_ == 0) {
        for (const auto& c : grid->columns())
            designedItemGridWidth_ += c.width;
        designedItemGridWidth_ +=
            grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth();
    }
    grid->setUpdatesEnabled(false);
    int hidden = 0;
    for (const char* field : {"vat", "cenabr", "wartoscbr"}) {
        const int col = grid->columnOfField(field);
        if (col < 0)
            continue;
        hidden += grid->columns()[size_t(col)].width;
        grid->setColumnHidden(col, true);
    }
    // At most the designed width; on a small screen the name gives way first.
    grid->setMaximumWidth(designedItemGridWidth_ - hidden);
    const QMargins m = ui_->GroupBox3->layout()->contentsMargins();
    ui_->GroupBox3->setMaximumWidth(grid->maximumWidth() + 1 + m.left() + m.right());
    grid->setUpdatesEnabled(true);
}

void SalesTab::UpdateDBInfo2Filter() {
    if (!ZQuery1.active() || ZQuery1.isEmpty())
        return;
    ZQuery10.close();
    ZQuery10.setSql(sql::kBuyer);
    ZQuery10.clearParams();
    ZQuery10.setParam(QStringLiteral("ID"), ZQuery1.fieldByName("nr_kontrahenta").AsInteger());
    ZQuery10.open();
}

void SalesTab::UpdateDBText2Filter() {
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        limitLabels_->clear();
        return;
    }
    limitLabels_->show(QDate::currentDate());
}

void SalesTab::UpdateRightSide() {
    edit_->setEditMode(false);
    UpdateKsefState();
    UpdatePaidMark();
    Money value;
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        ui_->Memo1->clear();
        ui_->Memo2->clear();
        const QString today = fmt::date(QDate::currentDate());
        ui_->DateEdit1->setText(today);
        ui_->DateEdit2->setText(today);
        ui_->DateEdit3->setText(today);
        ui_->Edit1->setText(value.text());
        ui::setTitle(ui_->GroupBox5, QStringLiteral("Paragon ") + QStringLiteral("0/2025/P"));
    } else {
        const QString kind = ZQuery1.fieldByName("R.Dok").AsString();
        const QString prefix = titlePrefix(kind);
        const QDate issued = listDate(ZQuery1.fieldByName("Data wyst.").AsString());
        ui::setTitle(ui_->GroupBox5,
                     prefix +
                         displayedNumber(ZQuery1.fieldByName("Numer").AsInteger(), issued, kind));

        ui::setItems(
            ui_->ComboBox1,
            {QStringLiteral("Faktura"), QStringLiteral("Rachunek"), QStringLiteral("Paragon")},
            prefix.trimmed());

        ui_->DateEdit1->setText(fmt::date(issued));
        ui_->DateEdit2->setText(
            fmt::date(listDate(ZQuery1.fieldByName("Data sprzed.").AsString())));

        QStringList seller{settings().PFirma1, settings().PFirma2, settings().PAddress1,
                           settings().PAddress2};
        if (!settings().PNIP.isEmpty())
            seller << QStringLiteral("NIP:") + settings().PNIP;
        ui::setLines(ui_->Memo1, seller);

        QStringList buyer{ui_->DBText4->text(), ui_->DBText5->text(),
                          ui_->DBText6->text() + QStringLiteral(", ") + ui_->DBText7->text()};
        const QString nip = ui_->DBText8->text();
        if (!nip.isEmpty() && nip != QLatin1String("0"))
            buyer << QStringLiteral("NIP:") + nip;
        ui::setLines(ui_->Memo2, buyer);

        value = Money::fromDecimal(ZQuery1.fieldByName("Wartosc").AsString().toStdString());
        ui_->Edit1->setText(value.text());

        const db::ResultSet forms = connection_.query(sql::kPaymentForms.toStdString());
        // Showing a document is not choosing its payment form.
        const QSignalBlocker blocker(ui_->ComboBox2);
        QStringList names;
        for (size_t r = 0; r < forms.rowCount(); ++r)
            names << forms.text(r, "nazwa");
        ui::setItems(ui_->ComboBox2, names, ZQuery1.fieldByName("FormaPl").AsString());

        const QString due = ZQuery1.fieldByName("TerminPl").AsString();
        ui_->DateEdit3->setText(due == QLatin1String("00.00.0000") ? QString()
                                                                   : fmt::date(listDate(due)));
        ui_->Edit2->setText(ZQuery1.fieldByName("TerminPlL").AsString());
    }
    // A correction that lowers the amount owes the buyer the difference.
    const bool refund = value < Money();
    ui_->Label10->setText(
        (refund ? QStringLiteral("Do zwrotu słownie: ") : QStringLiteral("Do zapłaty słownie: ")) +
        Slownie(refund ? -value : value));
}

void SalesTab::OdswiezZQuery1() {
    edit_->refresh();
}

// A save or a refresh reads the last documents at once and those before them
// in the background, as showing the tab does; only a document from before
// the last ones waits for them.
void SalesTab::reopenDocumentList() {
    if (ui_->CheckBoxKsef->isChecked()) {
        ZQuery1.reopenKeepingRow("ID"); // a short list: read at once
        return;
    }
    const qint64 id =
        ZQuery1.active() && !ZQuery1.isEmpty() ? ZQuery1.fieldByName("ID").AsInteger() : -1;
    ZQuery1.withControlsDisabled([&] {
        documentList_->open(firstScreenRows());
        if (id == -1 || ZQuery1.locate("ID", id))
            return;
        documentList_->finish();
        if (!ZQuery1.locate("ID", id))
            ZQuery1.first();
    });
}

void SalesTab::TabSheet1Show() {
    // Unsaved header edits are dropped first, so going to the last document
    // neither asks about them nor is refused.
    edit_->reset();
    // The view is filled once, for the last document, not first for the
    // first one and then again.
    ZQuery1.withControlsDisabled([this] {
        ZQuery1.close();
        // The cursor lands on the last document: the last ones are read and
        // shown first, those before them follow in the background.
        if (ui_->CheckBoxKsef->isChecked())
            ZQuery1.open(); // a short list: read at once
        else
            documentList_->open(firstScreenRows());
        ZQuery1.last();
    });
}

int SalesTab::firstScreenRows() const {
    // Two screens of the grid as it is now, and never a short read.
    const auto* grid = ui_->DBGrid1;
    const int rowHeight = std::max(1, grid->verticalHeader()->defaultSectionSize());
    return std::max(100, 2 * grid->viewport()->height() / rowHeight);
}

void SalesTab::DBGrid1KeyDown(int& key, Qt::KeyboardModifiers) {
    // Keys that go above the first document read wait for the ones before it.
    if (key == Qt::Key_Home || key == Qt::Key_PageUp || (key == Qt::Key_Up && ZQuery1.row() <= 0))
        documentList_->finish();
    if (key == Qt::Key_Down && ZQuery1.active() && ZQuery1.row() == ZQuery1.rowCount() - 1) {
        key = 0;
        const int col = ui_->DBGrid1->selectedColumn();
        ZQuery1.last();
        ui_->DBGrid1->setSelectedColumn(col);
        ui_->DBGrid1->setFocus();
    }
}

void SalesTab::DBGrid2KeyDown(int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Down && ZQuery2.active() && ZQuery2.row() == ZQuery2.rowCount() - 1) {
        key = 0;
        const int col = ui_->DBGrid2->selectedColumn();
        ZQuery2.last();
        ui_->DBGrid2->setSelectedColumn(col);
        ui_->DBGrid2->setFocus();
    }
    // Insert and Delete do what the pop-up menu does, but not while a cell is
    // being typed into: there Delete removes a character.
    if ((key == Qt::Key_Insert || key == Qt::Key_Delete) && !ui_->DBGrid2->isEditing()) {
        const bool add = key == Qt::Key_Insert;
        key = 0;
        ui::guarded([&] { add ? items_->add() : items_->remove(); });
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        key = 0;
        if (ui_->DBGrid2->isEditing()) {
            const int docRow = ZQuery1.row();
            const int itemRow = ZQuery2.row();
            ui_->DBGrid2->finishEditing();
            if (ZQuery2.state() == db::DataSet::State::Edit ||
                ZQuery2.state() == db::DataSet::State::Insert)
                ZQuery2.post();
            // The item is stored either way; the total follows with the
            // header's save when the user keeps the header edits.
            if (!mayReloadDocument())
                return;
            OdswiezZQuery1();
            if (docRow >= 0 && docRow < ZQuery1.rowCount())
                ZQuery1.moveTo(docRow);
            if (itemRow >= 0 && itemRow < ZQuery2.rowCount())
                ZQuery2.moveTo(itemRow);
        }
    }
}

bool SalesTab::mayReloadDocument() {
    return edit_->beforeScroll();
}

void SalesTab::Button1Click() {
    if (!mayReloadDocument())
        return;
    // The dialog stores the document, then the list is reloaded and moved onto it.
    ui::showModal(window(), Form2, connection_, [this](qint64 newId) {
        OdswiezZQuery1();
        ZQuery1.locate("id", newId);
    });
}

void SalesTab::BitBtn1Click() {
    pdf::printSalesDocument(window(), connection_, ZQuery1, showWaitPanel, hideWaitPanel);
}

void SalesTab::BitBtn2Click() {
    ksef::exportCurrentDocument(connection_, ZQuery1, [this](const std::function<void()>& work) {
        ui::runBusy(window(), QStringLiteral("Trwa eksport faktury do KSeF…"),
                    [&](ui::Progress&) { work(); });
    });
}

void SalesTab::BitBtn3Click() {
    if (!mayReloadDocument())
        return;
    sendCurrentDocument(window(), connection_, ZQuery1);
    // The state shown and the filter follow what KSeF answered.
    OdswiezZQuery1();
}

void SalesTab::ButtonKorektaClick() {
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        messages().message(QStringLiteral("Brak dokumentu do skorygowania."));
        return;
    }
    if (!mayReloadDocument())
        return;
    items_->postEdit();
    const auto id = qint32(ZQuery1.fieldByName("ID").AsInteger());
    try {
        // The dialog stores the correction, then the list moves onto it.
        ui::showModal(window(), FormKorekta, connection_, id, [this](qint64 newId) {
            OdswiezZQuery1();
            ZQuery1.locate("id", newId);
            if (reloadStockList)
                reloadStockList();
        });
    } catch (const ksef::KsefError& e) {
        messages().message(e.message());
    }
}

void SalesTab::CheckBoxKsefClick() {
    if (!mayReloadDocument()) {
        const QSignalBlocker quiet(ui_->CheckBoxKsef);
        ui_->CheckBoxKsef->setChecked(!ui_->CheckBoxKsef->isChecked());
        return;
    }
    ZQuery1.setSql(ui_->CheckBoxKsef->isChecked() ? sql::kDocumentListNotInKsef
                                                  : sql::kDocumentList);
    OdswiezZQuery1();
}

void SalesTab::ECSwitch1Change() {
    // A sent invoice is not opened for editing at all, rather than refused at
    // "Zapisz"; switching back off locks the fields again through the pattern.
    if (ui_->ECSwitch1->isChecked() && !mayChangeDocument(connection_, ZQuery1))
        ui_->ECSwitch1->setChecked(false);
}

void SalesTab::UpdateKsefState() {
    const QString kind = ZQuery1.active() && !ZQuery1.isEmpty()
                             ? ZQuery1.fieldByName("R.Dok").AsString()
                             : QString();
    const bool correction = kind == QLatin1String(ksef::kCorrectionKind);
    const bool invoice = kind == QLatin1String("f") || correction;
    ui_->BitBtn3->setEnabled(invoice);
    // A correction is made from the invoice it corrects.
    ui_->ButtonKorekta->setEnabled(kind == QLatin1String("f"));
    ui_->LabelKsef->setText(invoice
                                ? ksef::stateText(ksef::sentRecord(
                                      connection_, qint32(ZQuery1.fieldByName("ID").AsInteger())))
                                : QString());
}

void SalesTab::UpdatePaidMark() {
    const bool document = ZQuery1.active() && !ZQuery1.isEmpty();
    // Cash and card are paid on issue whatever the mark says.
    const bool atOnce = document && bezOdroczenia(ZQuery1.fieldByName("FormaPl").AsString());
    const QSignalBlocker blocker(ui_->CheckBoxZaplacono);
    ui_->CheckBoxZaplacono->setChecked(
        atOnce || (document && ZQuery1.fieldByName("zaplacono").AsInteger() != 0));
    ui_->CheckBoxZaplacono->setEnabled(document && !atOnce);
}

void SalesTab::CheckBoxZaplaconoClick(bool checked) {
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        UpdatePaidMark();
        return;
    }
    const qint64 id = ZQuery1.fieldByName("id").AsInteger();
    std::exception_ptr failure;
    unsigned long long matched = 0;
    try {
        // Rows matched, not changed, are counted: 0 means the document is gone.
        matched = connection_.execute(
            sql::kMarkPaid.toStdString(),
            {{QStringLiteral("zaplacono"), checked ? 1 : 0}, {QStringLiteral("id"), id}});
    } catch (...) {
        failure = std::current_exception();
    }
    // The list shows the stored mark, also when the write failed.
    OdswiezZQuery1();
    if (failure)
        std::rethrow_exception(failure);
    if (matched == 0)
        messages().message(
            QStringLiteral("Tego dokumentu już nie ma: usunięto go na innym stanowisku."));
}

// ---------------------------------------------------------------- header editing

void SalesTab::setupHeaderEditing() {
    ui_->ECSwitch1->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch1->setOnColor(QColor(0xE0, 0, 0));
    edit_ = std::make_unique<ui::EditPattern>(flags_, ZQuery1, *ui_->ECSwitch1);
    edit_->reopenList = [this] { reopenDocumentList(); };
    connect(ui_->ECSwitch1, &ui::ECSwitch::changed, this,
            ui::handler(this, &SalesTab::ECSwitch1Change));
    edit_->addField(ui_->DateEdit1, [this] { DateEdit1Exit(); });
    edit_->addField(ui_->DateEdit2, [this] { DateEdit2Exit(); });
    edit_->addField(ui_->ComboBox1, [this] { ComboBox1Exit(); });
    edit_->addField(ui_->ComboBox2, [this] { ComboBox2Exit(); });
    edit_->addField(ui_->DateEdit3, [this] { DateEdit3Exit(); });
    edit_->addField(ui_->Edit2, [this] { Edit2Exit(); });
    // Days are a whole number, as in the new document dialog.
    ui_->Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->Edit2));
    edit_->addEditControl(ui_->Button2);
    edit_->addEditControl(ui_->Button3);
    edit_->addBrowseControl(ui_->BitBtn1);
    edit_->addBrowseControl(ui_->BitBtn2);
    edit_->addBrowseControl(ui_->Button1);

    connect(ui_->ComboBox2, &QComboBox::currentTextChanged, this,
            ui::handler(this, &SalesTab::ComboBox2Change));
    ui_->Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ui_->Edit2));
    // Only what the user types: the program's own setText already agrees.
    connect(ui_->Edit2, &QLineEdit::textEdited, this, ui::handler(this, &SalesTab::Edit2Change));
    connect(ui_->Button2, &QPushButton::clicked, this, ui::handler(this, &SalesTab::Button2Click));
    connect(ui_->Button3, &QPushButton::clicked, this, ui::handler(this, &SalesTab::Button3Click));
}

void SalesTab::ComboBox2Change() {
    const bool immediate = bezOdroczenia(ui_->ComboBox2->currentText());
    if (immediate) {
        ui_->DateEdit3->setDate(ui_->DateEdit1->date());
        ui_->Edit2->setText(QStringLiteral("0"));
    }
    ui_->DateEdit3->setEnabled(!immediate);
    ui_->Edit2->setEnabled(!immediate);
}

void SalesTab::DateEdit1Exit() {
    edit_->markModified();
    // The due date keeps its distance in days from the issue date.
    const QDate issued = ui_->DateEdit1->date();
    if (!issued.isValid())
        return;
    if (bezOdroczenia(ui_->ComboBox2->currentText()))
        ui_->DateEdit3->setDate(issued);
    else
        Edit2Change();
}

void SalesTab::Edit2Change() {
    const QDate issued = ui_->DateEdit1->date();
    bool ok = false;
    const int days = ui_->Edit2->text().toInt(&ok);
    if (issued.isValid() && ok)
        ui_->DateEdit3->setDate(issued.addDays(days));
}

void SalesTab::DateEdit3Exit() {
    if (bezOdroczenia(ui_->ComboBox2->currentText()))
        return;
    const QDate issued = ui_->DateEdit1->date();
    if (!issued.isValid())
        return; // nothing to count from; the save asks for the issue date
    const QDate due = ui_->DateEdit3->date();
    if (!due.isValid() || issued > due) {
        messages().message(due.isValid() ? QStringLiteral("Data nie może być wcześniejsza!")
                                         : QStringLiteral("Wpisz poprawną datę!"));
        ui_->DateEdit3->setDate(issued);
        ui_->DateEdit3->setFocus();
    }
    ui_->Edit2->setText(QString::number(issued.daysTo(ui_->DateEdit3->date())));
    edit_->markModified();
}

void SalesTab::Button2Click() {
    // The picker changes the buyer itself; an error in it skips the refresh.
    if (!mayReloadDocument() || !mayChangeDocument(connection_, ZQuery1))
        return;
    const qint64 id = ZQuery1.fieldByName("id").AsInteger();
    ui::showModal(window(), Form8, connection_, id);
    OdswiezZQuery1();
}

void SalesTab::Button3Click() {
    if (!mayChangeDocument(connection_, ZQuery1))
        return;
    const qint64 id = ZQuery1.fieldByName("id").AsInteger();
    for (ui::DateEdit* field : {ui_->DateEdit1, ui_->DateEdit2, ui_->DateEdit3}) {
        // Only the due date may be left empty: a document without one.
        const bool optional = field == ui_->DateEdit3 && field->text().trimmed().isEmpty();
        if (!optional && !field->date().isValid()) {
            messages().message(QStringLiteral("Wpisz poprawną datę!"));
            field->setFocus();
            return;
        }
    }

    const QString forma = ui_->ComboBox2->currentText();
    const db::ResultSet symbol = connection_.query(sql::kPaymentFormSymbol.toStdString(),
                                                   {{QStringLiteral("nazwa"), forma}});
    if (symbol.empty()) {
        // Without a symbol the document would lose its payment form.
        messages().message(
            QStringLiteral("Nie ma formy płatności „%1”. Wybierz ją z listy.").arg(forma));
        ui_->ComboBox2->setFocus();
        return;
    }

    const QString daysText = ui_->Edit2->text().trimmed();
    bool ok = false;
    const int days = daysText.toInt(&ok);
    if (!ok)
        throw std::runtime_error(QStringLiteral("„%1” nie jest poprawną liczbą całkowitą")
                                     .arg(ui_->Edit2->text())
                                     .toStdString());

    if (!limits::LimitWarning::confirmSaleDateChange(connection_, id, ui_->DateEdit2->date()))
        return;

    const QDate due = ui_->DateEdit3->date();
    // A printed "14 dni / Do dnia" must name one date, not two.
    const QDate issued = ui_->DateEdit1->date();
    if (due.isValid() && due != issued.addDays(days)) {
        messages().message(QStringLiteral("Termin płatności %1 nie zgadza się z liczbą dni "
                                          "odroczenia: %2 dni od daty wystawienia to %3.")
                               .arg(fmt::date(due))
                               .arg(days)
                               .arg(fmt::date(issued.addDays(days))));
        (ui_->Edit2->isEnabled() ? static_cast<QWidget*>(ui_->Edit2) : ui_->ComboBox2)->setFocus();
        return;
    }
    db::RowWrite write{"tav_sprzedaz", "id", id};
    auto column = [&](const char* name, const QString& caption, const QVariant& value) {
        write.add(name, caption, ZQuery1.fieldByName(name).value(), value);
    };
    column("data", QStringLiteral("Data wystawienia"), ui_->DateEdit1->date());
    column("data_sprzedazy", QStringLiteral("Data sprzedaży"), ui_->DateEdit2->date());
    column("termin_pl_liczba", QStringLiteral("Termin płatności (dni)"), days);
    column("termin_pl", QStringLiteral("Termin płatności"),
           due.isValid() ? QVariant(due) : QVariant());
    column("forma_pl", QStringLiteral("Forma płatności"), symbol.integer(0, 0));
    column("rodz_dok", QStringLiteral("Rodzaj dokumentu"),
           literaRodzaju(ui_->ComboBox1->currentText()));
    write.columns.back().display = [](const QString& letter) { return kindName(letter); };
    edit_->save(write);
}

bool SalesTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->DBGrid2->viewport()) {
        if (event->type() == QEvent::MouseMove)
            ui_->LabelHint->setText(QStringLiteral("Menu pod prawym przyciskiem myszy"));
        else if (event->type() == QEvent::Leave)
            ui_->LabelHint->clear();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tav::sales
