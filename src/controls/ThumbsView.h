#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "core/thumbstrip.h"

// The program's one thumbnails view: a grid of thumbnails, each carrying the Index of its
// batch item as image id. It keeps thumbnails only, never full pictures, and paints only the
// rows in sight, so thousands of photos scroll as smoothly as ten. Pages install their own
// drawing and event handlers when they show it.
// The size caption's strip under a thumbnail's border: as wide as the border, or as the text
// (plus its margins) where that is wider, as for a portrait, centred under the picture and
// kept inside its cell.
QRect CaptionRectUnder(const QRect& border, int textWidth, const QRect& cell);

// What a page does with the shared view's events. One page's set replaces the other's whole.
struct TThumbsHandlers {
    std::function<void(QPainter&, int index, const QRect& cell)> OnImageDraw;
    std::function<void(int index)> OnImageSelect;    // -1: for no particular thumbnail
    std::function<void(int index)> OnImageDeselect;  // -1: for no particular thumbnail
    std::function<void(QMouseEvent*)> OnClick;
    std::function<void(QKeyEvent*)> OnKeyDown;
    std::function<void(QKeyEvent*)> OnKeyUp;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<bool(QMouseEvent*)> OnMouseUp;  // true when it handled the release (a band)
    // The arrow keys made `index` the current thumbnail (the selection has followed).
    std::function<void(int index)> OnKeySelect;
};

class TThumbsView : public QAbstractScrollArea, public TThumbStrip, public TThumbsHandlers {
    Q_OBJECT
public:
    explicit TThumbsView(QWidget* parent = nullptr);

    struct TThumb {
        int ImageId = -1;
        QImage Picture;  // the thumbnail
        QSize Original;  // the picture's size in its file
        QString TopText;
        QString BottomText;
        QString InfoText;
        bool Selected = false;
    };

    // Thumbnails are made this big; the cells they are drawn into may be smaller.
    static constexpr int kPictureSize = 120;
    // The box thumbnails are made in, in real pixels: kPictureSize at the sharpest screen's
    // scale, so that a thumbnail is drawn pixel for pixel at 150 % and 200 % too.
    static QSize PictureBox();
    int ThumbWidth = kPictureSize;  // the cell
    int ThumbHeight = kPictureSize;
    int HorizSpacing = 32;
    int VertSpacing = 32;
    QColor SelectionColor = QColor(255, 1, 152);
    QColor ThumbnailsBorderColor = QColor(235, 235, 235);

    // ---- content
    int AppendImage(const QImage& thumbnail, QSize original);
    void SetImageId(int index, int id) { FThumbs.at(static_cast<size_t>(index)).ImageId = id; }
    const TThumb& Thumb(int index) const { return FThumbs.at(static_cast<size_t>(index)); }
    TThumb& Thumb(int index) { return FThumbs.at(static_cast<size_t>(index)); }
    void Clear();
    void RemoveSelected();

    // ---- TThumbStrip
    int Count() const override { return static_cast<int>(FThumbs.size()); }
    int ImageId(int k) const override { return Thumb(k).ImageId; }
    bool IsSelected(int k) const override { return Thumb(k).Selected; }
    int SelectedCount() const override;
    void SelectAll() override;
    void ClearSelection() override { DeselectAll(); }
    void ReloadThumbnail(int k, const QString& path) override;
    QImage Picture(int k) const override;
    QSize ThumbnailBox() const override { return PictureBox(); }
    void ShowThumbnail(int k, const QString& path, const QImage& picture, QSize original) override;
    void ShowCurrent(int k) override;

    // ---- selection
    void Select(int index, bool keepOthers);
    void Deselect(int index);
    void DeselectAll();
    std::vector<int> SelectionOrder() const override { return FSelectionOrder; }
    int CurrentIndex() const { return FCurrent; }

    // ---- geometry
    // One row scrolled sideways (a strip under a page's preview) instead of the grid.
    bool Horizontal() const { return FHorizontal; }
    void SetHorizontal(bool on);
    // The thumbnail a click at a viewport point means: its caption under it counts too.
    int ClickIndexAt(QPoint viewportPoint) const;
    QRect ThumbRect(int index) const;  // in content coordinates (without scrolling)
    int IndexAt(QPoint viewportPoint) const;
    QPoint ScrollOffset() const;
    int Columns() const;
    void CenterOn(int index);
    void ScrollToTop();

    // The band the page draws while the user drags (viewport coordinates), or none.
    std::optional<QRect> Band;

    // Whatever page shows the view: the tool tip of the thumbnail at a position, and a
    // double-click on one (the window shows the photo large).
    std::function<QString(int index)> ToolTipFor;
    std::function<void(int index)> OnOpen;

    // Left and right step to the next thumbnail, up and down a row; Shift extends the
    // selection from its anchor. Returns false for other keys.
    bool StepWithArrow(int key, Qt::KeyboardModifiers modifiers);
    // Scrolls as little as it takes to show the whole thumbnail.
    void EnsureVisible(int index);

    // Installs a page's handlers, all of them: whatever the page before had set and this one
    // does not is gone.
    void SetHandlers(const TThumbsHandlers& handlers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void UpdateScrollBars();
    void ClickSelect(int index, Qt::KeyboardModifiers modifiers);
    void SetSelected(int index, bool on);

    std::vector<TThumb> FThumbs;
    std::vector<int> FSelectionOrder;  // positions, in the order the user selected them
    int FCurrent = -1;
    int FAnchor = -1;
    bool FHorizontal = false;
};
