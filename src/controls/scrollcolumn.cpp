/*
 * Wraps a tool column of fixed width in a scroll area that scrolls only up and down. The area's
 * own width is kept at the column's minimum width plus the scroll bar's width, the bar counting
 * only while it shows. FitWidth recomputes this width when the area is built and when it resizes.
 * The event filter also calls it when the column's layout changes or the column resizes, and when
 * the scroll bar shows or hides.
 */
#include "controls/scrollcolumn.h"

#include <QEvent>
#include <QScrollBar>

TScrollColumn::TScrollColumn(QWidget* column, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With a resizable widget, the column is stretched to fill the viewport.
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The column's own background shows around its panels, not the scroll area's grey.
    setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    setWidget(column);
    column->installEventFilter(this);
    verticalScrollBar()->installEventFilter(this);
    FitWidth();
}

QSize TScrollColumn::sizeHint() const {
    const QWidget* column = widget();
    if (!column) {
        return QScrollArea::sizeHint();
    }
    // Asking for the column's full height lets a layout give it all the room it needs before any
    // scrolling starts.
    return {width(), column->sizeHint().height()};
}

QSize TScrollColumn::minimumSizeHint() const {
    // As short as a page may get: what does not fit scrolls.
    return {width(), 0};
}

bool TScrollColumn::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if ((watched == widget() && (type == QEvent::LayoutRequest || type == QEvent::Resize)) ||
        (watched == verticalScrollBar() && (type == QEvent::Show || type == QEvent::Hide))) {
        FitWidth();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TScrollColumn::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitWidth();
}

void TScrollColumn::FitWidth() {
    const QWidget* column = widget();
    if (!column) {
        return;
    }
    // isVisibleTo checks the bar against this area, so the answer is right even before the window
    // is shown. A column 220 wide with a 16-pixel bar gives 236.
    const int bar =
        verticalScrollBar()->isVisibleTo(this) ? verticalScrollBar()->sizeHint().width() : 0;
    const int wanted = column->minimumWidth() + bar;
    // setFixedWidth causes a resize, which calls FitWidth again; setting the width only on a
    // change ends that loop.
    if (width() != wanted || minimumWidth() != wanted) {
        setFixedWidth(wanted);
    }
}
