#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace tav::ui {

// A list of texts to pick rows from by ticking them. Not bound to a data set:
// the window fills the cells and reads them (and the ticks) back.
//
// Every list looks the same: titles bold and white on navy, texts inset and
// aligned per column, a blank strip and grey lines right of and below each
// cell, the current row in the selection colours, and the tick column (if
// any) as a square box that a left click or Space ticks and clears.
//
// Rows are numbered from 0 including the fixed (header) rows at the top,
// which stay in place when the rows scroll. A row of height 0 and a column of
// width 0 are hidden: never painted, skipped by the keyboard, not hit by the
// mouse. The current row is always a data row (or -1 when there is none); it
// may be hidden, e.g. after a search changed the heights.
class KGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Many: each row is ticked on its own. One: ticking a row clears every
    // other tick, like radio buttons that can also all be off.
    enum class Ticks { Many, One };

    // The text of a tick cell, which is how the cell reads.
    static inline const QString kTicked = QStringLiteral("1");
    static inline const QString kUnticked = QStringLiteral("0");

    explicit KGrid(QWidget* parent = nullptr);

    int rowCount() const { return int(cells_.size()); }
    void setRowCount(int rows);
    int columnCount() const { return columnCount_; }
    void setColumnCount(int columns);
    int fixedRows() const { return fixedRows_; }
    void setFixedRows(int rows);

    // The height of rows not given one of their own.
    int defaultRowHeight() const { return defaultRowHeight_; }
    void setDefaultRowHeight(int height);

    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& text);
    // Texts are left-aligned unless a column is given Qt::AlignRight.
    void setColumnAlignment(int col, Qt::Alignment alignment);

    // The column painted as tick boxes; -1 (the default) for none.
    void setTickColumn(int col, Ticks ticks = Ticks::Many);
    int tickColumn() const { return tickColumn_; }
    bool isTicked(int row) const;
    // The ticked data rows, top to bottom, hidden ones included.
    std::vector<int> tickedRows() const;
    // Every data row unticked.
    void clearTicks();

    int currentRow() const { return currentRow_; }
    // A row outside the data rows is ignored. Scrolls the row into view.
    void setCurrentRow(int row);

    // Viewport coordinates; -1 outside the cells or on a hidden row/column.
    int rowAt(int y) const;
    int columnAt(int x) const;
    // The cell's rectangle in viewport coordinates (empty when hidden).
    QRect cellRect(int row, int col) const;
    // The tick box inside cellRect(row, tickColumn()): square, centred in
    // the cell's text area, the style's check box size unless the row is
    // too low for it.
    QRect tickBoxRect(int row) const;
    void ensureRowVisible(int row);

    QSize sizeHint() const override;

signals:
    void currentRowChanged(int row);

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
    void paintCell(QPainter& p, int row, int col, const QRect& rect);
    void toggleTick(int row);
    void keepCurrentValid();

    std::vector<std::vector<QString>> cells_; // [row][col]
    int columnCount_ = 0;
    int fixedRows_ = 0;
    int defaultRowHeight_;
    std::vector<int> columnWidths_; // -1: default
    std::vector<int> rowHeights_;   // -1: default
    std::vector<Qt::Alignment> alignments_;
    int tickColumn_ = -1;
    Ticks ticks_ = Ticks::Many;
    int currentRow_ = -1;

    mutable bool offsetsValid_ = false;
    mutable std::vector<int> rowTops_; // rowCount + 1 entries
    mutable std::vector<int> colLefts_;
};

} // namespace tav::ui
