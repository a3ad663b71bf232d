/*
 * Builds the small pieces of the Add Watermark page: a chequer brush, single-colour panels,
 * sliders with a value caption that follows them, percent text and small glyph pixmaps. Each call
 * makes a new object, and widgets get the parent they are given. The glyphs are drawn on
 * SharpPixmap canvases with antialiasing.
 */
#include "watermark/wtmlook.h"

#include <QPainter>
#include <QSlider>

#include "controls/MyPanel.h"
#include "controls/uistyle.h"

namespace wtmlook {

QBrush Wallpaper() {
    // One 16 x 16 tile holds two grey 8-pixel squares on the diagonal, so the tiled brush forms a
    // chequer; the tile is built again on every call.
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    QPainter p(&tile);
    p.fillRect(0, 0, 8, 8, QColor(204, 204, 204));
    p.fillRect(8, 8, 8, 8, QColor(204, 204, 204));
    return QBrush(tile);
}

TMyPanel* Holder(QWidget* parent, const QColor& colour) {
    auto* panel = new TMyPanel(parent);
    panel->SetColor(colour);
    return panel;
}

QSlider* Slider(QWidget* parent, int min, int max, int position, int ticks) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(min, max);
    slider->setValue(position);
    slider->setTickInterval(ticks);
    slider->setTickPosition(QSlider::TicksBelow);
    // A page step equals the tick interval, so Page Up and clicks beside the handle move one tick.
    slider->setPageStep(ticks);
    return slider;
}

TMyLabel* SliderValue(QWidget* parent, QSlider* slider, const std::function<QString(int)>& text) {
    // Wide enough for "100%", so the slider beside it never moves as the value changes.
    TMyLabel* label = MakeLabel(parent, {text(slider->value())},
                                {.pixels = kPageFontPx, .bold = true, .ink = kBlue, .width = 40});
    label->SetAlignment(Qt::AlignRight);
    // The label is the connection's context, so the connection ends when the label is deleted.
    QObject::connect(slider, &QSlider::valueChanged, label,
                     [label, text](int value) { label->SetCaption(text(value)); });
    return label;
}

QString OpacityPercent(int opacity, int full) {
    // The value is rounded to whole percent: 102 of 255 gives "40%"; a full of 0 or less gives
    // "0%".
    return QString::number(full > 0 ? qRound(100.0 * opacity / full) : 0) + QLatin1Char('%');
}

QPixmap SizeGlyph(int side) {
    QPixmap glyph = SharpPixmap(side, side);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.5, 0.5, side - 1, side - 1));
    p.setPen(Qt::NoPen);
    p.setBrush(kGrey);
    QPolygonF hill;
    // A triangle from both bottom corners up to a peak at 40 % across and 45 % down.
    hill << QPointF(1, side - 1) << QPointF(side * 0.4, side * 0.45) << QPointF(side - 1, side - 1);
    p.drawPolygon(hill);
    return glyph;
}

namespace {
// A filled disc with two white strokes across it.
QPixmap DiscGlyph(int side, const QColor& colour, QLineF first, QLineF second) {
    QPixmap glyph = SharpPixmap(side, side);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, side, side));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(first);
    p.drawLine(second);
    return glyph;
}
}  // namespace

QPixmap PlusGlyph() {
    // A 12-pixel disc whose strokes cross at its centre (6, 6).
    return DiscGlyph(12, kBlue, QLineF(6, 3, 6, 9), QLineF(3, 6, 9, 6));
}

QPixmap DeleteGlyph() {
    // Two diagonal strokes through the centre of a grey 14-pixel disc form an X.
    return DiscGlyph(14, QColor(150, 150, 150), QLineF(4.5, 4.5, 9.5, 9.5),
                     QLineF(9.5, 4.5, 4.5, 9.5));
}

}  // namespace wtmlook
