#include "itemsedit.h"

#include "ui_salestab.h"

#include "asynctask.h"
#include "documentitems.h"
#include "editflags.h"
#include "handlers.h"
#include "ksefsendaction.h"
#include "limitwarning.h"
#include "messageservice.h"
#include "salestab.h"
#include "tform7.h"

#include <QKeySequence>
#include <QMenu>

namespace tav::sales {

namespace {

// The current item's value as the document's total counts it: the line
// rounded to grosze. A missing quantity or price counts as nothing.
Money itemValue(const db::DataSet& items) {
    const auto quantity = items.fieldByName("ilosc").value();
    const auto price = items.fieldByName("cena").value();
    if (!quantity || !price)
        return {};
    return Money::fromDecimal(*price).timesQuantity(parseDecimal(*quantity, 4));
}

} // namespace

ItemsEdit::ItemsEdit(SalesTab& tab, ui::EditFlags& flags)
    : QObject(&tab), tab_(tab), flags_(flags) {
    db::DataSet& items = tab_.ZQuery2;
    // Items come only from the item picker, never from a new grid row.
    items.beforeInsert = [] { return false; };
    items.beforeEdit = [this] { return beforeEdit(); };
    items.beforePost = [this] { return beforePost(); };
    items.whilePosting = [this] { moveStock(); };
    // The item list and the total show what is stored once the message is
    // out; queued, because the failed post may sit inside a reload already.
    connect(&items, &db::DataSet::rowGone, this, [this] {
        ui::queueAsyncCall(this, [this] {
            // Header edits are not dropped behind an error message: then only
            // the items follow, the total with the header's save.
            if (flags_.FModified || flags_.FOczekujeZapisu)
                tab_.UpdateDBGrid2Filter();
            else
                reloadKeepingRows(tab_.ZQuery2.row());
            if (tab_.reloadStockList)
                tab_.reloadStockList();
        });
    });
    connect(&items, &db::DataSet::afterPost, this, [this] {
        ui::guarded([this] {
            if (tab_.reloadStockList)
                tab_.reloadStockList();
        });
    });

    menu_ = new QMenu(&tab_);
    menu_->setObjectName(QStringLiteral("PopupMenu1"));
    add_ = menu_->addAction(QStringLiteral("Dodaj"));
    add_->setObjectName(QStringLiteral("MenuItemFDodaj"));
    remove_ = menu_->addAction(QStringLiteral("Usuń"));
    remove_->setObjectName(QStringLiteral("MenuItemFUsun"));
    // Shown in the menu as a hint; the item grid's key handler does the work.
    add_->setShortcut(QKeySequence(Qt::Key_Insert));
    remove_->setShortcut(QKeySequence(Qt::Key_Delete));
    add_->setShortcutContext(Qt::WidgetShortcut);
    remove_->setShortcutContext(Qt::WidgetShortcut);
    menu_->addAction(QStringLiteral("Zakończ"))->setObjectName(QStringLiteral("MenuItemFZakoncz"));
    QWidget* grid = tab_.form()->DBGrid2;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        menu_->popup(tab_.form()->DBGrid2->viewport()->mapToGlobal(pos));
    });
    connect(add_, &QAction::triggered, this, ui::handler(this, &ItemsEdit::add));
    connect(remove_, &QAction::triggered, this, ui::handler(this, &ItemsEdit::remove));
}

void ItemsEdit::postEdit() {
    tab_.form()->DBGrid2->finishEditing();
    if (tab_.ZQuery2.state() != db::DataSet::State::Edit)
        return;
    try {
        tab_.ZQuery2.post();
    } catch (...) {
        // Left pending, the edit would fail again on every later move and
        // keep the item list from following the documents.
        tab_.ZQuery2.cancel();
        throw;
    }
}

void ItemsEdit::reloadKeepingRows(int itemRow) {
    tab_.OdswiezZQuery1();
    if (itemRow >= tab_.ZQuery2.rowCount())
        itemRow = tab_.ZQuery2.rowCount() - 1;
    if (itemRow >= 0)
        tab_.ZQuery2.moveTo(itemRow);
}

void ItemsEdit::add() {
    const db::DataSet& documents = tab_.ZQuery1;
    if (!documents.active() || documents.isEmpty()) {
        messages().message(QStringLiteral("Najpierw dodaj dokument sprzedaży."));
        return;
    }
    if (!tab_.mayReloadDocument() || !mayChangeItems(tab_.connection(), documents))
        return;
    postEdit();
    const qint64 id = documents.fieldByName("id").AsInteger();
    const int itemRow = tab_.ZQuery2.row();
    ui::showModal(tab_.window(), Form7, tab_.connection(), id, tab_.newStockItem,
                  tab_.reloadStockList);
    reloadKeepingRows(itemRow);
    tab_.form()->DBGrid2->setFocus();
}

void ItemsEdit::remove() {
    db::DataSet& items = tab_.ZQuery2;
    if (!items.active() || items.isEmpty()) {
        messages().message(QStringLiteral("Brak zaznaczonego rekordu."));
        return;
    }
    if (!tab_.mayReloadDocument() || !mayChangeItems(tab_.connection(), tab_.ZQuery1))
        return;
    // What is given back to stock must be what is stored.
    postEdit();
    const db::ResultSet& rs = items.result();
    const auto r = size_t(items.row());
    auto value = [&](std::string_view column) -> std::optional<QString> {
        if (rs.isNull(r, column))
            return std::nullopt;
        return rs.text(r, column);
    };
    items::ItemRow item;
    item.documentId = items.fieldByName("ID").AsInteger();
    item.stockId = value("id_towaru");
    item.name = value("nazwa");
    item.quantity = value("ilosc");
    item.price = value("cena");
    const int itemRow = items.row();

    std::exception_ptr failure;
    if (messages().questionNoByDefault(QStringLiteral("Czy na pewno chcesz usunąć rekord?")) ==
        Answer::Yes) {
        try {
            items::deleteItem(tab_.connection(), item);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The lists show what is stored, also when the item was already gone.
    reloadKeepingRows(itemRow);
    if (tab_.reloadStockList)
        tab_.reloadStockList();
    tab_.form()->DBGrid2->setFocus();
    if (failure)
        std::rethrow_exception(failure);
}

bool ItemsEdit::beforeEdit() {
    if (!mayChangeItems(tab_.connection(), tab_.ZQuery1))
        return false;
    oldQuantity_ = tab_.ZQuery2.fieldByName("ilosc").AsFloat();
    oldValue_ = itemValue(tab_.ZQuery2);
    return true;
}

bool ItemsEdit::beforePost() {
    const db::DataSet& items = tab_.ZQuery2;
    double quantity = 0;
    Money value;
    try {
        quantity = items.fieldByName("ilosc").AsFloat();
        value = itemValue(items);
    } catch (const std::runtime_error&) {
        return true; // not a number: writing it reports that
    }
    if (!items.fieldByName("id_towaru").IsNull()) {
        const auto question =
            items::oversellQuestion(tab_.connection(), items.fieldByName("id_towaru").AsInteger(),
                                    quantity - oldQuantity_, quantity);
        if (question && messages().questionNoByDefault(*question) != Answer::Yes)
            return false;
    }
    return limits::LimitWarning::confirmAddedSales(
        tab_.connection(), items.fieldByName("ID").AsInteger(), value - oldValue_);
}

void ItemsEdit::moveStock() {
    const db::DataSet& items = tab_.ZQuery2;
    const qint64 stockId = items.fieldByName("id_towaru").AsInteger();
    const double quantity = items.fieldByName("ilosc").AsFloat();
    items::moveStockAfterEdit(tab_.connection(), stockId, quantity, oldQuantity_);
}

} // namespace tav::sales
