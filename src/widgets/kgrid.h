#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <functional>
#include <vector>

namespace tav::ui {

// A grid of texts that the window paints itself, for lists with tick boxes
// and similar owner-drawn rows. Not bound to a data set: the window fills the
// cells and reads them back.
//
// Rows are numbered from 0 including the fixed (header) rows at the top,
// which stay in place when the rows scroll. A row of height 0 and a column of
// width 0 are hidden: never painted, skipped by the keyboard, not hit by the
// mouse. The current row is always a data row (or -1 when there is none); it
// may be hidden, e.g. after a search changed the heights.
class KGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Paints one cell. The grid has already filled rect with the cell's
    // background (cellBackground()), set the pen to the matching text colour
    // and clipped to rect; the painter's state is restored afterwards.
    using DrawCell = std::function<void(QPainter&, const QRect&, int row, int col, bool selected)>;
    DrawCell drawCell;

    explicit KGrid(QWidget* parent = nullptr);

    int rowCount() const { return int(cells_.size()); }
    void setRowCount(int rows);
    int columnCount() const { return columnCount_; }
    void setColumnCount(int columns);
    int fixedRows() const { return fixedRows_; }
    void setFixedRows(int rows);

    // The width of columns and the height of rows not given one of their own.
    int defaultColumnWidth() const { return defaultColumnWidth_; }
    void setDefaultColumnWidth(int width);
    int defaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);

    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    // Empties every cell, keeping the layout.
    void clearCells();

    // Whole-row selection (the default) or a single current cell.
    bool rowSelect() const { return rowSelect_; }
    void setRowSelect(bool on);

    int currentRow() const { return currentRow_; }
    int currentColumn() const { return currentCol_; }
    // A row outside the data rows is ignored. Scrolls the row into view.
    void setCurrentRow(int row);
    void setCurrentCell(int row, int col);

    // Viewport coordinates; -1 outside the cells or on a hidden row/column.
    int rowAt(int y) const;
    int columnAt(int x) const;
    // The cell's rectangle in viewport coordinates (empty when hidden).
    QRect cellRect(int row, int col) const;
    void ensureRowVisible(int row);

    // Background the grid gives a cell before drawCell paints it.
    QColor cellBackground(int row, bool selected) const;

    QSize sizeHint() const override;

signals:
    void currentRowChanged(int row);
    // A mouse button went down on a cell (header rows included); the second
    // press of a double click is reported as well.
    void cellPressed(int row, int col, Qt::MouseButton button);
    void cellDoubleClicked(int row, int col);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void layoutChanged();
    void updateScrollBars();
    void ensureOffsets() const;
    int fixedHeight() const;
    int rowTop(int row) const;  // content coordinates (data rows start after the fixed rows)
    int colLeft(int col) const; // content coordinates
    bool isDataRow(int row) const { return row >= fixedRows_ && row < rowCount(); }
    int nextVisibleRow(int from, int step) const;
    int nextVisibleColumn(int from, int step) const;
    void paintCell(QPainter& p, int row, int col, const QRect& rect);
    void keepCurrentValid();

    std::vector<std::vector<QString>> cells_; // [row][col]
    int columnCount_ = 0;
    int fixedRows_ = 0;
    int defaultColumnWidth_ = 64;
    int defaultRowHeight_;
    std::vector<int> columnWidths_; // -1: default
    std::vector<int> rowHeights_;   // -1: default
    bool rowSelect_ = true;
    int currentRow_ = -1;
    int currentCol_ = 0;

    mutable bool offsetsValid_ = false;
    mutable std::vector<int> rowTops_; // rowCount + 1 entries
    mutable std::vector<int> colLefts_;
};

} // namespace tav::ui
