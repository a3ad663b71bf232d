/*
 * Checks the three-by-three alignment grid of TAlignSelector: how the cells are laid out and
 * tagged, how a click selects a cell, fires OnSelect and recolours it, and how clearing the
 * selection in code resets it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include "support/uiclick.h"

#include "controls/AlignSelector.h"

namespace {}  // namespace

TEST(AlignSelectorTest, GridClicksAndSilentSelection) {
    TAlignSelector selector;
    EXPECT_EQ(selector.size(), QSize(64, 64));
    EXPECT_EQ(selector.SelectedAlign(), 0);
    for (int i = 0; i < 9; ++i) {
        const int j = i / 3;
        const int k = i % 3;
        EXPECT_EQ(selector.Cell(i)->Tag, i + 1);
        // Cells sit on a 4-pixel gutter. Index 5 gives row 1, column 2, so x = 4*3 + 16*2 = 44 and
        // y = 4*2 + 16 = 24. Three 16-pixel cells and four gutters fill the 64-pixel side.
        EXPECT_EQ(selector.Cell(i)->geometry(),
                  QRect(4 * (k + 1) + 16 * k, 4 * (j + 1) + 16 * j, 16, 16));
        EXPECT_EQ(selector.Cell(i)->Color(), selector.CellBackGround) << "nothing active at start";
    }
    int fired = 0;
    QObject::connect(&selector, &TAlignSelector::OnSelect, [&](TAlignSelector* s) {
        EXPECT_EQ(s, &selector);
        ++fired;
    });
    ClickWidget(selector.Cell(4));
    EXPECT_EQ(selector.SelectedAlign(), 5);
    EXPECT_EQ(selector.HAlignIdx(), 1);
    EXPECT_EQ(selector.VAlignIdx(), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(selector.Cell(4)->Color(), selector.CellActiveBackColor);
    EXPECT_EQ(selector.Cell(4)->FontColor(), selector.CellActivePointColor);
    ClickWidget(selector.Cell(4));
    EXPECT_EQ(fired, 2) << "the selected cell fires again";

    ClickWidget(selector.Cell(8));
    EXPECT_EQ(selector.HAlign(), Qt::AlignRight);
    EXPECT_EQ(selector.VAlign(), tlBottom);

    // Setting 0 still emits OnSelect, resets both indices and repaints every cell in the
    // background colour.
    selector.SetSelectedAlign(0);
    EXPECT_EQ(fired, 3);
    EXPECT_EQ(selector.HAlignIdx(), -1);
    EXPECT_EQ(selector.VAlignIdx(), 0);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(selector.Cell(i)->Color(), selector.CellBackGround);
    }
}
