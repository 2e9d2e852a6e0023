#include "kgrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace tav::ui {

KGrid::KGrid(QWidget* parent)
    : QAbstractScrollArea(parent), defaultRowHeight_(qMax(20, fontMetrics().height() + 6)) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    layoutChanged();
}

void KGrid::setRowCount(int rows) {
    rows = qMax(0, rows);
    cells_.resize(size_t(rows), std::vector<QString>(size_t(columnCount_)));
    rowHeights_.resize(size_t(rows), -1);
    layoutChanged();
    keepCurrentValid();
}

void KGrid::setColumnCount(int columns) {
    columnCount_ = qMax(0, columns);
    for (auto& row : cells_)
        row.resize(size_t(columnCount_));
    columnWidths_.resize(size_t(columnCount_), -1);
    currentCol_ = qBound(0, currentCol_, qMax(0, columnCount_ - 1));
    layoutChanged();
}

void KGrid::setFixedRows(int rows) {
    fixedRows_ = qMax(0, rows);
    layoutChanged();
    keepCurrentValid();
}

void KGrid::setDefaultColumnWidth(int width) {
    defaultColumnWidth_ = qMax(0, width);
    layoutChanged();
}

void KGrid::setDefaultRowHeight(int height) {
    defaultRowHeight_ = qMax(0, height);
    layoutChanged();
}

int KGrid::columnWidth(int col) const {
    if (col < 0 || col >= columnCount_)
        return 0;
    const int w = columnWidths_[size_t(col)];
    return w < 0 ? defaultColumnWidth_ : w;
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
    viewport()->update(cellRect(row, col));
}

void KGrid::clearCells() {
    for (auto& row : cells_)
        std::fill(row.begin(), row.end(), QString());
    viewport()->update();
}

void KGrid::setRowSelect(bool on) {
    rowSelect_ = on;
    viewport()->update();
}

void KGrid::setCurrentRow(int row) {
    setCurrentCell(row, currentCol_);
}

void KGrid::setCurrentCell(int row, int col) {
    if (!isDataRow(row) || col < 0 || col >= columnCount_)
        return;
    const bool rowChanged = row != currentRow_;
    if (!rowChanged && col == currentCol_)
        return;
    currentRow_ = row;
    currentCol_ = col;
    ensureRowVisible(row);
    viewport()->update();
    if (rowChanged)
        emit currentRowChanged(currentRow_);
}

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
    offsetsValid_ = false;
    updateScrollBars();
    viewport()->update();
}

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
    horizontalScrollBar()->setSingleStep(qMax(1, defaultColumnWidth_ / 4));
}

int KGrid::rowAt(int y) const {
    ensureOffsets();
    if (y < 0)
        return -1;
    const int fixedH = fixedHeight();
    const int contentY = y < fixedH ? y : y + verticalScrollBar()->value();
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

QColor KGrid::cellBackground(int row, bool selected) const {
    const QPalette& pal = palette();
    if (row < fixedRows_)
        return pal.color(QPalette::Button);
    if (selected)
        return pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    return pal.color(QPalette::Base);
}

QSize KGrid::sizeHint() const {
    return {400, 200};
}

void KGrid::paintCell(QPainter& p, int row, int col, const QRect& rect) {
    const bool selected =
        isDataRow(row) && row == currentRow_ && (rowSelect_ || col == currentCol_);
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.fillRect(rect, cellBackground(row, selected));
    const QPalette& pal = palette();
    p.setPen(row < fixedRows_ ? pal.color(QPalette::ButtonText)
             : selected       ? pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive,
                                    QPalette::HighlightedText)
                        : pal.color(QPalette::Text));
    if (drawCell) {
        drawCell(p, rect, row, col, selected);
    } else {
        p.drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, cell(row, col));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        p.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    }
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
    const int firstRow = qMax(fixedRows_, rowAt(fixedH) >= 0 ? rowAt(fixedH) : fixedRows_);
    for (int row = firstRow; row < rowCount(); ++row) {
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
    updateScrollBars();
}

void KGrid::scrollContentsBy(int, int) {
    viewport()->update();
}

void KGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const int col = columnAt(pos.x());
    if (row < 0 || col < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    if (isDataRow(row) && event->button() == Qt::LeftButton)
        setCurrentCell(row, col);
    emit cellPressed(row, col, event->button());
    event->accept();
}

void KGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos.y());
    const int col = columnAt(pos.x());
    if (row < 0 || col < 0) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The second press of a double click is a press too: two quick clicks on
    // a tick box must toggle it twice.
    mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        emit cellDoubleClicked(row, col);
    event->accept();
}

int KGrid::nextVisibleRow(int from, int step) const {
    for (int row = from + step; isDataRow(row); row += step)
        if (rowHeight(row) > 0)
            return row;
    return -1;
}

int KGrid::nextVisibleColumn(int from, int step) const {
    for (int col = from + step; col >= 0 && col < columnCount_; col += step)
        if (columnWidth(col) > 0)
            return col;
    return -1;
}

void KGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int page = qMax(1, viewport()->height() - fixedHeight());
    int row = currentRow_;
    int col = currentCol_;

    // Moving by a page: as many visible rows as fit into the data area.
    auto pageFrom = [&](int start, int step) {
        int target = start;
        int walked = 0;
        for (int next = nextVisibleRow(start, step); next >= 0; next = nextVisibleRow(next, step)) {
            walked += rowHeight(next);
            if (walked > page && target != start)
                break;
            target = next;
        }
        return target;
    };

    switch (event->key()) {
    case Qt::Key_Up:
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
        if (ctrl || rowSelect_)
            row = nextVisibleRow(fixedRows_ - 1, 1);
        else
            col = nextVisibleColumn(-1, 1);
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect_)
            row = nextVisibleRow(rowCount(), -1);
        else
            col = nextVisibleColumn(columnCount_, -1);
        break;
    case Qt::Key_Left:
        if (rowSelect_) {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            event->accept();
            return;
        }
        col = nextVisibleColumn(col, -1);
        break;
    case Qt::Key_Right:
        if (rowSelect_) {
            horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            event->accept();
            return;
        }
        col = nextVisibleColumn(col, 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (row < 0)
        row = currentRow_;
    if (col < 0)
        col = currentCol_;
    setCurrentCell(row, col);
    event->accept();
}

void KGrid::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void KGrid::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace tav::ui
