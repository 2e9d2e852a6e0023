#include "kgrid.h"
#include "widgets_basic_app.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

using tav::ui::KGrid;

namespace {

class KGridTest : public ::testing::Test {
protected:
    void SetUp() override {
        tav::test::widgetsApp();
        // The picker layout in small: tick column, name, a hidden key column,
        // one more; a header row and five data rows of 24 pixels.
        grid.setColumnCount(4);
        grid.setFixedRows(1);
        grid.setRowCount(6);
        grid.setDefaultRowHeight(24);
        grid.setColumnWidth(0, 33);
        grid.setColumnWidth(1, 100);
        grid.setColumnWidth(2, 0);
        grid.setColumnWidth(3, 50);
        grid.setCell(0, 1, QStringLiteral("Nazwa"));
        for (int r = 1; r < 6; ++r) {
            grid.setCell(r, 0, QStringLiteral("0"));
            grid.setCell(r, 1, QStringLiteral("Firma %1").arg(r));
            grid.setCell(r, 2, QString::number(100 + r));
        }
        grid.resize(400, 300);
        grid.show();
    }

    QPoint centre(int row, int col) const { return grid.cellRect(row, col).center(); }

    KGrid grid;
};

} // namespace

TEST_F(KGridTest, CellsUnderThePointSkipHiddenRowsAndColumns) {
    grid.setRowHeight(2, 0);
    struct Case {
        QPoint at;
        int row, col;
    };
    const Case cases[] = {
        {{10, 5}, 0, 0},    {{40, 30}, 1, 1},   // header, first data row
        {{140, 50}, 3, 3},                      // row 2 and column 2 hidden: the next ones are hit
        {{180, 100}, 5, 3}, {{190, 30}, 1, -1}, // right of the last column
        {{10, 130}, -1, 0},                     // below the last row
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.rowAt(c.at.y()), c.row) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(grid.columnAt(c.at.x()), c.col) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(grid.cellRect(3, 3), QRect(133, 48, 50, 24));
    EXPECT_TRUE(grid.cellRect(2, 1).isEmpty());
    EXPECT_TRUE(grid.cellRect(3, 2).isEmpty());
}

TEST_F(KGridTest, CurrentRowIsAlwaysADataRow) {
    EXPECT_EQ(grid.currentRow(), 1);
    QSignalSpy spy(&grid, &KGrid::currentRowChanged);
    grid.setCurrentRow(0); // the header cannot be current
    grid.setCurrentRow(9);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(spy.count(), 0);

    grid.setCurrentRow(5);
    grid.setRowCount(3); // the current row went away
    EXPECT_EQ(grid.currentRow(), 2);
    grid.setRowCount(1); // only the header left
    EXPECT_EQ(grid.currentRow(), -1);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), -1);
}

TEST_F(KGridTest, KeyboardMovesOverVisibleRowsOnly) {
    grid.setRowHeight(2, 0);
    grid.setRowHeight(3, 0);
    QSignalSpy spy(&grid, &KGrid::currentRowChanged);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int row;
    };
    const Step steps[] = {
        {Qt::Key_Down, {}, 4},     {Qt::Key_Down, {}, 5},
        {Qt::Key_Down, {}, 5}, // stays on the last
        {Qt::Key_Up, {}, 4},       {Qt::Key_Up, {}, 1},
        {Qt::Key_Up, {}, 1}, // never onto the header
        {Qt::Key_End, {}, 5},      {Qt::Key_Home, {}, 1},
        {Qt::Key_PageDown, {}, 5}, {Qt::Key_PageUp, {}, 1},
    };
    for (const Step& s : steps) {
        QTest::keyClick(&grid, s.key, s.mods);
        EXPECT_EQ(grid.currentRow(), s.row) << QKeySequence(s.key).toString().toStdString();
    }
    EXPECT_EQ(spy.count(), 8);
}

TEST_F(KGridTest, SidewaysKeysScrollAndKeepTheRow) {
    grid.setColumnWidth(1, 800);
    grid.setCurrentRow(3);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_GT(grid.horizontalScrollBar()->value(), 0);
    QTest::keyClick(&grid, Qt::Key_Left);
    EXPECT_EQ(grid.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(grid.currentRow(), 3);
}

TEST_F(KGridTest, LeftPressMovesToDataRowsAndTicksOnlyInTheTickColumn) {
    struct Case {
        KGrid::Ticks ticks;
        std::vector<int> afterTwoRows; // rows 2 and 4 ticked in turn
    };
    for (const Case& c : {Case{KGrid::Ticks::Many, {2, 4}}, Case{KGrid::Ticks::One, {4}}}) {
        grid.setTickColumn(0, c.ticks);
        grid.clearTicks();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(2, 0));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(4, 0));
        EXPECT_EQ(grid.currentRow(), 4);
        EXPECT_EQ(grid.tickedRows(), c.afterTwoRows);
        EXPECT_EQ(grid.cell(4, 0), KGrid::kTicked);
        EXPECT_EQ(grid.cell(1, 0), KGrid::kUnticked);
    }

    // Neither the header, another column nor the right button tick; the
    // right button does not move either.
    grid.clearTicks();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(3, 1));
    EXPECT_EQ(grid.currentRow(), 3);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(5, 0));
    EXPECT_EQ(grid.currentRow(), 3);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(390, 290)); // no cell
    EXPECT_TRUE(grid.tickedRows().empty());

    // Two quick clicks are two toggles: a press, then the double click.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(5, 0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre(5, 0));
    EXPECT_TRUE(grid.tickedRows().empty());
    EXPECT_EQ(grid.currentRow(), 5);
}

TEST_F(KGridTest, SpaceTicksTheCurrentRowUnlessItIsHidden) {
    grid.setTickColumn(0, KGrid::Ticks::One);
    grid.setCurrentRow(2);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_TRUE(grid.isTicked(2));
    QTest::keyClick(&grid, Qt::Key_Down);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.tickedRows(), std::vector<int>{3});
    grid.setRowHeight(3, 0); // a search hid it: the tick stays, Space does nothing
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(grid.tickedRows(), std::vector<int>{3});
}

// The box is the same clean square at the row heights the pickers use, and
// the tick inside is a check mark, not a flat stroke.
TEST_F(KGridTest, TickBoxIsACentredSquareWithACheckMarkAtEveryRowHeight) {
    grid.setTickColumn(0);
    grid.setCell(1, 0, KGrid::kTicked);
    grid.setCurrentRow(5);
    QSize first;
    for (int height : {20, 24, 30}) {
        grid.setDefaultRowHeight(height);
        const QImage image = grid.viewport()->grab().toImage();
        auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
        for (int row : {1, 2}) {
            const QRect box = grid.tickBoxRect(row);
            const QRect cell = grid.cellRect(row, 0);
            ASSERT_FALSE(box.isEmpty()) << height;
            EXPECT_EQ(box.width(), box.height()) << height;
            EXPECT_GE(box.width(), 10) << height;
            EXPECT_TRUE(cell.contains(box)) << height;
            // Centred in the cell less its right strip and bottom line.
            EXPECT_LE(std::abs((box.top() - cell.top()) - (cell.bottom() - 1 - box.bottom())), 1)
                << height;
            EXPECT_LE(std::abs((box.left() - cell.left()) - (cell.right() - 6 - box.right())), 1)
                << height;
            // Dark outline on all four sides, white just inside it.
            const QPoint mid = box.center();
            EXPECT_TRUE(dark(box.left(), mid.y()) && dark(box.right(), mid.y()) &&
                        dark(mid.x(), box.top()) && dark(mid.x(), box.bottom()))
                << height;
            EXPECT_EQ(image.pixelColor(box.topLeft() + QPoint(1, 1)), QColor(Qt::white)) << height;

            // The ink inside the outline: none when unticked; when ticked a
            // stroke from the left part down into the lower part and up into
            // the upper right.
            int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
            for (int y = box.top() + 1; y < box.bottom(); ++y)
                for (int x = box.left() + 1; x < box.right(); ++x)
                    if (dark(x, y)) {
                        left = std::min(left, x - box.left());
                        right = std::max(right, x - box.left());
                        top = std::min(top, y - box.top());
                        bottom = std::max(bottom, y - box.top());
                    }
            if (row == 2) {
                EXPECT_EQ(left, INT_MAX) << height;
                continue;
            }
            const int side = box.width();
            EXPECT_LE(left, side / 3) << height;
            EXPECT_GE(right, side * 2 / 3) << height;
            EXPECT_LE(top, side / 3) << height;
            EXPECT_GE(bottom, side * 2 / 3) << height;
        }
        if (first.isEmpty())
            first = grid.tickBoxRect(1).size();
        EXPECT_EQ(grid.tickBoxRect(1).size(), first) << "same box at row height " << height;
    }
}

TEST_F(KGridTest, HeaderCurrentRowLinesAndAlignmentArePaintedOneWay) {
    grid.setColumnAlignment(3, Qt::AlignRight);
    grid.setCell(2, 3, QStringLiteral("12,50"));
    grid.setCurrentRow(3);
    const QImage image = grid.viewport()->grab().toImage();
    auto at = [&](int row, int col, QPoint offset) {
        return image.pixelColor(grid.cellRect(row, col).topLeft() + offset);
    };
    const QPalette& pal = grid.palette();
    EXPECT_EQ(at(0, 3, {40, 3}), QColor(0x00, 0x00, 0x80)); // header
    EXPECT_EQ(at(3, 1, {90, 3}), pal.color(grid.hasFocus() ? QPalette::Active : QPalette::Inactive,
                                           QPalette::Highlight));
    EXPECT_EQ(at(1, 1, {90, 3}), pal.color(QPalette::Base));
    EXPECT_EQ(at(1, 1, {97, 3}), pal.color(QPalette::Window)); // the strip before the line
    EXPECT_EQ(at(1, 1, {99, 5}), QColor(0x80, 0x80, 0x80));    // line right
    EXPECT_EQ(at(1, 1, {5, 23}), QColor(0x80, 0x80, 0x80));    // line below
    // The right-aligned number's ink ends by the strip, a left text starts
    // by the cell's left edge.
    auto inkColumns = [&](int row, int col) {
        const QRect r = grid.cellRect(row, col).adjusted(0, 0, -7, -1);
        std::pair<int, int> span{INT_MAX, INT_MIN};
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    span = {std::min(span.first, x - r.left()),
                            std::max(span.second, x - r.left())};
        return span;
    };
    EXPECT_GE(inkColumns(2, 3).second, 50 - 6 - 4 - 4);
    EXPECT_GT(inkColumns(2, 3).first, 6);
    EXPECT_LE(inkColumns(2, 1).first, 6);
}

TEST_F(KGridTest, CurrentRowIsScrolledIntoViewBelowTheHeader) {
    grid.setRowCount(101);
    for (int r = 6; r < 101; ++r)
        grid.setCell(r, 1, QStringLiteral("Firma %1").arg(r));
    grid.setCurrentRow(100);
    const QRect last = grid.cellRect(100, 1);
    EXPECT_LE(last.bottom(), grid.viewport()->height() - 1);
    EXPECT_EQ(grid.rowAt(last.center().y()), 100);

    grid.setCurrentRow(1);
    EXPECT_GE(grid.cellRect(1, 1).top(), grid.rowHeight(0)); // not under the header
    EXPECT_EQ(grid.rowAt(5), 0);
}
