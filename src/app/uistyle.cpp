/*
 * Drawing helpers for dialogs: a Tahoma font sized in pixels, a two-pixel frame painted just
 * inside the dialog's edges, and moving a dialog so it centres on its parent's top-level window.
 */
#include "app/uistyle.h"

#include <QPainter>
#include <QWidget>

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

void CentreOnParentWindow(QWidget& dialog) {
    if (const QWidget* parent = dialog.parentWidget()) {
        dialog.move(parent->window()->geometry().center() - dialog.rect().center());
    }
}
