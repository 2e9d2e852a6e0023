/*
 * Shows a data set's rows in a table and keeps the grid's current row and the data set's cursor
 * together. The model reads cells on demand and writes edits through the data set, while the
 * selection model asks the data set before the view changes rows. Moves made by the data set
 * return through syncFromDataSet(), with syncing_ set so that they are not sent back. Number text
 * is checked before it is committed; refused_ and refusing_ carry a refusal through the calls Qt
 * makes around an editor. setDataSet() must come before setColumns(), because it creates the
 * model.
 */
#include "dbgrid.h"

#include "handlers.h"
#include "messageservice.h"
#include "numberinput.h"
#include "polishformat.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace tav::ui {

namespace {

// A cell of a number column is read by the rule of every number field: no
// more decimals and whole digits than the column keeps.
fmt::NumberReading readCell(const GridColumn& col, const QString& text) {
    // Only a negative wholeDigits falls back to the general limit; 0 is a limit of its own.
    return fmt::readNumber(text, col.decimals,
                           col.wholeDigits >= 0 ? col.wholeDigits
                                                : fmt::amountWholeDigits(col.decimals));
}

} // namespace

// ---------------------------------------------------------------- model

DataSetModel::DataSetModel(db::DataSet& ds, QObject* parent)
    : QAbstractTableModel(parent), ds_(&ds) {
    // Without its data set the model reports no rows but keeps its columns. The reset makes the
    // views drop indexes into rows that are gone.
    connect(&ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        ds_ = nullptr;
        fieldIndexes_.assign(columns_.size(), -1);
        endResetModel();
    });
    connect(&ds, &db::DataSet::rowsReset, this, [this] {
        beginResetModel();
        // Looked up again by name, since a reopened result may deliver its columns in another
        // order or without some of them.
        rebindFields();
        endResetModel();
    });
    // Qt needs the announcement before the row count changes and the end call after it, hence the
    // two signals. With a count of 3 the new rows are 0 to 2, and persistent indexes, such as that
    // of an open editor, move down by 3.
    connect(&ds, &db::DataSet::rowsAboutToBePrepended, this,
            [this](int count) { beginInsertRows({}, 0, count - 1); });
    connect(&ds, &db::DataSet::rowsPrepended, this, [this] { endInsertRows(); });
    connect(&ds, &db::DataSet::cellChanged, this, [this](int row, int) {
        // The whole row is reported, so two grid columns showing the same field are both
        // refreshed.
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
}

void DataSetModel::setColumns(std::vector<GridColumn> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    rebindFields();
    endResetModel();
}

// Resolves field names to result columns once, so that data() does not search by name for each
// painted cell. A closed data set or an absent field gives -1, which data() shows as empty and
// setData() refuses.
void DataSetModel::rebindFields() {
    fieldIndexes_.clear();
    for (const auto& c : columns_)
        fieldIndexes_.push_back(ds_ && ds_->active() ? ds_->result().columnIndex(c.field) : -1);
}

int DataSetModel::fieldIndex(int column) const {
    return column >= 0 && size_t(column) < fieldIndexes_.size() ? fieldIndexes_[size_t(column)]
                                                                : -1;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() || !ds_ ? 0 : ds_->rowCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const GridColumn& col = columns_[size_t(index.column())];
    const int f = fieldIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (f < 0 || !ds_ || index.row() >= ds_->rowCount())
            return {};
        const auto& rs = ds_->result();
        // A NULL shows as empty text, also in a number column, where it would otherwise look like
        // a real zero.
        if (rs.isNull(size_t(index.row()), size_t(f)))
            return QString();
        if (col.decimals >= 0)
            return fmt::fixed(rs.floating(size_t(index.row()), size_t(f)), col.decimals);
        return rs.text(size_t(index.row()), size_t(f));
    }
    case Qt::TextAlignmentRole:
        return int(col.alignment);
    case Qt::BackgroundRole:
        return col.color.isValid() ? QVariant(col.color) : QVariant();
    default:
        return {};
    }
}

// Writes one cell into the data set without posting the row; closeEditor() posts after Enter.
// False means that nothing was written to the field.
bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const GridColumn& col = columns_[size_t(index.column())];
    if (!ds_ || col.readOnly || fieldIndex(index.column()) < 0)
        return false;
    // The field is set on the data set's current row, so the cursor has to stand on the edited row
    // first.
    if (!ds_->moveTo(index.row()))
        return false;
    std::string stored;
    if (col.decimals >= 0) {
        const auto number = readCell(col, value.toString());
        if (!number)
            return false;
        // Stored with a dot and the column's full decimals, whatever form was typed: 12.5 in a
        // column of two decimals becomes "12.50".
        stored = QString::number(*number.value, 'f', col.decimals).toStdString();
    } else {
        stored = value.toString().toStdString();
    }
    // A row already being edited or inserted takes further cells without another edit().
    if (ds_->state() == db::DataSet::State::Browse && !ds_->edit())
        return false;
    ds_->setFieldValue(col.field, stored);
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable && index.isValid() && !columns_[size_t(index.column())].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    // The cast turns a negative section into a huge number, so one comparison checks both ends.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && size_t(section) < columns_.size())
        return columns_[size_t(section)].title;
    return QAbstractTableModel::headerData(section, o, role);
}

// ---------------------------------------------------------------- selection

// Routes every change of the current row through the data set, so that its
// beforeScroll can refuse it before the view shows anything.
class DataSetSelectionModel : public QItemSelectionModel {
public:
    DataSetSelectionModel(DBGrid& grid, QAbstractItemModel* model)
        : QItemSelectionModel(model, &grid), grid_(grid) {}

    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override {
        // Compares rows alone, so moving between the cells of one row does not ask the data set.
        // While syncing_ is set the cursor already stands where the grid is going.
        if (!grid_.syncing_ && index.isValid() && grid_.ds_ && index.row() != grid_.ds_->row()) {
            if (!grid_.ds_->moveTo(index.row()))
                return;
        }
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    // The view selects separately from setting the current index, so a refused move must be
    // stopped here too. With the cursor on row 4 and a refused click on row 7, the selection
    // starts at 7 and is dropped; the highlight stays on 4. An empty selection passes, as it names
    // no row.
    void select(const QItemSelection& selection, SelectionFlags command) override {
        if (!grid_.syncing_ && grid_.ds_ && !selection.isEmpty() &&
            selection.first().top() != grid_.ds_->row())
            return;
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

private:
    DBGrid& grid_;
};

// ---------------------------------------------------------------- grid

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    verticalHeader()->setVisible(false);
    // Fixed row heights keep a reset of a long list free of per-row measuring.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    setWordWrap(false);
}

// Takes a data set that is not null. The model connects to the signals in its constructor, before
// the grid does, and Qt calls slots in the order of connection: when syncFromDataSet() or the
// scroll code runs, the model already knows the new rows. Keep that order.
void DBGrid::setDataSet(db::DataSet* ds) {
    ds_ = ds;
    model_ = new DataSetModel(*ds, this);
    setModel(model_);
    // Must follow setModel(), which installs a plain selection model of its own.
    setSelectionModel(new DataSetSelectionModel(*this, model_));
    connect(ds, &db::DataSet::rowsReset, this, &DBGrid::syncFromDataSet);
    connect(ds, &db::DataSet::cursorMoved, this, &DBGrid::syncFromDataSet);
    // Rows put in front of the list must not scroll what the user looks at.
    connect(ds, &db::DataSet::rowsAboutToBePrepended, this,
            [this] { scrolledBy_ = verticalScrollBar()->value(); });
    connect(ds, &db::DataSet::rowsPrepended, this, [this](int count) {
        // Brings the scroll bar's range up to date first, as setValue() would cut the new position
        // to the old maximum. From position 10, 50 new rows lead to 60 by items, or to 1110 by
        // pixels with rows 22 high.
        updateGeometries();
        // Rows are all of one height, so the rows in front move the view by
        // exactly their number (or their height, when scrolling by pixels).
        const int step = verticalScrollMode() == QAbstractItemView::ScrollPerItem
                             ? 1
                             : verticalHeader()->defaultSectionSize();
        verticalScrollBar()->setValue(scrolledBy_ + count * step);
    });
}

void DBGrid::setColumns(std::vector<GridColumn> columns) {
    // The reset creates the header sections, so widths, hiding and stretching are applied after
    // it.
    model_->setColumns(std::move(columns));
    const auto& cols = model_->columns();
    for (size_t i = 0; i < cols.size(); ++i) {
        setColumnWidth(int(i), cols[i].width);
        setColumnHidden(int(i), !cols[i].visible);
        if (cols[i].stretch)
            horizontalHeader()->setSectionResizeMode(int(i), QHeaderView::Stretch);
    }
}

bool DBGrid::viewportEvent(QEvent* event) {
    // A text cut short by its column shows whole in a tooltip; a text that
    // fits shows none, so the tooltip never repeats what is already there.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
        // The cell's text has the margin and one more pixel free on either side: a column of 100
        // with a margin of 3 leaves 92.
        const int room = visualRect(index).width() - 2 * margin - 2;
        if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room)
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

const std::vector<GridColumn>& DBGrid::columns() const {
    return model_->columns();
}

void DBGrid::setTitleColors(const QColor& background, const QColor& text, bool bold) {
    QString css = "QHeaderView::section {";
    if (background.isValid())
        css += QString(" background-color: %1;").arg(background.name());
    if (text.isValid())
        css += QString(" color: %1;").arg(text.name());
    if (bold)
        css += " font-weight: bold;";
    css += " padding: 2px; border: 1px solid palette(mid); }";
    horizontalHeader()->setStyleSheet(css);
}

void DBGrid::setEditable(bool on) {
    // Both settings are needed: the model's flag makes cells editable, and the triggers say which
    // user actions open an editor.
    model_->editable = on;
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
}

bool DBGrid::isEditing() const {
    return state() == QAbstractItemView::EditingState;
}

bool DBGrid::finishEditing() {
    if (!isEditing() || !editor_)
        return true;
    QWidget* editor = editor_;
    // commitData() returns nothing, so refused_ tells whether the text was taken. It is cleared
    // below because no closing request follows here for it to stop.
    commitData(editor);
    if (refused_ == editor) {
        refused_ = nullptr;
        return false;
    }
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::discardEditing() {
    if (!isEditing() || !editor_)
        return;
    refused_ = nullptr;
    QTableView::closeEditor(editor_, QAbstractItemDelegate::RevertModelCache);
    editor_ = nullptr;
}

// Editors other than a line edit, and columns of plain text, pass unchecked. So does an editor
// whose index became invalid through a model reset, since no column is left to check against.
bool DBGrid::acceptsEditorText(QWidget* editor) {
    auto* line = qobject_cast<QLineEdit*>(editor);
    const int column = editorIndex_.isValid() ? editorIndex_.column() : -1;
    if (!line || column < 0 || size_t(column) >= columns().size())
        return true;
    const GridColumn& col = columns()[size_t(column)];
    if (col.decimals < 0)
        return true;
    const auto reading = readCell(col, line->text());
    if (reading)
        return true;
    // The box takes the focus from the editor; that is not leaving the cell.
    refusing_ = true;
    // The editor loses focus to the box, which makes Qt ask for commit and close. Both return at
    // once while refusing_ is set; otherwise the same text would be checked again and a second box
    // shown.
    messages().message(reading.error);
    refusing_ = false;
    // The box may leave the window inactive; the user types on here.
    line->activateWindow();
    line->setFocus(Qt::OtherFocusReason);
    line->selectAll();
    return false;
}

void DBGrid::commitData(QWidget* editor) {
    if (refusing_)
        return;
    if (!acceptsEditorText(editor)) {
        // The editor stays open with what was typed, for the user to correct.
        refused_ = editor;
        return;
    }
    QTableView::commitData(editor);
}

// Qt's delegate asks for closing right after a commit, even when that commit was refused. The mark
// in refused_ swallows this one request and is then cleared, so a later one works normally. Escape
// arrives as RevertModelCache and closes the editor in spite of the mark.
void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (refusing_)
        return;
    if (editor == refused_ && hint != QAbstractItemDelegate::RevertModelCache) {
        refused_ = nullptr;
        return;
    }
    refused_ = nullptr;
    QTableView::closeEditor(editor, hint);
    editor_ = nullptr;
    // Enter in the editor means "done with this row": write it back now.
    if (hint == QAbstractItemDelegate::SubmitModelCache && ds_)
        ds_->post();
}

// Remembers a newly opened editor and its cell for the later checks. The filter is installed after
// the delegate's own, and Qt runs the latest filter first, so eventFilter() sees Enter and Tab
// before the delegate commits.
bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool started = QTableView::edit(index, trigger, event);
    if (started) {
        if (QWidget* w = indexWidget(index); w && w != editor_) {
            editor_ = w;
            editorIndex_ = index;
            w->installEventFilter(this);
        }
    }
    return started;
}

int DBGrid::columnOfField(std::string_view field) const {
    const auto& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].field == field)
            return int(i);
    return -1;
}

int DBGrid::selectedColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : 0;
}

void DBGrid::setSelectedColumn(int column) {
    if (!ds_ || ds_->row() < 0)
        return;
    // The target is the data set's own row, so the move goes to the grid without asking the data
    // set.
    syncing_ = true;
    setCurrentIndex(model_->index(ds_->row(), column));
    syncing_ = false;
}

void DBGrid::syncFromDataSet() {
    if (!ds_)
        return;
    syncing_ = true;
    const int row = ds_->row();
    // With no current row, or a row the model does not have, the grid shows no current cell
    // either.
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clear();
    } else {
        // The column is kept, so a move by the program changes the row alone.
        const int col = currentIndex().isValid() ? currentIndex().column() : 0;
        const QModelIndex idx = model_->index(row, col);
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
        scrollTo(idx);
    }
    syncing_ = false;
}

bool DBGrid::runKeyHandler(QKeyEvent* e) {
    if (!onKeyDown)
        return false;
    // The handler gets a copy of the key by reference; the event itself stays as it was. A key
    // changed to something other than 0 is therefore handled as the original.
    int key = e->key();
    onKeyDown(key, e->modifiers());
    if (key == 0) {
        e->accept();
        return true;
    }
    return false;
}

void DBGrid::keyPressEvent(QKeyEvent* e) {
    if (runKeyHandler(e))
        return;
    QTableView::keyPressEvent(e);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into a cell editor reach the window's handler first as well,
    // so Enter can post the row the way the window wants it.
    if (event->type() == QEvent::KeyPress && watched == editor_) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A number the cell refuses is not handed on: Enter and Tab leave
        // the editor open instead of posting or moving on.
        const int k = key->key();
        // Escape is not among the checked keys, so wrong text can still be abandoned.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab ||
             k == Qt::Key_Backtab) &&
            !acceptsEditorText(editor_))
            return true;
        if (runKeyHandler(key))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace tav::ui
