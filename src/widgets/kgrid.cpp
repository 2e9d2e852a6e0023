/*
 * Paints a scrollable grid of texts and turns mouse and key presses into a current row and ticks.
 * From the row heights and column widths, ensureOffsets builds running sums that hit testing, cell
 * rectangles, scroll ranges and painting all read. A setter that changes sizes or counts must
 * therefore call layoutChanged, which drops the sums and brings scroll bars and picture up to
 * date. Positions come in two kinds: content coordinates, as the sums hold them, and viewport
 * coordinates, which are those less the scroll values, except that fixed rows ignore the vertical
 * one.
 */
#include "kgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace tav::ui {

namespace {

constexpr int kDefaultColumnWidth = 64;
// Blank strip kept at the right of every cell, between its text and the line.
constexpr int kColumnSpacing = 6;
// Text distance from the cell's edges.
constexpr int kInset = 4;
// Least room above and below a tick box.
constexpr int kTickMargin = 2;
const QColor kHeaderBackground(0x00, 0x00, 0x80);
const QColor kGridLine(0x80, 0x80, 0x80);

// What a cell's content may take: the cell less its strip and its line below.
QRect contentArea(const QRect& cell) {
    // A default cell of 64 by 20 leaves 58 by 19 for its content.
    return cell.adjusted(0, 0, -kColumnSpacing, -1);
}

// Black on white in every row, so a tick reads the same on the current row.
void paintTickBox(QPainter& p, const QRect& box, bool ticked) {
    // tickBoxRect gives an empty rectangle when the row or column is hidden or too small for a
    // box.
    if (box.isEmpty())
        return;
    // Pen and brush stay changed on return; the save and restore in paintCell keep that to one
    // cell.
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    p.drawRect(box.adjusted(0, 0, -1, -1)); // a 1-pixel outline on the box's own pixels
    if (!ticked)
        return;
    // A check mark to the box's scale: down into the lower part, then up to
    // the upper right, with a stroke that grows with the box.
    const QRectF b(box);
    const qreal side = b.width();
    p.setRenderHint(QPainter::Antialiasing);
    // A box of 14 gets a stroke of 2.0; below 10.5 the stroke stays at 1.5, so that small ticks
    // remain visible.
    p.setPen(QPen(Qt::black, qMax(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF tick[] = {b.topLeft() + QPointF(0.24 * side, 0.50 * side),
                            b.topLeft() + QPointF(0.43 * side, 0.72 * side),
                            b.topLeft() + QPointF(0.77 * side, 0.28 * side)};
    p.drawPolyline(tick, 3);
}

} // namespace

// The default row height is the font's height plus 6, but at least 20. The viewport fills itself
// with the Base colour because paintEvent draws only cells and leaves the space beside and below
// them alone. layoutChanged runs even for the empty grid, so that both offset tables hold their
// first 0.
KGrid::KGrid(QWidget* parent)
    : QAbstractScrollArea(parent), defaultRowHeight_(qMax(20, fontMetrics().height() + 6)) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    layoutChanged();
}

void KGrid::setRowCount(int rows) {
    rows = qMax(0, rows);
    // Rows are added or dropped at the end; the rows that stay keep their texts and heights. A new
    // row gets columnCount_ empty cells, so that every row is as wide as the column vectors.
    cells_.resize(size_t(rows), std::vector<QString>(size_t(columnCount_)));
    rowHeights_.resize(size_t(rows), -1);
    layoutChanged();
    // Comes after layoutChanged because it may emit currentRowChanged, and a slot should find the
    // new geometry in place.
    keepCurrentValid();
}

void KGrid::setColumnCount(int columns) {
    columnCount_ = qMax(0, columns);
    // The rows, the widths and the alignments must keep the same length: one checked column number
    // indexes all of them.
    for (auto& row : cells_)
        row.resize(size_t(columnCount_));
    columnWidths_.resize(size_t(columnCount_), -1);
    alignments_.resize(size_t(columnCount_), Qt::AlignLeft);
    layoutChanged();
}

void KGrid::setFixedRows(int rows) {
    fixedRows_ = qMax(0, rows);
    layoutChanged();
    keepCurrentValid();
}

void KGrid::setDefaultRowHeight(int height) {
    defaultRowHeight_ = qMax(0, height);
    layoutChanged();
}

int KGrid::columnWidth(int col) const {
    if (col < 0 || col >= columnCount_)
        return 0;
    // 0 is a real width that hides the column, so only a negative entry can stand for the default.
    // Row heights work the same way.
    const int w = columnWidths_[size_t(col)];
    return w < 0 ? kDefaultColumnWidth : w;
}

void KGrid::setColumnWidth(int col, int width) {
    if (col < 0 || col >= columnCount_)
        return;
    columnWidths_[size_t(col)] = qMax(0, width);
    layoutChanged();
}

int KGrid::rowHeight(int row) const {
    if (row < 0 || row >= rowCount())
        return 0;
    const int h = rowHeights_[size_t(row)];
    return h < 0 ? defaultRowHeight_ : h;
}

void KGrid::setRowHeight(int row, int height) {
    if (row < 0 || row >= rowCount())
        return;
    height = qMax(0, height);
    // An unchanged height skips the rebuild of all offsets, which helps when many rows are shown
    // or hidden in a loop.
    if (rowHeights_[size_t(row)] == height)
        return;
    rowHeights_[size_t(row)] = height;
    layoutChanged();
}

QString KGrid::cell(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount_)
        return {};
    return cells_[size_t(row)][size_t(col)];
}

void KGrid::setCell(int row, int col, const QString& text) {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount_)
        return;
    cells_[size_t(row)][size_t(col)] = text;
    // Only this cell is repainted, since a text never changes the layout. For a hidden cell the
    // rectangle is empty and nothing is redrawn.
    viewport()->update(cellRect(row, col));
}

void KGrid::setColumnAlignment(int col, Qt::Alignment alignment) {
    if (col < 0 || col >= columnCount_)
        return;
    alignments_[size_t(col)] = alignment;
    viewport()->update();
}

void KGrid::setTickColumn(int col, Ticks ticks) {
    tickColumn_ = col;
    ticks_ = ticks;
    viewport()->update();
}

bool KGrid::isTicked(int row) const {
    // Only the exact text of kTicked counts; an empty cell or any other text reads as not ticked.
    return tickColumn_ >= 0 && isDataRow(row) && cell(row, tickColumn_) == kTicked;
}

std::vector<int> KGrid::tickedRows() const {
    std::vector<int> rows;
    for (int row = fixedRows_; row < rowCount(); ++row)
        if (isTicked(row))
            rows.push_back(row);
    return rows;
}

void KGrid::clearTicks() {
    if (tickColumn_ < 0)
        return;
    // Hidden rows are cleared too, because tickedRows would still report them.
    for (int row = fixedRows_; row < rowCount(); ++row)
        setCell(row, tickColumn_, kUnticked);
}

// Flips one data row's tick by rewriting its cell text. Hidden rows are left alone, which matters
// for Space, as the current row may be hidden.
void KGrid::toggleTick(int row) {
    if (tickColumn_ < 0 || !isDataRow(row) || rowHeight(row) == 0)
        return;
    // The old state is read before clearTicks wipes it. With Ticks::One, a row being ticked first
    // clears the whole column and is then set; a row being unticked just goes off and leaves none
    // ticked.
    const bool tick = !isTicked(row);
    if (tick && ticks_ == Ticks::One)
        clearTicks();
    setCell(row, tickColumn_, tick ? kTicked : kUnticked);
}

void KGrid::setCurrentRow(int row) {
    if (!isDataRow(row) || row == currentRow_)
        return;
    // The new row is stored before the signal, so a slot that asks currentRow() gets the new
    // value. The whole viewport is repainted because the old row loses its colours as the new one
    // gains them.
    currentRow_ = row;
    ensureRowVisible(row);
    viewport()->update();
    emit currentRowChanged(currentRow_);
}

// Brings the current row back among the data rows after the counts changed. With 1 fixed row and 5
// rows in all, a current row of 7 becomes 4, and -1 or 0 becomes 1; with no data rows it becomes
// -1. It does not scroll, and it signals only a real change.
void KGrid::keepCurrentValid() {
    int wanted = currentRow_;
    if (rowCount() <= fixedRows_)
        wanted = -1;
    else if (wanted < fixedRows_)
        wanted = fixedRows_;
    else if (wanted >= rowCount())
        wanted = rowCount() - 1;
    if (wanted != currentRow_) {
        currentRow_ = wanted;
        viewport()->update();
        emit currentRowChanged(currentRow_);
    }
}

void KGrid::layoutChanged() {
    // Must come first: updateScrollBars reads the offsets and would otherwise work with the old
    // ones.
    offsetsValid_ = false;
    updateScrollBars();
    viewport()->update();
}

// Rebuilds the running sums when a layout change has dropped them. Entry n is where row n starts,
// and the extra last entry is the total: heights 20, 0 and 30 give 0, 20, 20, 50. It is const,
// with mutable tables, so that const queries can call it.
void KGrid::ensureOffsets() const {
    if (offsetsValid_)
        return;
    rowTops_.assign(size_t(rowCount()) + 1, 0);
    for (int r = 0; r < rowCount(); ++r)
        rowTops_[size_t(r) + 1] = rowTops_[size_t(r)] + rowHeight(r);
    colLefts_.assign(size_t(columnCount_) + 1, 0);
    for (int c = 0; c < columnCount_; ++c)
        colLefts_[size_t(c) + 1] = colLefts_[size_t(c)] + columnWidth(c);
    offsetsValid_ = true;
}

int KGrid::fixedHeight() const {
    ensureOffsets();
    // With fewer rows than fixedRows_, the header is just the rows there are, which keeps the
    // index inside the table.
    return rowTops_[size_t(qMin(fixedRows_, rowCount()))];
}

int KGrid::rowTop(int row) const {
    ensureOffsets();
    return rowTops_[size_t(row)];
}

int KGrid::colLeft(int col) const {
    ensureOffsets();
    return colLefts_[size_t(col)];
}

// Needs calling whenever the content or the viewport changes size. The vertical range runs until
// the last row touches the bottom edge: 500 of content in a viewport of 200 scrolls from 0 to 300.
// A page is only the part below the header, so with a header of 20 it is 180.
void KGrid::updateScrollBars() {
    ensureOffsets();
    const QSize vp = viewport()->size();
    const int totalHeight = rowTops_.back();
    const int totalWidth = colLefts_.back();
    const int dataView = qMax(0, vp.height() - fixedHeight());
    verticalScrollBar()->setRange(0, qMax(0, totalHeight - vp.height()));
    verticalScrollBar()->setPageStep(qMax(1, dataView));
    verticalScrollBar()->setSingleStep(qMax(1, defaultRowHeight_));
    horizontalScrollBar()->setRange(0, qMax(0, totalWidth - vp.width()));
    horizontalScrollBar()->setPageStep(qMax(1, vp.width()));
    horizontalScrollBar()->setSingleStep(kDefaultColumnWidth / 4);
}

int KGrid::rowAt(int y) const {
    ensureOffsets();
    if (y < 0)
        return -1;
    const int fixedH = fixedHeight();
    // Fixed rows do not scroll, so a point on them is already in content coordinates; below them
    // the scroll value is added.
    const int contentY = y < fixedH ? y : y + verticalScrollBar()->value();
    // Finds the last row that starts at or before the point. With tops 0, 20, 20, 50 a point at 20
    // gives row 2, so the hidden row 1 is passed over. A point past the total gives rowCount() and
    // is refused below.
    const auto it = std::upper_bound(rowTops_.begin(), rowTops_.end(), contentY);
    const int row = int(it - rowTops_.begin()) - 1;
    if (row < 0 || row >= rowCount() || rowHeight(row) == 0)
        return -1;
    // A data row scrolled under the header is not hit through the header.
    if (y < fixedH && row >= fixedRows_)
        return -1;
    return row;
}

int KGrid::columnAt(int x) const {
    ensureOffsets();
    if (x < 0)
        return -1;
    // The header scrolls sideways with the data, so here the scroll value applies to every row.
    const int contentX = x + horizontalScrollBar()->value();
    const auto it = std::upper_bound(colLefts_.begin(), colLefts_.end(), contentX);
    const int col = int(it - colLefts_.begin()) - 1;
    if (col < 0 || col >= columnCount_ || columnWidth(col) == 0)
        return -1;
    return col;
}

QRect KGrid::cellRect(int row, int col) const {
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount_)
        return {};
    const int h = rowHeight(row);
    const int w = columnWidth(col);
    if (h == 0 || w == 0)
        return {};
    const int y = row < fixedRows_ ? rowTop(row) : rowTop(row) - verticalScrollBar()->value();
    return {colLeft(col) - horizontalScrollBar()->value(), y, w, h};
}

// Scrolls by the least amount that shows the row below the header. The scroll value equals the
// content height hidden under the header, so top and bottom are measured from there.
void KGrid::ensureRowVisible(int row) {
    if (!isDataRow(row) || rowHeight(row) == 0)
        return;
    const int dataView = viewport()->height() - fixedHeight();
    const int top = rowTop(row) - fixedHeight();
    const int bottom = top + rowHeight(row);
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + dataView)
        bar->setValue(qMin(top, bottom - dataView));
}

QRect KGrid::tickBoxRect(int row) const {
    const QRect cell = isDataRow(row) ? cellRect(row, tickColumn_) : QRect();
    if (cell.isEmpty())
        return {};
    const QRect area = contentArea(cell);
    const int styleSide = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
    // The default 64 by 20 cell allows at most 15: its content height of 19 less 2 above and
    // below. A style with smaller boxes keeps its own size.
    const int side = qMin(styleSide, qMin(area.width(), area.height() - 2 * kTickMargin));
    if (side <= 0)
        return {};
    QRect box(0, 0, side, side);
    box.moveCenter(area.center());
    return box;
}

QSize KGrid::sizeHint() const {
    return {400, 200};
}

void KGrid::paintCell(QPainter& p, int row, int col, const QRect& rect) {
    const QRect area = contentArea(rect);
    const QPalette& pal = palette();
    p.save();
    // Intersecting keeps the clip that paintEvent set below the header; replacing it would let a
    // half-scrolled row paint over the header.
    p.setClipRect(rect, Qt::IntersectClip);
    if (row < fixedRows_) {
        p.fillRect(rect, kHeaderBackground);
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(area.adjusted(kInset, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, cell(row, col));
    } else {
        const bool selected = row == currentRow_;
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        p.fillRect(rect,
                   selected ? pal.color(group, QPalette::Highlight) : pal.color(QPalette::Base));
        // The strip is filled after the row's background, so the selection colour stops short of
        // the line and the current row looks like separate cells.
        p.fillRect(QRect(area.right() + 1, rect.top(), kColumnSpacing, rect.height()),
                   pal.color(QPalette::Window));
        if (col == tickColumn_) {
            paintTickBox(p, tickBoxRect(row), isTicked(row));
        } else {
            p.setPen(selected ? pal.color(group, QPalette::HighlightedText)
                              : pal.color(QPalette::Text));
            const bool right = alignments_[size_t(col)] & Qt::AlignRight;
            p.drawText(right ? area.adjusted(0, 0, -kInset, 0) : area.adjusted(kInset, 0, 0, 0),
                       (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, cell(row, col));
        }
    }
    // The lines come last and lie on the cell's own last pixel column and row, over the fills.
    p.setPen(QPen(kGridLine, 0));
    p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    p.restore();
}

void KGrid::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect dirty = event->rect();
    const int fixedH = fixedHeight();
    const int vpHeight = viewport()->height();

    auto paintRow = [&](int row) {
        for (int col = 0; col < columnCount_; ++col) {
            const QRect r = cellRect(row, col);
            if (!r.isEmpty() && r.intersects(dirty))
                paintCell(p, row, col, r);
        }
    };

    // Data rows first, clipped below the header, then the header over them.
    p.save();
    p.setClipRect(QRect(0, fixedH, viewport()->width(), qMax(0, vpHeight - fixedH)));
    const int scrollY = verticalScrollBar()->value();
    // Painting starts at the row that shows just under the header: with rows of 20, one of them
    // fixed, and a scroll value of 50, that is row 3. When no row is there, it starts at the first
    // data row.
    const int firstRow = qMax(fixedRows_, rowAt(fixedH) >= 0 ? rowAt(fixedH) : fixedRows_);
    for (int row = firstRow; row < rowCount(); ++row) {
        // Tops never decrease, so every later row lies below the viewport too.
        if (rowTop(row) - scrollY >= vpHeight)
            break;
        if (rowHeight(row) > 0)
            paintRow(row);
    }
    p.restore();
    for (int row = 0; row < qMin(fixedRows_, rowCount()); ++row)
        if (rowHeight(row) > 0)
            paintRow(row);
}

void KGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges and page steps depend on the viewport's size.
    updateScrollBars();
}

void KGrid::scrollContentsBy(int, int) {
    // Everything is repainted instead of shifting the pixels, because the fixed rows must stay in
    // place while the data rows move.
    viewport()->update();
}

void KGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // Row and column are worked out before anything changes: setCurrentRow may scroll a
    // half-visible row into view, and the pointer would then be over another one.
    const int row = rowAt(pos.y());
    const int col = columnAt(pos.x());
    if (row < 0 || col < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (isDataRow(row) && event->button() == Qt::LeftButton) {
        setCurrentRow(row);
        // The whole cell of the tick column reacts, not just the box drawn in it.
        if (col == tickColumn_)
            toggleTick(row);
    }
    event->accept();
}

// The second press of a double click is a press too: two quick clicks on a
// tick box toggle it twice.
void KGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

// The nearest data row of non-zero height in the direction of step (1 or -1), not counting from
// itself; -1 when there is none. from may lie just outside the data rows: fixedRows_ - 1 going
// down finds the first visible row, rowCount() going up the last.
int KGrid::nextVisibleRow(int from, int step) const {
    for (int row = from + step; isDataRow(row); row += step)
        if (rowHeight(row) > 0)
            return row;
    return -1;
}

void KGrid::keyPressEvent(QKeyEvent* event) {
    const int page = qMax(1, viewport()->height() - fixedHeight());
    int row = currentRow_;

    // Moving by a page: as many visible rows as fit into the data area.
    auto pageFrom = [&](int start, int step) {
        int target = start;
        int walked = 0;
        for (int next = nextVisibleRow(start, step); next >= 0; next = nextVisibleRow(next, step)) {
            walked += rowHeight(next);
            // The first row is taken even if it is taller than a page, so the key always moves
            // when it can. With a page of 100 and rows of 30, three rows are walked (90) and the
            // fourth (120) stops the loop.
            if (walked > page && target != start)
                break;
            target = next;
        }
        return target;
    };

    switch (event->key()) {
    case Qt::Key_Up:
        // Without a current row the walk begins just past the end, so Up lands on the last visible
        // row; Down likewise starts before the first.
        row = nextVisibleRow(row < 0 ? rowCount() : row, -1);
        break;
    case Qt::Key_Down:
        row = nextVisibleRow(row < 0 ? fixedRows_ - 1 : row, 1);
        break;
    case Qt::Key_PageUp:
        row = pageFrom(row < 0 ? rowCount() : row, -1);
        break;
    case Qt::Key_PageDown:
        row = pageFrom(row < 0 ? fixedRows_ - 1 : row, 1);
        break;
    case Qt::Key_Home:
        row = nextVisibleRow(fixedRows_ - 1, 1);
        break;
    case Qt::Key_End:
        row = nextVisibleRow(rowCount(), -1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Whole rows are current, so sideways only scrolls.
        horizontalScrollBar()->triggerAction(event->key() == Qt::Key_Left
                                                 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
        event->accept();
        return;
    case Qt::Key_Space:
        if (tickColumn_ < 0) {
            QAbstractScrollArea::keyPressEvent(event);
            return;
        }
        toggleTick(currentRow_);
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // -1 means no visible row that way, and the current row stays. pageFrom may return its
    // starting point outside the data rows, which setCurrentRow ignores. The key counts as handled
    // either way.
    if (row >= 0)
        setCurrentRow(row);
    event->accept();
}

void KGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The current row's colours depend on hasFocus(), so they are redrawn here and when focus
    // leaves.
    viewport()->update();
}

void KGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace tav::ui
