/*
 * Builds a 3 x 3 grid of clickable labels, tagged 1 to 9 row by row, and keeps one selected
 * alignment. A click goes through ABTClickHandler to SetSelectedAlign, which recolours every cell,
 * and then OnSelect is emitted. HAlign and VAlign split the stored number into a column and a row.
 * Setting the alignment from code recolours the cells but emits nothing.
 */
#include "controls/AlignSelector.h"

TAlignSelector::TAlignSelector(QWidget* parent) : TMyPanel(parent) {
    setFixedSize(64, 64);
    // Read once here, so the active cell's fill is whatever the panel's Color() is at
    // construction.
    CellActiveBackColor = Color();
    QFont dotFont;
    dotFont.setPixelSize(7);
    const Qt::Alignment columns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const TTextLayout rows[] = {tlTop, tlCenter, tlBottom};
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            auto* cell = new TMyLabel(this);
            // Row-major tags: row j = 1, column k = 2 gives 3 * 1 + 2 + 1 = 6, the middle right
            // cell; no cell has tag 0.
            cell->Tag = 3 * j + k + 1;
            // With CellSpace 4 and CellSize 16, column k = 1 starts at x = 4 * 2 + 16 = 24, which
            // leaves a 4-pixel gap on every side.
            cell->setGeometry(CellSpace * (k + 1) + CellSize * k,
                              CellSpace * (j + 1) + CellSize * j, CellSize, CellSize);
            cell->setFont(dotFont);
            cell->SetCaption(QStringLiteral("\u25A0"));  // a small filled square
            cell->SetTextMargin(0);
            cell->SetAlignment(columns[k]);
            cell->SetLayout(rows[j]);
            // The dot glyph sits on its baseline, so top, centre and bottom layouts alone put it
            // at the side or corner the cell stands for; the bottom row comes up one pixel so the
            // dot clears the border.
            cell->SetVMargin(j == 2 ? -1 : 0);
            cell->SetBorderWidth(1);
            cell->SetBorderStyle(Qt::SolidLine);
            cell->setCursor(Qt::PointingHandCursor);
            // The tag is captured by value, so each lambda passes its own cell's number.
            connect(cell, &TMyLabel::Click, this,
                    [this, tag = cell->Tag] { ABTClickHandler(tag); });
            FCells[3 * static_cast<size_t>(j) + static_cast<size_t>(k)] = cell;
        }
    }
    // 0 matches no cell's tag, so the grid starts with no cell active.
    SetSelectedAlign(0);
}

void TAlignSelector::SetSelectedAlign(int align) {
    FSelectedAlign = align;
    for (int i = 0; i < 9; ++i) {
        AButtonState(i, Cell(i)->Tag == align);
    }
}

void TAlignSelector::AButtonState(int index, bool active) {
    TMyLabel* cell = Cell(index);
    cell->SetColor(active ? CellActiveBackColor : CellBackGround);
    cell->SetBorderColor(active ? CellActiveBorderColor : CellBorderColor);
    cell->SetFontColor(active ? CellActivePointColor : CellPointColor);
}

void TAlignSelector::ABTClickHandler(int tag) {
    SetSelectedAlign(tag);
    Q_EMIT OnSelect(this);
}

Qt::Alignment TAlignSelector::HAlign() const {
    // For example, align 6 gives (6 - 1) % 3 = 2, which is the right column.
    switch (HAlignIdx()) {
        case 0:
            return Qt::AlignLeft;
        case 2:
            return Qt::AlignRight;
        default:
            return Qt::AlignHCenter;
    }
}

TTextLayout TAlignSelector::VAlign() const {
    // Align 6 gives (6 - 1) / 3 = 1, which is the middle row.
    switch (VAlignIdx()) {
        case 0:
            return tlTop;
        case 2:
            return tlBottom;
        default:
            return tlCenter;
    }
}
