#include "kgrid.h"
#include "widgets_basic_app.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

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

TEST_F(KGridTest, CellSelectionMovesAcrossVisibleColumns) {
    grid.setRowSelect(false);
    grid.setCurrentCell(1, 1);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 3); // over the hidden column
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(grid.currentColumn(), 3);
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(grid.currentColumn(), 0);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid.currentRow(), 5);
}

TEST_F(KGridTest, MousePressReportsTheCellAndMovesToDataRows) {
    QSignalSpy pressed(&grid, &KGrid::cellPressed);
    QSignalSpy doubled(&grid, &KGrid::cellDoubleClicked);

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(4, 0));
    EXPECT_EQ(grid.currentRow(), 4);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(0, 1)); // header
    EXPECT_EQ(grid.currentRow(), 4);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, centre(2, 1));
    EXPECT_EQ(grid.currentRow(), 4); // only the left button moves
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(390, 290)); // no cell
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, centre(3, 3));

    ASSERT_EQ(pressed.count(), 4);
    using Hit = std::tuple<int, int, Qt::MouseButton>;
    auto hit = [&](int i) {
        return Hit{pressed.at(i).at(0).toInt(), pressed.at(i).at(1).toInt(),
                   pressed.at(i).at(2).value<Qt::MouseButton>()};
    };
    EXPECT_EQ(hit(0), Hit(4, 0, Qt::LeftButton));
    EXPECT_EQ(hit(1), Hit(0, 1, Qt::LeftButton));
    EXPECT_EQ(hit(2), Hit(2, 1, Qt::RightButton));
    EXPECT_EQ(hit(3), Hit(3, 3, Qt::LeftButton)); // the double click's press
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 3);
    EXPECT_EQ(doubled.at(0).at(1).toInt(), 3);
    EXPECT_EQ(grid.currentRow(), 3);
}

TEST_F(KGridTest, WindowPaintsEveryVisibleCellInItsRectangle) {
    grid.setRowHeight(2, 0);
    grid.setCurrentRow(3);
    std::map<std::pair<int, int>, std::pair<QRect, bool>> painted;
    grid.drawCell = [&](QPainter& p, const QRect& r, int row, int col, bool selected) {
        painted[{row, col}] = {r, selected};
        if (row > 0 && col == 0 && grid.cell(row, col) == QStringLiteral("1"))
            p.fillRect(r.adjusted(4, 4, -4, -4), Qt::black);
    };
    grid.setCell(4, 0, QStringLiteral("1"));

    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    grid.viewport()->render(&image);

    // 5 visible rows (header + 4) times 3 visible columns.
    EXPECT_EQ(painted.size(), 15u);
    EXPECT_EQ(painted.count({2, 0}), 0u);
    EXPECT_EQ(painted.count({1, 2}), 0u);
    for (const auto& [cell, what] : painted) {
        EXPECT_EQ(what.first, grid.cellRect(cell.first, cell.second));
        EXPECT_EQ(what.second, cell.first == 3) << cell.first << "," << cell.second;
    }
    EXPECT_EQ(image.pixelColor(grid.cellRect(4, 0).center()), QColor(Qt::black));
    EXPECT_NE(image.pixelColor(grid.cellRect(5, 0).center()), QColor(Qt::black));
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
