#pragma once

#include "money.h"

#include <QObject>

class QAction;
class QMenu;

namespace tav::ui {
struct EditFlags;
}

namespace tav::sales {

class SalesTab;

// The items of the sales tab's current document: the item menu ("Dodaj",
// "Usuń", also on Insert and Delete), an edit typed into the item grid,
// checked against the stock and the sales limits before it is written, and
// the stock every change moves.
class ItemsEdit : public QObject {
    Q_OBJECT
public:
    ItemsEdit(SalesTab& tab, ui::EditFlags& flags);

    QMenu* menu() const { return menu_; }
    void add();
    void remove();
    // Writes an item edit still pending in the item list.
    void postEdit();

private:
    bool beforeEdit();
    // Asked before the write, not inside it: no box waits while rows are
    // locked. "Tak" to selling below the stock and to crossing a sales limit.
    bool beforePost();
    void moveStock();
    // The document list reopened on the same document, the item list on the
    // same row number, so the total follows a change of items.
    void reloadKeepingRows(int itemRow);

    SalesTab& tab_;
    ui::EditFlags& flags_;
    QMenu* menu_ = nullptr;
    QAction* add_ = nullptr;
    QAction* remove_ = nullptr;
    // The edited item's quantity and net value as they were when the edit began.
    double oldQuantity_ = 0;
    Money oldValue_;
};

} // namespace tav::sales
