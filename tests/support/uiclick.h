#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// A left click (press and release) at a point of the widget, as the mouse would give it.
inline void ClickWidget(QWidget* widget, QPointF at = QPointF(3, 3)) {
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}
