/*
 * Helpers that give widgets the program's look: fonts by pixel size, pixmaps sized to the screen's
 * pixel ratio, the dialog frame, labels built from a TLabelLook, two panel styles and dialog
 * centring. MakeLabel applies every field of the look to a new TMyLabel in a fixed order and sets
 * auto-size last.
 */
#include "controls/uistyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QtMath>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"

QFont Tahoma(int pixels, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPixmap SharpPixmap(int width, int height) {
    // The ratio is never below 1, and with no application object it is 1. At 1.5, a 15 × 15 glyph
    // gets 23 × 23 pixels, because 22.5 rounds up.
    const qreal ratio = std::max<qreal>(1.0, qApp ? qApp->devicePixelRatio() : 1.0);
    QPixmap pixmap(qCeil(width * ratio), qCeil(height * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QSize DrawnSize(const QPixmap& pixmap) {
    return pixmap.deviceIndependentSize().toSize();
}

void PaintDialogFrame(QWidget& dialog, const QColor& colour) {
    QPainter painter(&dialog);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by 2 so that the 2-pixel pen, which straddles the line, stays inside
    // the dialog.
    painter.drawRect(QRect(QPoint(2, 2), QPoint(dialog.width() - 2, dialog.height() - 2)));
}

TMyLabel* MakeLabel(QWidget* parent, const QStringList& captions, const TLabelLook& look) {
    auto* label = new TMyLabel(parent);
    QFont font(look.family);
    font.setPixelSize(look.pixels);
    font.setBold(look.bold);
    if (look.italic) {
        font.setItalic(true);
    }
    if (look.underline) {
        font.setUnderline(true);
    }
    label->setFont(font);
    label->SetCaptions(captions);
    label->SetFontColor(look.ink);
    // With no fill, the label is transparent and SetColor is skipped, so the label keeps its own
    // colour setting.
    label->SetTransparent(!look.fill);
    if (look.fill) {
        label->SetColor(*look.fill);
    }
    label->SetBorderWidth(look.border);
    label->SetBorderColor(look.borderColour);
    label->SetBorderRadius(look.radius);
    label->SetTextMargin(look.margin);
    label->SetGlyphMargin(look.glyphMargin);
    label->SetAlignment(look.centred ? Qt::AlignHCenter : Qt::AlignLeft);
    if (look.wrap) {
        label->SetWordWrap(true);  // it also lets a layout make the label narrower than its text
    }
    label->SetLayout(look.layout);
    // When the look has no hot track, htsBack is still passed, but with hot tracking turned off it
    // has no effect; the disabled fill below works the same way.
    label->SetHotTrackInUse(look.hotTrack.has_value());
    label->SetHotTrackStyle(look.hotTrack.value_or(htsBack));
    label->SetHotTrackColor(look.hotColour);
    label->SetDisabledColorInUse(look.disabledFill.has_value());
    if (look.disabledFill) {
        label->SetDisabledColor(*look.disabledFill);
    }
    if (look.hand) {
        label->setCursor(Qt::PointingHandCursor);
    }
    // A width or height of 0 or less leaves that size free for layouts and auto-size.
    if (look.width > 0) {
        label->setFixedWidth(look.width);
    }
    if (look.height > 0) {
        label->setFixedHeight(look.height);
    }
    if (look.minimum.isValid()) {
        label->setMinimumSize(look.minimum);
    }
    // Last, so that it measures the caption in the final font, margins and width.
    label->SetAutoSize(look.autoSize);
    return label;
}

void StyleFramedPanel(TMyPanel& panel) {
    panel.SetBorderWidth(1);
    panel.SetBorderColor(kSilver);
    panel.SetBorderRadius(8);
}

void StyleHintBox(TMyPanel& box) {
    box.SetColor(kCream);
    box.SetBorderRadius(12);
}

void CentreOnParentWindow(QWidget& dialog) {
    if (const QWidget* parent = dialog.parentWidget()) {
        // The dialog's centre is subtracted from the window's centre: a 300 × 200 dialog, whose
        // rect centre is (149, 99), over a window centred at (500, 400) moves to (351, 301).
        dialog.move(parent->window()->geometry().center() - dialog.rect().center());
    }
}
