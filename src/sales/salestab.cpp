#include "salestab.h"

#include "ui_salestab.h"

#include "docnumber.h"
#include "global.h"
#include "handlers.h"
#include "polishformat.h"
#include "polskieslownie.h"
#include "printhelper.h"
#include "salesqueries.h"
#include "tform2.h"

#include <QDate>
#include <QEvent>
#include <QScrollBar>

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
    : QWidget(parent), ui_(std::make_unique<Ui::SalesTab>()), connection_(connection), flags_(flags) {
    ui_->setupUi(this);
    for (db::DataSet* ds : {&ZQuery1, &ZQuery2, &ZQuery7, &ZQuery10}) {
        ds->setParent(this);
        ds->setConnection(&connection_);
    }
    ZQuery1.setSql(sql::kDocumentList);
    ZQuery2.setSql(sql::kItems);
    ZQuery10.setSql(sql::kBuyer);
    // Items come only from the item picker, never from a new grid row.
    ZQuery2.beforeInsert = [] { return false; };

    ui_->ECSwitch1->setText(QStringLiteral("Edycja"));
    ui_->ECSwitch1->setOnColor(QColor(0xE0, 0, 0));
    setupGrids();
    setupBuyerStrip();

    connect(&ZQuery1, &db::DataSet::dataChange, this, [this] { ui::guarded([this] { DataSource1DataChange(); }); });
    connect(ui_->ECSwitch1, &ui::ECSwitch::changed, this, ui::handler(this, &SalesTab::ECSwitch1Change));
    connect(ui_->Button1, &QPushButton::clicked, this, ui::handler(this, &SalesTab::Button1Click));
    connect(ui_->BitBtn1, &QPushButton::clicked, this, ui::handler(this, &SalesTab::BitBtn1Click));
    ui_->DBGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers m) { DBGrid1KeyDown(key, m); };
    ui_->DBGrid2->onKeyDown = [this](int& key, Qt::KeyboardModifiers m) {
        ui::guarded([&] { DBGrid2KeyDown(key, m); });
    };
    ui_->DBGrid2->setMouseTracking(true);
    ui_->DBGrid2->viewport()->installEventFilter(this);
    ECSwitch1Change();
}

SalesTab::~SalesTab() = default;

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
    jm.readOnly = true;
    GridColumn vat{"VAT", "vat", 44, right};
    GridColumn cenabr{"Cena brutto", "cenabr", 80, right, 2};
    GridColumn wartoscbr{"Wartość brutto", "wartoscbr", 90, right, 2};
    vat.visible = cenabr.visible = wartoscbr.visible = false;
    ui_->DBGrid2->setColumns({
        {"Nazwa", "nazwa", 260},
        {"Ilość", "ilosc", 80, right, 4},
        jm,
        {"Cena", "cena", 80, right, 2},
        {"Wartość", "wartosc", 90, right, 2},
        vat,
        cenabr,
        wartoscbr,
    });
    ui_->DBGrid2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_->DBGrid2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void SalesTab::setupBuyerStrip() {
    const std::pair<ui::DBText*, const char*> bound[] = {
        {ui_->DBText4, "nazwa"},   {ui_->DBText5, "adres"},    {ui_->DBText6, "kod"},
        {ui_->DBText7, "miasto"},  {ui_->DBText8, "NIP"},      {ui_->DBText9, "kontakt"},
        {ui_->DBText10, "osoba"},  {ui_->DBText11, "e-mail"},  {ui_->DBText12, "www"},
    };
    for (const auto& [label, field] : bound) {
        label->setDataSource(&ZQuery10, field);
        // Long contact data must not widen the window: the strip clips instead.
        label->setMinimumWidth(1);
    }
    ui_->FlowPanel1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ui_->DBText2->setDataSource(&ZQuery7, "Wartosc");
    ui_->DBText3->setDataSource(&ZQuery7, "xLimit");
}

void SalesTab::openQueries() {
    ZQuery1.open();
    UpdateDBGrid2Filter();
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
    if (PVat)
        return;
    auto* grid = ui_->DBGrid2;
    // Narrowing starts from the designed width each time, so refreshing the
    // list any number of times leaves the grid as wide as the first time.
    if (designedItemGridWidth_ == 0) {
        for (const auto& c : grid->columns())
            designedItemGridWidth_ += c.width;
        designedItemGridWidth_ += grid->verticalScrollBar()->sizeHint().width() + 2 * grid->frameWidth();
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
    grid->setFixedWidth(designedItemGridWidth_ - hidden);
    const QMargins m = ui_->GroupBox3->layout()->contentsMargins();
    ui_->GroupBox3->setFixedWidth(grid->width() + 1 + m.left() + m.right());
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
        ZQuery7.close();
        return;
    }
    const QDate today = QDate::currentDate();
    const QString mm = QStringLiteral("%1").arg(today.month(), 2, 10, QChar('0'));
    const QString yyyy = QString::number(today.year());
    ZQuery7.close();
    ZQuery7.setSql(sql::remainingLimit(mm, yyyy));
    ZQuery7.open();
}

void SalesTab::UpdateRightSide() {
    ui_->ECSwitch1->setChecked(false);
    if (!ZQuery1.active() || ZQuery1.isEmpty()) {
        ui_->Memo1->clear();
        ui_->Memo2->clear();
        const QString today = fmt::date(QDate::currentDate());
        ui_->DateEdit1->setText(today);
        ui_->DateEdit2->setText(today);
        ui_->DateEdit3->setText(today);
        ui_->Edit1->setText(fmt::money(0));
        ui_->GroupBox5->setTitle(QStringLiteral("Paragon ") + QStringLiteral("0/2025/P"));
    } else {
        const QString kind = ZQuery1.fieldByName("R.Dok").AsString();
        const QString prefix = titlePrefix(kind);
        const QDate issued = listDate(ZQuery1.fieldByName("Data wyst.").AsString());
        ui_->GroupBox5->setTitle(
            prefix + displayedNumber(ZQuery1.fieldByName("Numer").AsInteger(), issued, kind));

        ui_->ComboBox1->clear();
        ui_->ComboBox1->addItems({QStringLiteral("Faktura"), QStringLiteral("Rachunek"),
                                  QStringLiteral("Paragon")});
        ui_->ComboBox1->setCurrentIndex(ui_->ComboBox1->findText(prefix.trimmed()));

        ui_->DateEdit1->setText(fmt::date(issued));
        ui_->DateEdit2->setText(fmt::date(listDate(ZQuery1.fieldByName("Data sprzed.").AsString())));

        ui_->Memo1->clear();
        for (const QString& line : {PFirma1, PFirma2, PAddress1, PAddress2})
            ui_->Memo1->appendPlainText(line);
        if (!PNIP.isEmpty())
            ui_->Memo1->appendPlainText(QStringLiteral("NIP:") + PNIP);

        ui_->Memo2->clear();
        ui_->Memo2->appendPlainText(ui_->DBText4->text());
        ui_->Memo2->appendPlainText(ui_->DBText5->text());
        ui_->Memo2->appendPlainText(ui_->DBText6->text() + QStringLiteral(", ") + ui_->DBText7->text());
        const QString nip = ui_->DBText8->text();
        if (!nip.isEmpty() && nip != QLatin1String("0"))
            ui_->Memo2->appendPlainText(QStringLiteral("NIP:") + nip);

        ui_->Edit1->setText(fmt::money(ZQuery1.fieldByName("Wartosc").AsFloat()));

        const db::ResultSet forms = connection_.query(sql::kPaymentForms.toStdString());
        ui_->ComboBox2->clear();
        for (size_t r = 0; r < forms.rowCount(); ++r)
            ui_->ComboBox2->addItem(forms.text(r, "nazwa"));
        ui_->ComboBox2->setCurrentIndex(ui_->ComboBox2->findText(ZQuery1.fieldByName("FormaPl").AsString()));

        const QString due = ZQuery1.fieldByName("TerminPl").AsString();
        ui_->DateEdit3->setText(due == QLatin1String("00.00.0000") ? QString() : fmt::date(listDate(due)));
        ui_->Edit2->setText(ZQuery1.fieldByName("TerminPlL").AsString());
    }
    const auto amount = fmt::parseNumber(ui_->Edit1->text());
    if (!amount)
        throw std::runtime_error(
            QStringLiteral("„%1” nie jest poprawną liczbą").arg(ui_->Edit1->text()).toStdString());
    ui_->Label10->setText(QStringLiteral("Do zapłaty słownie: ") + Slownie(*amount));
}

void SalesTab::OdswiezZQuery1() {
    flags_.clear();
    ZQuery1.reopenKeepingRow("id");
}

void SalesTab::TabSheet1Show() {
    // The view is filled once, for the last document, not first for the
    // first one and then again.
    ZQuery1.withControlsDisabled([this] {
        ZQuery1.close();
        ZQuery1.open();
        ZQuery1.last();
    });
    flags_.clear();
    ui_->ECSwitch1->setChecked(false);
}

void SalesTab::DBGrid1KeyDown(int& key, Qt::KeyboardModifiers) {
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
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (ui_->DBGrid2->isEditing()) {
            const int docRow = ZQuery1.row();
            const int itemRow = ZQuery2.row();
            ui_->DBGrid2->finishEditing();
            if (ZQuery2.state() == db::DataSet::State::Edit || ZQuery2.state() == db::DataSet::State::Insert)
                ZQuery2.post();
            OdswiezZQuery1();
            if (docRow >= 0 && docRow < ZQuery1.rowCount())
                ZQuery1.moveTo(docRow);
            if (itemRow >= 0 && itemRow < ZQuery2.rowCount())
                ZQuery2.moveTo(itemRow);
        }
        key = 0;
    }
}

void SalesTab::Button1Click() {
    // The dialog stores the document, then the list is reloaded and moved onto it.
    ui::showModal(window(), Form2, connection_, [this](qint64 newId) {
        OdswiezZQuery1();
        ZQuery1.locate("id", newId);
    });
}

void SalesTab::BitBtn1Click() {
    pdf::printSalesDocument(connection_, ZQuery1, showWaitPanel, hideWaitPanel);
}

void SalesTab::ECSwitch1Change() {
    const bool on = ui_->ECSwitch1->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->DateEdit1, ui_->DateEdit2, ui_->Button2, ui_->ComboBox1,
                                                      ui_->ComboBox2, ui_->DateEdit3, ui_->Edit2, ui_->Button3})
        w->setEnabled(on);
    ui_->BitBtn1->setEnabled(!on);
    ui_->Button1->setEnabled(!on);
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
