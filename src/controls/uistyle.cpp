#include "controls/uistyle.h"

#include <QPainter>
#include <QWidget>

#include "controls/MyLabel.h"
#include "controls/MyPanel.h"

QFont Tahoma(int pixels, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void PaintDialogFrame(QWidget& dialog, const QColor& colour) {
    QPainter painter(&dialog);
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(QPoint(2, 2), QPoint(dialog.width() - 2, dialog.height() - 2)));
}

TMyLabel* MakeTextLabel(QWidget* parent, const QFont& font, const QColor& colour) {
    auto* label = new TMyLabel(parent);
    label->setFont(font);
    label->SetFontColor(colour);
    label->SetTransparent(true);
    label->SetBorderWidth(0);
    label->SetTextMargin(0);
    return label;
}

TMyLabel* MakeLink(QWidget* parent, const QString& caption, int pixels, int textMargin) {
    auto* label = new TMyLabel(caption, parent);
    QFont font = Tahoma(pixels, true);
    font.setUnderline(true);
    label->setFont(font);
    label->SetFontColor(kBlue);
    label->SetTransparent(true);
    label->SetBorderWidth(0);
    label->SetTextMargin(textMargin);
    label->SetHotTrackInUse(true);
    label->SetHotTrackStyle(htsUnderline);
    label->setFixedHeight(pixels + 10);
    label->setCursor(Qt::PointingHandCursor);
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
        dialog.move(parent->window()->geometry().center() - dialog.rect().center());
    }
}

TMyLabel* MakeButton(QWidget* parent, const QStringList& captions, const QColor& colour,
                     int pixels) {
    auto* b = new TMyLabel(parent);
    b->SetCaptions(captions);
    b->SetCaptionIndex(0);
    b->setFont(Tahoma(pixels, true));
    b->SetFontColor(Qt::white);
    b->SetColor(colour);
    b->SetBorderWidth(0);
    b->SetBorderRadius(3);
    b->SetAlignment(Qt::AlignHCenter);
    b->SetHotTrackInUse(true);
    b->SetHotTrackColor(kHover);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

TMyLabel* MakeCaptionsLabel(QWidget* parent, const QStringList& captions, const QFont& font,
                            const QColor& colour) {
    TMyLabel* label = MakeTextLabel(parent, font, colour);
    label->SetCaptions(captions);
    label->SetCaptionIndex(0);
    label->SetAutoSize(true);
    return label;
}
