/*
 * A self-painted label that draws a box, an optional glyph and a caption, with hot tracking and a
 * Click signal. Most setters store their value, call AdjustBounds to resize when auto-size is on,
 * and repaint. paintEvent draws the box, then the glyph, then the text, placed by alignment,
 * layout and margins. The label can keep itself centred on its parent through an event filter on
 * the parent's resizes, and it can show one caption from a list chosen by index.
 */
#include "controls/MyLabel.h"

#include <QBitmap>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

TMyLabel::TMyLabel(QWidget* parent) : QWidget(parent) {
    // Hot tracking runs on the enter and leave events, not on hover repaints.
    setAttribute(Qt::WA_Hover, false);
}

TMyLabel::TMyLabel(const QString& caption, QWidget* parent) : TMyLabel(parent) {
    SetCaption(caption);
}

void TMyLabel::SetCaption(const QString& caption) {
    FCaption = caption;
    AdjustBounds();
    update();
}

void TMyLabel::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void TMyLabel::SetFontColor(const QColor& color) {
    FFontColor = color;
    update();
}

void TMyLabel::SetAlignment(Qt::Alignment alignment) {
    // Only the horizontal bits are kept; vertical placement comes from the layout setting in
    // paintEvent.
    FAlignment = alignment & Qt::AlignHorizontal_Mask;
    AdjustBounds();
    update();
}

void TMyLabel::SetWordWrap(bool on) {
    FWordWrap = on;
    // A wrapping label takes the width its layout gives it, whatever its text's length.
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(on ? QSizePolicy::Ignored : QSizePolicy::Preferred);
    setSizePolicy(policy);
    AdjustBounds();
    update();
}

void TMyLabel::SetGlyph(const QPixmap& glyph) {
    FGlyph = glyph;
    update();
}

void TMyLabel::SetGlyphInactive(const QPixmap& glyph) {
    FGlyphInactive = glyph;
    update();
}

void TMyLabel::SetAutoSize(bool on) {
    FAutoSize = on;
    AdjustBounds();
}

void TMyLabel::SetBorderWidth(int width) {
    FBorderWidth = width;
    AdjustBounds();
    update();
}

void TMyLabel::SetTextMargin(int margin) {
    FTextMargin = margin;
    AdjustBounds();
    update();
}

void TMyLabel::SetCaptions(const QStringList& captions) {
    FCaptions = captions;
    // An empty list leaves the caption on screen unchanged.
    if (!FCaptions.isEmpty()) {
        SetCaptionIndex(0);
    } else {
        FCaptionIndex = -1;
    }
}

void TMyLabel::SetCaptionIndex(int index) {
    if (index < 0 || index >= FCaptions.size()) {
        FCaptionIndex = -1;  // the caption shown stays as it is
        return;
    }
    FCaptionIndex = index;
    QString caption = FCaptions.at(index);
    // Literal backslash-n pairs in a listed caption become line breaks, so "One\\nTwo" shows on
    // two lines.
    SetCaption(caption.replace(QStringLiteral("\\n"), QStringLiteral("\n")));
}

void TMyLabel::SetCenterOnParent(bool on) {
    FCenterOnParent = on;
    if (parentWidget()) {
        // Removing the filter first means that turning centring off drops it and turning it on
        // leaves exactly one.
        parentWidget()->removeEventFilter(this);
        if (on) {
            parentWidget()->installEventFilter(this);
        }
    }
    // Places the label at once instead of waiting for the parent's next resize.
    PlaceOnParent();
}

void TMyLabel::SetHotTrackInUse(bool on) {
    FHotTrackInUse = on;
    if (!on) {
        // Clearing the hot state stops a highlight from staying painted after tracking is turned
        // off.
        FHot = false;
    }
    update();
}

int TMyLabel::TextFlags() const {
    int flags = static_cast<int>(FAlignment) | Qt::TextExpandTabs;
    if (FWordWrap) {
        flags |= Qt::TextWordWrap;
    }
    return flags;
}

void TMyLabel::AdjustBounds() {
    // Without auto-size, or with no caption, the label keeps whatever size it has.
    if (!FAutoSize || FCaption.isEmpty()) {
        return;
    }
    if (FWordWrap) {
        // A wrapped label keeps its width and takes the height of its lines.
        const int inner = std::max(1, width() - 2 * (FTextMargin + FBorderWidth));
        const QRect text =
            fontMetrics().boundingRect(QRect(0, 0, inner, 100000), TextFlags(), FCaption);
        setFixedHeight(text.height() + 2 * FTextMargin + 2 * FBorderWidth);
        return;
    }
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), TextFlags(), FCaption);
    // Text 50 wide with border 1 and margin 4: a left-aligned label is 50 + 2 + 4 = 56 wide, and a
    // centred one adds a margin on the other side, giving 60; this matches paintEvent, which takes
    // the margin from both sides only when the text is centred.
    int w = text.width() + 2 * FBorderWidth + FTextMargin;
    if (FAlignment & Qt::AlignHCenter) {
        w += FTextMargin;
    }
    const int h = text.height() + 2 * FTextMargin + 2 * FBorderWidth;
    resize(w, h);
    updateGeometry();  // a layout that holds the label sizes it again from its new text
}

QSize TMyLabel::sizeHint() const {
    const QRect text =
        fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), TextFlags(), FCaption);
    // The height uses the border plus 4 pixels instead of the text margins.
    return {text.width() + 2 * (FBorderWidth + FTextMargin), text.height() + 2 * FBorderWidth + 4};
}

QSize TMyLabel::minimumSizeHint() const {
    // A wrapping label can be as narrow as its layout makes it: it wraps.
    return FWordWrap ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void TMyLabel::PlaceOnParent() {
    if (!FCenterOnParent || !parentWidget()) {
        return;
    }
    const QRect client = parentWidget()->contentsRect();
    // For a parent 100 pixels wide and a label 40 pixels wide, x = 60 / 2 + 1 = 31.
    move((client.width() - width()) / 2 + 1, (client.height() - height()) / 2 + 1);
}

bool TMyLabel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        PlaceOnParent();
    }
    // The filter only watches the resize; it never consumes the event.
    return QWidget::eventFilter(watched, event);
}

QPixmap TMyLabel::GlyphToDraw() const {
    // The inactive glyph replaces the normal one only while the label is disabled and an inactive
    // glyph is set.
    QPixmap glyph = !isEnabled() && !FGlyphInactive.isNull() ? FGlyphInactive : FGlyph;
    // The glyph is returned as it is when there is none, when transparency is off, or when it
    // already carries alpha.
    if (glyph.isNull() || !FGlyphTransparent || glyph.hasAlphaChannel()) {
        return glyph;
    }
    // Without an alpha channel the transparent colour is the bottom-left pixel's (automatic)
    // or the one set (fixed).
    const QImage image = glyph.toImage();
    const QColor key = FGlyphTranspMode == tmAuto ? image.pixelColor(0, image.height() - 1)
                                                  : FGlyphTransparentColor;
    glyph.setMask(QBitmap::fromImage(image.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    return glyph;
}

QRect TMyLabel::GlyphRect() const {
    const QPixmap glyph = !isEnabled() && !FGlyphInactive.isNull() ? FGlyphInactive : FGlyph;
    if (glyph.isNull()) {
        return {};
    }
    // Placed by its drawn size: a sharp glyph holds twice the pixels at 200 %.
    const QSize size = glyph.deviceIndependentSize().toSize();
    const int boxHeight = height() - FPaddingBottom;
    const int y = (boxHeight - size.height()) / 2;
    // A negative glyph margin places the glyph proportionally: width 100, box height 20 and a
    // glyph 16 high give y = 2 and x = 100 * 2 / 20 = 10.
    const int x = FGlyphMargin >= 0 ? FGlyphMargin : (boxHeight > 0 ? width() * y / boxHeight : 0);
    return {QPoint(x, y), size};
}

void TMyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The painted box leaves out the bottom padding strip.
    const QRect r(0, 0, width(), height() - FPaddingBottom);
    const bool enabled = isEnabled();
    const bool hot = FHot && enabled;

    QColor fill = !enabled && FDisabledColorInUse ? FDisabledColor : FColor;
    // With no border, the outline uses the fill colour, so the box keeps its size.
    QColor pen = FBorderWidth > 0 ? FBorderColor : FColor;
    if (hot && FHotTrackStyle == htsBack) {
        fill = FHotTrackColor;
        pen = FBorderWidth > 0 ? FBorderColor : FHotTrackColor;
    }
    painter.setBrush(FTransparent ? QBrush(Qt::NoBrush) : QBrush(fill));
    // Width 0 shows no border: the outline takes the fill colour (or nothing when transparent).
    const bool outline = FBorderWidth > 0 || !FTransparent;
    painter.setPen(outline ? QPen(pen, std::max(1, FBorderWidth), FBorderStyle) : QPen(Qt::NoPen));
    painter.setRenderHint(QPainter::Antialiasing, FBorderRadius > 0);
    const int b = FBorderWidth / 2;
    // Insetting by half the border width keeps a thick pen inside the widget, and the -1 keeps the
    // right and bottom edges within the last pixel.
    const QRectF box(b, b, r.width() - 2 * b - 1, r.height() - 2 * b - 1);
    if (FBorderRadius > 0) {
        // The radius is halved, so FBorderRadius acts as the corner's diameter.
        painter.drawRoundedRect(box, FBorderRadius / 2.0, FBorderRadius / 2.0);
    } else {
        painter.drawRect(box);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QPixmap glyph = GlyphToDraw();
    if (!glyph.isNull()) {
        painter.drawPixmap(GlyphRect().topLeft(), glyph);
    }

    // The margin applies on the aligned side only, and on both sides when the text is centred.
    QRect t = r;
    if (FAlignment & Qt::AlignLeft) {
        t.setLeft(t.left() + FTextMargin);
    } else if (FAlignment & Qt::AlignRight) {
        t.setRight(t.right() - FTextMargin);
    } else {
        t.setLeft(t.left() + FTextMargin);
        t.setRight(t.right() - FTextMargin);
    }
    t.setLeft(t.left() + FBorderWidth);
    t.setRight(t.right() - FBorderWidth);
    // Only the top is inset by the border; the bottom stays at the box edge.
    t.setTop(t.top() + FBorderWidth);

    QFont font = this->font();
    QColor textColour = FFontColor;
    if (!enabled) {
        font.setUnderline(false);
        // A disabled label always paints its text in fixed grey with no underline.
        textColour = QColor(160, 160, 164);
    } else if (hot && (FHotTrackStyle == htsText || FHotTrackStyle == htsUnderline)) {
        font.setUnderline(false);
        if (FHotTrackStyle == htsText) {
            textColour = FHotTrackColor;
        }
    }
    painter.setFont(font);
    const int flags = TextFlags();
    if (FLayout != tlTop) {
        // The text's bottom is measured within t, then shifted: a box 20 high with the text ending
        // at row 13 gives b2 = 14, a centre shift of 3 and a bottom shift of 6.
        const int b2 = QFontMetrics(font).boundingRect(t, flags, FCaption).bottom() + 1;
        const int shift = FLayout == tlCenter ? (r.height() - b2) / 2 : r.height() - b2;
        t.translate(0, shift);
    }
    // The vertical margin is added after the layout shift, so a negative value raises the text.
    t.translate(0, FVMargin);
    painter.setPen(textColour);
    painter.drawText(t, flags, FCaption);
}

void TMyLabel::enterEvent(QEnterEvent* event) {
    // The label only becomes hot when hot tracking is on.
    FHot = FHotTrackInUse;
    if (FHotTrackInUse) {
        update();
    }
    QWidget::enterEvent(event);
}

void TMyLabel::leaveEvent(QEvent* event) {
    if (FHotTrackInUse) {
        FHot = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void TMyLabel::mousePressEvent(QMouseEvent* event) {
    // Only a left-button press counts as the start of a click.
    FPressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TMyLabel::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        FPressed && event->button() == Qt::LeftButton && rect().contains(event->pos());
    FPressed = false;
    if (click && isEnabled()) {
        Q_EMIT Click();
    }
    QWidget::mouseReleaseEvent(event);
}

void TMyLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only width changes re-fit a wrapped label; AdjustBounds then changes the height alone, which
    // does not start this again.
    if (FWordWrap && event->oldSize().width() != width()) {
        AdjustBounds();
    }
}

void TMyLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font changes the text's measured size, so the bounds are worked out again.
        AdjustBounds();
    }
    if (event->type() == QEvent::ParentChange && FCenterOnParent) {
        // After reparenting, this puts the filter on the new parent and centres the label there.
        SetCenterOnParent(true);
    }
    QWidget::changeEvent(event);
}
