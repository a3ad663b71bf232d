#pragma once

#include <QBrush>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <functional>

class QSlider;
class QWidget;
class TMyLabel;
class TMyPanel;

// The Add Watermark page's colours and the small pieces its panels are made of.
namespace wtmlook {

inline const QColor kRowText(102, 102, 102);
constexpr int kPageFontPx = 11;

// The chequer board shown behind transparent parts of pictures.
QBrush Wallpaper();
// A plain panel of one colour.
TMyPanel* Holder(QWidget* parent, const QColor& colour = Qt::white);
// A horizontal slider with its ticks below.
QSlider* Slider(QWidget* parent, int min, int max, int position, int ticks);
// A small caption that shows the slider's value as `text` words it, and follows it.
TMyLabel* SliderValue(QWidget* parent, QSlider* slider, const std::function<QString(int)>& text);
// "40%": an opacity of 0 to `full` in whole percent.
QString OpacityPercent(int opacity, int full);
// A picture glyph for the ends of the size slider.
QPixmap SizeGlyph(int side);
// The "+" glyph of "add one more".
QPixmap PlusGlyph();
// The delete icon drawn at the right of each layer row.
QPixmap DeleteGlyph();

}  // namespace wtmlook
