#pragma once

#include "dataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

namespace tav::ui {

// One declared column of a data-bound grid.
struct GridColumn {
    GridColumn(QString title_, std::string field_, int width_ = 80,
               Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter, int decimals_ = -1)
        : title(std::move(title_)), field(std::move(field_)), width(width_), alignment(alignment_),
          decimals(decimals_) {}

    QString title;
    std::string field;
    int width = 80;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    int decimals = -1; // -1: text as delivered; 2 for "0.00", 4 for "0.0000"
    // Digits before the comma the column holds; -1: DECIMAL(15, decimals).
    // More decimals or digits than the column holds are refused, not rounded.
    int wholeDigits = -1;
    QColor color; // cell background; invalid = the grid's own
    bool readOnly = false;
    bool visible = true;
    bool stretch = false; // takes the width the other columns leave
};

// A column with a background of its own, as the tabs colour their lists.
inline GridColumn colouredColumn(QString title, std::string field, int width, QColor color,
                                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                 int decimals = -1) {
    GridColumn c(std::move(title), std::move(field), width, alignment, decimals);
    c.color = color;
    return c;
}

// Table model showing a data set's rows through declared columns. It holds no
// copy of the rows: the data set's result is read on demand, so reopening a
// list of 100 000 documents costs one model reset and no per-row work.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DataSetModel(db::DataSet& ds, QObject* parent = nullptr);

    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    db::DataSet& dataSet() const { return *ds_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

    bool editable = false;

private:
    int fieldIndex(int column) const;
    void rebindFields();

    // The data set may be destroyed before the grid (it is often a member of
    // the window whose child the grid is): a closing editor must not reach it.
    QPointer<db::DataSet> ds_;
    std::vector<GridColumn> columns_;
    std::vector<int> fieldIndexes_; // result column of each grid column, -1 when absent
};

// A grid bound to a data set. The grid's current row and the data set's cursor
// are one: a click or key that the data set refuses (beforeScroll) leaves the
// grid where it was, and a move made by the program shows in the grid.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget* parent = nullptr);

    void setDataSet(db::DataSet* ds);
    db::DataSet* dataSet() const { return ds_; }
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const;
    // Title bar colours; invalid colours keep the style's own.
    void setTitleColors(const QColor& background, const QColor& text, bool bold);
    // Allows in-place editing; Enter or leaving the row posts the edit.
    void setEditable(bool on);
    bool isEditing() const;
    // Closes the open cell editor, keeping what was typed. A number the cell
    // refuses is reported instead, and the editor stays open: false then.
    bool finishEditing();
    // Closes the open cell editor, dropping what was typed.
    void discardEditing();
    using QTableView::edit;
    // Column index of the grid column showing field, -1 if none.
    int columnOfField(std::string_view field) const;
    int selectedColumn() const;
    void setSelectedColumn(int column);

    // The window's key handler runs first; setting key to 0 swallows the key.
    std::function<void(int& key, Qt::KeyboardModifiers)> onKeyDown;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class DataSetSelectionModel;
    void syncFromDataSet();
    bool runKeyHandler(QKeyEvent* e);
    // False, with the reason shown and the focus back in the editor, when the
    // editor of a number column holds text that is not a number.
    bool acceptsEditorText(QWidget* editor);

    QPointer<db::DataSet> ds_;
    DataSetModel* model_ = nullptr;
    bool syncing_ = false;
    QWidget* editor_ = nullptr;
    QPersistentModelIndex editorIndex_;
    QWidget* refused_ = nullptr; // its text was refused: closing it is skipped once
    bool refusing_ = false;      // the refusal is on screen
    int scrolledBy_ = 0;         // the scroll bar's value while rows are put in front
};

} // namespace tav::ui
