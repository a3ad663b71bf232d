#include "watermark/engine/textbox.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QFont StyleFont(const TTxtPreset& style, int pixelHeight) {
    QFont font;  // the system's default face for an empty name
    if (!style.FontName.isEmpty()) {
        font.setFamily(style.FontName);
    }
    font.setPixelSize(std::max(1, pixelHeight));
    font.setWeight(style.FontBold ? QFont::Bold : QFont::Normal);
    font.setItalic(style.FontItalic);
    font.setUnderline(style.FontUnderline);
    font.setStrikeOut(false);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

// One plane of the text box: the box in `box`, the letters in `letters`.
void PaintPlane(QImage& plane, const TTxtPreset& style, const QFont& font, const QString& text,
                const QColor& box, const QColor& letters, bool square) {
    const QRect rect(0, 0, plane.width(), plane.height());
    QPainter painter(&plane);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (square) {
        painter.fillRect(rect, box);
    } else {
        const qreal r = style.BackRoundness / 2.0;
        painter.setPen(QPen(box, 1));
        painter.setBrush(box);
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
    painter.setFont(font);
    painter.setPen(letters);
    // One line, centred; '&' is an ordinary character and line breaks count as spaces.
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// A grey plane as 0..255 values, one a pixel.
using TMask = std::vector<uint8_t>;

TMask MaskOf(const QImage& grey) {
    TMask mask(static_cast<size_t>(grey.width()) * static_cast<size_t>(grey.height()));
    for (int y = 0; y < grey.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(grey.constScanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            mask[static_cast<size_t>(y) * static_cast<size_t>(grey.width()) +
                 static_cast<size_t>(x)] = static_cast<uint8_t>(qRed(line[x]));
        }
    }
    return mask;
}

// The letters' coverage, drawn as the plain box draws them, and their outline's.
struct TLetterMasks {
    TMask Letters;
    TMask Outline;  // the letters widened by the outline (the letters themselves included)
};

TLetterMasks LetterMasks(const TTxtPreset& s, const QFont& font, const QString& line, int w,
                         int h) {
    QImage letters(w, h, QImage::Format_RGB32);
    letters.fill(Qt::black);
    QImage outline = letters;
    {
        QPainter painter(&letters);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(letters.rect(), Qt::AlignCenter | Qt::TextSingleLine, line);
    }
    const int width = std::clamp(s.OutlineWidth, 0, 20);
    if (width > 0) {
        // Where the centred line starts: its baseline sits half the spare height down.
        const QFontMetricsF metrics(font);
        const QPointF origin((w - metrics.horizontalAdvance(line)) / 2.0,
                             (h - metrics.height()) / 2.0 + metrics.ascent());
        QPainterPath path;
        path.addText(origin, font, line);
        QPainter painter(&outline);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, Qt::white);
        painter.strokePath(
            path, QPen(Qt::white, 2.0 * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    TLetterMasks masks{MaskOf(letters), MaskOf(outline)};
    for (size_t i = 0; i < masks.Outline.size(); ++i) {
        masks.Outline[i] = std::max(masks.Outline[i], masks.Letters[i]);
    }
    return masks;
}

// One pass of a box blur of `radius` along rows (step 1) or columns (step = width).
void BoxPass(TMask& mask, int count, int lines, size_t step, size_t lineStep, int radius) {
    std::vector<int> values(static_cast<size_t>(count));
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        const size_t base = static_cast<size_t>(l) * lineStep;
        for (int i = 0; i < count; ++i) {
            values[static_cast<size_t>(i)] = mask[base + static_cast<size_t>(i) * step];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            sum += i >= 0 && i < count ? values[static_cast<size_t>(i)] : 0;
        }
        for (int i = 0; i < count; ++i) {
            mask[base + static_cast<size_t>(i) * step] = static_cast<uint8_t>(sum / span);
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < count ? values[static_cast<size_t>(in)] : 0) -
                   (out >= 0 ? values[static_cast<size_t>(out)] : 0);
        }
    }
}

// The shadow's coverage: the outlined letters moved by the offsets, then softened by three
// box blurs (close to a Gaussian) whose radii add up to the blur.
TMask ShadowMask(const TTxtPreset& s, const TMask& outline, int w, int h) {
    const int dx = std::clamp(s.ShadowOffsX, -100, 100);
    const int dy = std::clamp(s.ShadowOffsY, -100, 100);
    TMask shadow(outline.size(), 0);
    for (int y = 0; y < h; ++y) {
        const int sy = y - dy;
        for (int x = 0; x < w; ++x) {
            const int sx = x - dx;
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
                shadow[static_cast<size_t>(y * w + x)] = outline[static_cast<size_t>(sy * w + sx)];
            }
        }
    }
    const int blur = std::clamp(s.ShadowBlur, 0, 50);
    for (int pass = 0; pass < 3 && blur > 0; ++pass) {
        const int radius = (blur + pass) / 3;
        if (radius > 0) {
            BoxPass(shadow, w, h, 1, static_cast<size_t>(w), radius);
            BoxPass(shadow, h, w, static_cast<size_t>(w), 1, radius);
        }
    }
    return shadow;
}

// A colour and an alpha, 0..255 each, not premultiplied.
struct TInk {
    double R, G, B, A;
};

TInk InkOf(uint32_t bgr, int alpha) {
    const QColor c = ColorFromBGR(bgr);
    return {double(c.red()), double(c.green()), double(c.blue()), double(alpha)};
}

// `top` laid over `under` as a layer of its own (the shadow on the box).
TInk Over(const TInk& under, const TInk& top, double coverage) {
    const double a = top.A * coverage / 255.0;
    const double b = under.A / 255.0 * (1.0 - a);
    const double out = a + b;
    if (out <= 0) {
        return {0, 0, 0, 0};
    }
    return {(top.R * a + under.R * b) / out, (top.G * a + under.G * b) / out,
            (top.B * a + under.B * b) / out, out * 255.0};
}

// `top` taking the place of `under` as far as it covers it, as the letters take the box's.
TInk Replace(const TInk& under, const TInk& top, double coverage) {
    auto mix = [coverage](double u, double t) { return u + (t - u) * coverage; };
    return {mix(under.R, top.R), mix(under.G, top.G), mix(under.B, top.B), mix(under.A, top.A)};
}

QImage Compose(const TTxtPreset& s, const TBoxInk& ink, const QImage& boxColour,
               const QImage& boxAlpha, const TLetterMasks& masks, const TMask& shadow) {
    const int w = boxColour.width();
    const int h = boxColour.height();
    const int fontA = std::clamp(s.FontOpacity, 0, 255);
    const TInk letters = InkOf(ink.Font, fontA);
    const TInk outline = InkOf(ink.Outline, fontA);
    const TInk shade = InkOf(s.ShadowColor, std::clamp(s.ShadowOpacity, 0, 255));
    const bool outlined = s.OutlineWidth > 0;
    QImage result(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto* c = reinterpret_cast<const QRgb*>(boxColour.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(boxAlpha.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x);
            TInk p{double(qRed(c[x])), double(qGreen(c[x])), double(qBlue(c[x])),
                   double(qRed(a[x]))};
            if (s.ShadowOn) {
                p = Over(p, shade, shadow[i] / 255.0);
            }
            if (outlined) {
                p = Replace(p, outline, masks.Outline[i] / 255.0);
            }
            p = Replace(p, letters, masks.Letters[i] / 255.0);
            out[x] = qRgba(int(std::lround(p.R)), int(std::lround(p.G)), int(std::lround(p.B)),
                           int(std::lround(p.A)));
        }
    }
    return result;
}

// The box's two planes: its colours, and its opacities as greys (the alpha channel to be),
// with `line` drawn into both (none for an empty line).
struct TPlanes {
    QImage Colour;
    QImage Alpha;
};

TPlanes BoxPlanes(const TTxtPreset& s, const TBoxInk& ink, const QFont& font, const QString& line,
                  int w, int h) {
    const bool square = s.BackRoundness == 0 || s.BackWidthStretch;
    const QColor backColour = ColorFromBGR(ink.Back);
    TPlanes planes{QImage(w, h, QImage::Format_RGB32), QImage(w, h, QImage::Format_RGB32)};
    planes.Colour.fill(backColour);  // outside a rounded box the alpha plane is 0 anyway
    PaintPlane(planes.Colour, s, font, line, backColour, ColorFromBGR(ink.Font), square);
    planes.Alpha.fill(Qt::black);
    const int backA = std::clamp(s.BackOpacity, 0, 255);
    const int fontA = std::clamp(s.FontOpacity, 0, 255);
    PaintPlane(planes.Alpha, s, font, line, QColor(backA, backA, backA),
               QColor(fontA, fontA, fontA), square);
    return planes;
}

// The plain box: the two planes with the letters, the second becoming the alpha channel.
QImage PlainBox(const TTxtPreset& s, const TBoxInk& ink, const QFont& font, const QString& line,
                int w, int h) {
    const TPlanes planes = BoxPlanes(s, ink, font, line, w, h);
    QImage result(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto* c = reinterpret_cast<const QRgb*>(planes.Colour.constScanLine(y));
        const auto* a = reinterpret_cast<const QRgb*>(planes.Alpha.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            out[x] = qRgba(qRed(c[x]), qGreen(c[x]), qBlue(c[x]), qRed(a[x]));
        }
    }
    return result;
}

// The box with a shadow and an outline: the box planes without letters, then shadow,
// outline and letters laid on them from their masks.
QImage DecoratedBox(const TTxtPreset& s, const TBoxInk& ink, const QFont& font, const QString& line,
                    int w, int h) {
    const TPlanes planes = BoxPlanes(s, ink, font, QString(), w, h);
    const TLetterMasks masks = LetterMasks(s, font, line, w, h);
    const TMask shadow = s.ShadowOn ? ShadowMask(s, masks.Outline, w, h) : TMask();
    return Compose(s, ink, planes.Colour, planes.Alpha, masks, shadow);
}

}  // namespace

TBoxInk StyleInk(const TTxtPreset& style) {
    return {style.FontColor, style.BackColor, style.OutlineColor};
}

namespace {

// The font's height in pixels at `dpi`.
int FontPixels(const TTxtPreset& s, double dpi) {
    return static_cast<int>(std::lround(s.FontSize * dpi / 72.0));
}

// The text as the box draws it: one line.
QString OneLine(const QString& text) {
    return QString(text)
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QSize BoxSize(const TTxtPreset& s, const QFont& font, int fontPixels, const QString& line) {
    return {QFontMetrics(font).horizontalAdvance(line) + s.BackWidth, s.BackHeight + fontPixels};
}

}  // namespace

QSize TextBoxImageSize(const TTxtPreset& s, const QString& text, double dpi) {
    const int p = FontPixels(s, dpi);
    return BoxSize(s, StyleFont(s, p), p, OneLine(text));
}

QImage DrawTextBoxImage(const TTxtPreset& s, const QString& text, double dpi, const TBoxInk& ink) {
    const int p = FontPixels(s, dpi);
    const QFont font = StyleFont(s, p);
    const QString line = OneLine(text);
    const QSize size = BoxSize(s, font, p, line);
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0 || qint64{w} * h > kMaxTextBoxPixels) {
        return QImage();  // nothing to draw, or more than any photo could show
    }
    const QImage box =
        s.Decorated() ? DecoratedBox(s, ink, font, line, w, h) : PlainBox(s, ink, font, line, w, h);
    return box.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<int> GlyphEdges(const TTxtPreset& s, const QString& text, double dpi) {
    const int p = FontPixels(s, dpi);
    const QFont font = StyleFont(s, p);
    const QString line = OneLine(text);
    if (line.isEmpty()) {
        return {};
    }
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    layout.endLayout();
    if (!laid.isValid()) {
        return {};
    }
    // The letters are centred in the box, as the box draws them.
    const QSize box = BoxSize(s, font, p, line);
    const double left = (box.width() - laid.naturalTextWidth()) / 2.0;
    std::vector<int> edges;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    for (qsizetype at = 0; at >= 0; at = graphemes.toNextBoundary()) {
        const int x = static_cast<int>(std::lround(left + laid.cursorToX(static_cast<int>(at))));
        if (edges.empty() || x > edges.back()) {
            edges.push_back(x);
        }
    }
    return edges;
}
