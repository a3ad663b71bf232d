#pragma once

#include <QColor>
#include <array>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"

// Nine small square buttons in a 3 x 3 grid; each shows a dot at the side or corner it
// stands for, and a click picks that alignment (1 top left .. 9 bottom right; 0 none).
class TAlignSelector : public TMyPanel {
    Q_OBJECT
public:
    explicit TAlignSelector(QWidget* parent = nullptr);

    int CellSize = 16;
    int CellSpace = 4;
    QColor CellBackGround = QColor(192, 192, 192);
    QColor CellBorderColor = Qt::black;
    QColor CellPointColor = Qt::black;
    QColor CellActiveBackColor;
    QColor CellActiveBorderColor = QColor(0, 0, 255);
    QColor CellActivePointColor = Qt::red;

    int SelectedAlign() const { return FSelectedAlign; }
    void SetSelectedAlign(int align);  // repaints the cells; fires nothing
    void AButtonState(int index, bool active);

    static int CalcHAlignIdx(int align) { return (align - 1) % 3; }
    static int CalcVAlignIdx(int align) { return (align - 1) / 3; }
    int HAlignIdx() const { return CalcHAlignIdx(FSelectedAlign); }
    int VAlignIdx() const { return CalcVAlignIdx(FSelectedAlign); }
    Qt::Alignment HAlign() const;
    TTextLayout VAlign() const;

    TMyLabel* Cell(int index) const { return FCells.at(static_cast<size_t>(index)); }

Q_SIGNALS:
    void OnSelect(TAlignSelector* sender);

private:
    void ABTClickHandler(int tag);

    std::array<TMyLabel*, 9> FCells{};
    int FSelectedAlign = 0;
};
