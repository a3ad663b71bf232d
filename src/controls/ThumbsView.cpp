/*
 * Implements a scrolled grid, or one sideways row, of thumbnails kept as small images with their
 * original sizes. Layout is pure arithmetic on positions, spacings and the column count, so
 * painting, hit testing and scrolling all derive from Columns(), ThumbRect() and the scroll bar
 * values. Selection is a flag per thumbnail plus a list of positions in the order chosen, kept in
 * step by SetSelected; FCurrent is the focused thumbnail and FAnchor the start of Shift ranges.
 * Pages supply drawing and event behaviour through the handler callbacks; without a draw handler
 * the picture is drawn fitted and centred in its cell. Clicks select on release and arrow keys
 * move the selection.
 */
#include "controls/ThumbsView.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include "imaging/thumbnail.h"

// Starts as a vertical grid: no horizontal bar, a vertical one only when rows overflow, white
// behind the cells, and strong focus so the arrow keys reach keyPressEvent.
TThumbsView::TThumbsView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(true);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    // Without tracking, mouseMoveEvent only arrives while a button is held, so OnMouseMove sees
    // drags only.
    viewport()->setMouseTracking(false);
}

// Returns the new thumbnail's position; it starts unselected, with ImageId -1 until SetImageId.
int TThumbsView::AppendImage(const QImage& thumbnail, QSize original) {
    TThumb thumb;
    thumb.Picture = thumbnail;
    thumb.Original = original;
    FThumbs.push_back(std::move(thumb));
    UpdateScrollBars();
    viewport()->update();
    return Count() - 1;
}

void TThumbsView::Clear() {
    FThumbs.clear();
    FSelectionOrder.clear();
    FCurrent = FAnchor = -1;
    UpdateScrollBars();
    viewport()->update();
}

// Remaining thumbnails move down to close the gaps, so the selection order, current and anchor,
// all positions, are reset rather than remapped; no deselect callback fires.
void TThumbsView::RemoveSelected() {
    std::erase_if(FThumbs, [](const TThumb& t) { return t.Selected; });
    FSelectionOrder.clear();
    FCurrent = FAnchor = -1;
    UpdateScrollBars();
    viewport()->update();
}

int TThumbsView::SelectedCount() const {
    return static_cast<int>(
        std::count_if(FThumbs.begin(), FThumbs.end(), [](const TThumb& t) { return t.Selected; }));
}

// An index appears in FSelectionOrder once, in the order it was turned on; a call that does not
// change the flag returns early, so no duplicate is added. It neither repaints nor calls handlers,
// and an out-of-range index throws std::out_of_range from Thumb().
void TThumbsView::SetSelected(int index, bool on) {
    TThumb& thumb = Thumb(index);
    if (thumb.Selected == on) {
        return;
    }
    thumb.Selected = on;
    if (on) {
        FSelectionOrder.push_back(index);
    } else {
        std::erase(FSelectionOrder, index);
    }
}

// Thumbnails already selected keep their place in the order; the rest are appended by position,
// and no OnImageSelect fires.
void TThumbsView::SelectAll() {
    for (int i = 0; i < Count(); ++i) {
        SetSelected(i, true);
    }
    viewport()->update();
}

// Clears the flags directly, calls no OnImageDeselect, and leaves FCurrent and FAnchor as they
// were.
void TThumbsView::DeselectAll() {
    for (TThumb& t : FThumbs) {
        t.Selected = false;
    }
    FSelectionOrder.clear();
    viewport()->update();
}

// Out-of-range indexes are ignored. OnImageSelect fires even when the thumbnail was already
// selected.
void TThumbsView::Select(int index, bool keepOthers) {
    if (index < 0 || index >= Count()) {
        return;
    }
    if (!keepOthers) {
        DeselectAll();
    }
    SetSelected(index, true);
    FCurrent = index;
    viewport()->update();
    if (OnImageSelect) {
        OnImageSelect(index);
    }
}

// OnImageDeselect fires only when the thumbnail really was selected; FCurrent stays put.
void TThumbsView::Deselect(int index) {
    if (index < 0 || index >= Count() || !IsSelected(index)) {
        return;
    }
    SetSelected(index, false);
    viewport()->update();
    if (OnImageDeselect) {
        OnImageDeselect(index);
    }
}

// Example: at a scale of 1.5 the side is qRound(120 × 1.5) = 180; scales below 1 count as 1, above
// 4 as 4, and without an application object the side is 120.
QSize TThumbsView::PictureBox() {
    const qreal ratio = std::clamp<qreal>(qApp ? qApp->devicePixelRatio() : 1.0, 1.0, 4.0);
    const int side = qRound(kPictureSize * ratio);
    return {side, side};
}

void TThumbsView::ReloadThumbnail(int k, const QString& path) {
    if (k < 0 || k >= Count()) {
        return;
    }
    const QSize box = PictureBox();
    // Made in the calling thread; when nothing comes back, the old picture and its size stay and
    // no repaint is queued.
    if (const auto thumb = imaging::MakeThumbnail(path, box.width(), box.height())) {
        ShowThumbnail(k, path, thumb->Image, thumb->OriginalSize);
    }
}

void TThumbsView::ShowThumbnail(int k, const QString& path, const QImage& picture, QSize original) {
    if (k < 0 || k >= Count()) {
        return;
    }
    if (picture.isNull()) {
        ReloadThumbnail(k, path);  // the worker could not make it: read here
        return;
    }
    Thumb(k).Picture = picture;
    Thumb(k).Original = original;
    // Repaints only this cell in viewport coordinates, widened by 4 pixels around and 20 below,
    // the same margin EnsureVisible gives the caption.
    viewport()->update(ThumbRect(k).translated(-ScrollOffset()).adjusted(-4, -4, 4, 20));
}

// Out-of-range positions give a null image instead of throwing as Thumb() would.
QImage TThumbsView::Picture(int k) const {
    return k >= 0 && k < Count() ? Thumb(k).Picture : QImage();
}

// Moves the focus and the scroll position only; selection and handlers are untouched.
void TThumbsView::ShowCurrent(int k) {
    if (k < 0 || k >= Count()) {
        return;
    }
    FCurrent = k;
    CenterOn(k);
}

// Both bars go back to the start because positions mean different things in the two shapes.
void TThumbsView::SetHorizontal(bool on) {
    FHorizontal = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

// Example: with 32-pixel spacing, a point 10 pixels below a cell lies in the gap, but shifted 16
// up it lands 6 pixels inside the cell.
int TThumbsView::ClickIndexAt(QPoint viewportPoint) const {
    // 16 pixels above the pointer first, so that the caption under a thumbnail counts.
    const int index = IndexAt(viewportPoint - QPoint(0, 16));
    // The fallback catches clicks in a cell's top 16 pixels, whose shifted point falls in the gap
    // above.
    return index >= 0 ? index : IndexAt(viewportPoint);
}

// Example: a 700-pixel viewport with 120-wide cells and 32 spacing gives (700 − 32) / 152 = 4
// columns; in the strip every thumbnail is its own column.
int TThumbsView::Columns() const {
    if (FHorizontal) {
        return std::max(1, Count());
    }
    return std::max(1, (viewport()->width() - HorizSpacing) / (ThumbWidth + HorizSpacing));
}

// Example: position 5 in 4 columns is column 1, row 1, so its left and top are both 32 + 152 =
// 184.
QRect TThumbsView::ThumbRect(int index) const {
    const int cols = Columns();
    const int col = index % cols;
    const int row = index / cols;
    return {HorizSpacing + col * (ThumbWidth + HorizSpacing),
            VertSpacing + row * (ThumbHeight + VertSpacing), ThumbWidth, ThumbHeight};
}

QPoint TThumbsView::ScrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Points left of or above the first cell are rejected apart, since integer division truncates
// toward zero and would map them to column or row 0; contains() rejects the gaps between cells.
int TThumbsView::IndexAt(QPoint viewportPoint) const {
    const QPoint p = viewportPoint + ScrollOffset();
    const int cols = Columns();
    const int col = (p.x() - HorizSpacing) / (ThumbWidth + HorizSpacing);
    const int row = (p.y() - VertSpacing) / (ThumbHeight + VertSpacing);
    if (p.x() < HorizSpacing || p.y() < VertSpacing || col >= cols) {
        return -1;
    }
    const int index = row * cols + col;
    return index < Count() && ThumbRect(index).contains(p) ? index : -1;
}

// The value may be negative or past the end; QScrollBar clamps it to its range.
void TThumbsView::CenterOn(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    const QRect r = ThumbRect(index);
    if (FHorizontal) {
        horizontalScrollBar()->setValue(r.center().x() - viewport()->width() / 2);
    } else {
        verticalScrollBar()->setValue(r.center().y() - viewport()->height() / 2);
    }
    viewport()->update();
}

void TThumbsView::ScrollToTop() {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}

// Example: 10 thumbnails in 4 columns need 3 rows, 32 + 3 × 152 = 488 pixels; a 400-pixel viewport
// gives a range of 0 to 88.
void TThumbsView::UpdateScrollBars() {
    if (FHorizontal) {
        const int contentWidth = HorizSpacing + Count() * (ThumbWidth + HorizSpacing);
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(ThumbWidth / 2);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    const int rows = (Count() + Columns() - 1) / Columns();
    const int contentHeight = VertSpacing + rows * (ThumbHeight + VertSpacing);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(ThumbHeight / 2);
}

// A new width can change the column count and so the content height.
void TThumbsView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TThumbsView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (Count() > 0) {
        // Only the rows that reach into the damaged area are drawn.
        const QRect area = event->rect().translated(ScrollOffset());
        const int rowHeight = ThumbHeight + VertSpacing;
        const int cols = Columns();
        const int colWidth = ThumbWidth + HorizSpacing;
        // One row of slack on each side keeps painting a row whose cell is just outside the
        // damaged area but whose drawing reaches into it.
        const int firstRow = std::max(0, (area.top() - VertSpacing) / rowHeight - 1);
        const int lastRow = (area.bottom() - VertSpacing) / rowHeight + 1;
        // In a sideways strip only the columns in sight are drawn as well.
        const int firstCol =
            FHorizontal ? std::max(0, (area.left() - HorizSpacing) / colWidth - 1) : 0;
        const int lastCol = FHorizontal
                                ? std::min(cols - 1, (area.right() - HorizSpacing) / colWidth + 1)
                                : cols - 1;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int col = firstCol; col <= lastCol; ++col) {
                const int index = row * cols + col;
                // Later rows start at even higher positions, so they break at once too.
                if (index >= Count()) {
                    break;
                }
                const QRect cell = ThumbRect(index).translated(-ScrollOffset());
                if (OnImageDraw) {
                    OnImageDraw(painter, index, cell);
                } else {
                    const QImage& pic = Thumb(index).Picture;
                    // Example: a 160×120 picture in a 120×120 cell becomes 120×90, offset 15
                    // pixels down.
                    const QSize fit = pic.size().scaled(cell.size(), Qt::KeepAspectRatio);
                    const QRect target(cell.topLeft() + QPoint((cell.width() - fit.width()) / 2,
                                                               (cell.height() - fit.height()) / 2),
                                       fit);
                    painter.drawImage(target, pic);
                }
            }
        }
    }
    // Band is in viewport coordinates, so it is drawn without the scroll offset.
    if (Band) {
        painter.setPen(QPen(QColor(0, 99, 220), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(Band->normalized());
    }
}

// Ctrl toggles one thumbnail and moves the anchor to it. Shift with a valid anchor replaces the
// selection with the range in ascending order, keeps the anchor and reports only the clicked
// index. A plain click, or Shift without an anchor, selects just that thumbnail and makes it the
// anchor.
void TThumbsView::ClickSelect(int index, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ControlModifier) {
        if (IsSelected(index)) {
            Deselect(index);
        } else {
            Select(index, true);
        }
        FAnchor = index;
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && FAnchor >= 0 && FAnchor < Count()) {
        DeselectAll();
        const int from = std::min(FAnchor, index);
        const int to = std::max(FAnchor, index);
        for (int i = from; i <= to; ++i) {
            SetSelected(i, true);
        }
        FCurrent = index;
        viewport()->update();
        if (OnImageSelect) {
            OnImageSelect(index);
        }
        return;
    }
    Select(index, false);
    FAnchor = index;
}

// Takes keyboard focus so the arrow keys work after a click; selecting waits for the release.
void TThumbsView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (OnMouseDown) {
        OnMouseDown(event);
    }
}

void TThumbsView::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) {
        OnMouseMove(event);
    }
}

void TThumbsView::mouseReleaseEvent(QMouseEvent* event) {
    // A release that ends a band selection is the band's; otherwise it is a click, which
    // selects on release.
    if (OnMouseUp && OnMouseUp(event)) {
        return;
    }
    // OnClick fires for left releases over empty space too, after any selection change.
    if (event->button() == Qt::LeftButton) {
        const int index = ClickIndexAt(event->position().toPoint());
        if (index >= 0) {
            ClickSelect(index, event->modifiers());
        }
        if (OnClick) {
            OnClick(event);
        }
    }
}

// OnKeyDown sees every key first, including the arrows the view then handles itself.
void TThumbsView::keyPressEvent(QKeyEvent* event) {
    if (OnKeyDown) {
        OnKeyDown(event);
    }
    if (StepWithArrow(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            QAbstractScrollArea::keyPressEvent(event);  // scrolling keys
            break;
        default:
            // The view's handler had the key; it must not travel on to the window, which
            // would forward Ctrl+A to the same handler a second time.
            event->accept();
            break;
    }
}

// Example: in 4 columns, Down from position 2 goes to 6; at the last position Right clamps to it
// and, as it is selected, nothing happens. Only the Shift bit is passed on, so Ctrl+arrow moves
// like a plain arrow.
bool TThumbsView::StepWithArrow(int key, Qt::KeyboardModifiers modifiers) {
    int step = 0;
    switch (key) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            step = FHorizontal ? -1 : -Columns();
            break;
        case Qt::Key_Down:
            step = FHorizontal ? 1 : Columns();
            break;
        default:
            return false;
    }
    // Arrow keys are still consumed on an empty view.
    if (Count() == 0) {
        return true;
    }
    // With nothing selected, the first press lands on the first thumbnail.
    const int from = SelectedCount() > 0 && FCurrent >= 0 && FCurrent < Count() ? FCurrent : -1;
    const int to = from < 0 ? 0 : std::clamp(from + step, 0, Count() - 1);
    if (to == from && IsSelected(to)) {
        return true;
    }
    // A plain step makes `to` the anchor, so a later Shift+arrow extends from there.
    ClickSelect(to, modifiers & Qt::ShiftModifier);
    FCurrent = to;
    EnsureVisible(to);
    if (OnKeySelect) {
        OnKeySelect(to);
    }
    return true;
}

// Example (vertical): a cell at 184–303 widens to 180–323; in a 300-pixel view scrolled to 0 its
// end passes 300, so the bar moves to 323 − 300 = 23.
void TThumbsView::EnsureVisible(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    // The caption under the thumbnail belongs to it.
    const QRect r = ThumbRect(index).adjusted(-4, -4, 4, 20);
    QScrollBar* bar = FHorizontal ? horizontalScrollBar() : verticalScrollBar();
    const int first = FHorizontal ? r.left() : r.top();
    const int last = FHorizontal ? r.right() : r.bottom();
    const int extent = FHorizontal ? viewport()->width() : viewport()->height();
    if (first < bar->value()) {
        bar->setValue(first);
    } else if (last > bar->value() + extent) {
        bar->setValue(last - extent);
    }
    viewport()->update();
}

// The double-click's first release has already selected the thumbnail.
void TThumbsView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = ClickIndexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && OnOpen) {
        OnOpen(index);
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

// Returning true keeps the base class from showing a tip of its own; with a rectangle given, the
// tip hides once the pointer leaves that thumbnail.
bool TThumbsView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = ClickIndexAt(help->pos());
        const QString text = index >= 0 && ToolTipFor ? ToolTipFor(index) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(),
                               ThumbRect(index).translated(-ScrollOffset()));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TThumbsView::keyReleaseEvent(QKeyEvent* event) {
    if (OnKeyUp) {
        OnKeyUp(event);
    }
}

// Assigns through the base reference, so only the handler part is replaced; ToolTipFor and OnOpen,
// members of the view itself, stay.
void TThumbsView::SetHandlers(const TThumbsHandlers& handlers) {
    static_cast<TThumbsHandlers&>(*this) = handlers;
    Band.reset();  // a band the last page was drawing is not this page's
    viewport()->update();
}

// Example: a cell at 184–303, a 122-wide border at 183 and text 150 wide: width min(160, 124) =
// 124, left 243 − 62 + 1 = 182, clamped to 182–182, giving a 15-pixel strip at 182, 124 wide.
QRect CaptionRectUnder(const QRect& border, int textWidth, const QRect& cell) {
    const int width = std::min(std::max(border.width(), textWidth + 10), cell.width() + 4);
    int left = border.center().x() - width / 2 + 1;
    left = std::clamp(left, cell.left() - 2, cell.right() + 3 - width);
    return {border.width() >= width ? border.left() : left, border.bottom() + 1,
            std::max(width, border.width()), 15};
}
