#include "controls/MyPanel.h"

#include <QPainter>
#include <cmath>

TMyPanel::TMyPanel(QWidget* parent) : QWidget(parent) {}

void TMyPanel::SetBorderWidth(int width) {
    FBorderWidth = width;
    AdjustClientRect();
    update();
}

void TMyPanel::SetPaddingBottom(int padding) {
    FPaddingBottom = padding;
    AdjustClientRect();
    update();
}

void TMyPanel::SetParentColor(bool on) {
    if (on == FParentColor) {
        return;
    }
    FParentColor = on;
    if (on) {
        FColor = ParentBackground();
    }
    update();
}

QRect TMyPanel::ClientRect() const {
    return QRect(QPoint(FBorderWidth, FBorderWidth),
                 QPoint(width() - FBorderWidth - 1, height() - FBorderWidth - FPaddingBottom - 1));
}

void TMyPanel::AdjustClientRect() {
    // Layouts place children inside the contents rectangle.
    setContentsMargins(FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth + FPaddingBottom);
}

QColor TMyPanel::ParentBackground() const {
    const QWidget* parent = parentWidget();
    if (const auto* panel = qobject_cast<const TMyPanel*>(parent)) {
        return panel->Color();
    }
    return parent ? parent->palette().color(parent->backgroundRole()) : QColor(Qt::white);
}

void TMyPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(),
                     ParentBackground());  // the corners outside the box look like the parent
    painter.setBrush(FTransparent ? QBrush(Qt::NoBrush) : QBrush(FColor));
    const QColor pen = FBorderWidth > 0 ? FBorderColor : FColor;
    painter.setPen(FBorderWidth > 0 || !FTransparent
                       ? QPen(pen, std::max(1, FBorderWidth), FBorderStyle)
                       : QPen(Qt::NoPen));
    painter.setRenderHint(QPainter::Antialiasing, FBorderRadius > 0);
    const int b = FBorderWidth / 2;
    QRectF box(b, b, width() - 2 * b - 1, height() - FPaddingBottom - 2 * b - 1);
    const qreal ratio = devicePixelRatioF();
    if (ratio != std::floor(ratio)) {
        // At 125 % or 150 % a line on whole pixels is rounded partly out of the panel, and
        // its left and bottom edges vanish: keep the pen inside, and let it blend.
        const qreal half = std::max(1, FBorderWidth) / 2.0;
        box = QRectF(half, half, width() - 2 * half, height() - FPaddingBottom - 2 * half);
        painter.setRenderHint(QPainter::Antialiasing, true);
    }
    if (FBorderRadius > 0) {
        painter.drawRoundedRect(box, FBorderRadius / 2.0, FBorderRadius / 2.0);
    } else {
        painter.drawRect(box);
    }
}
