#pragma once

#include <QGraphicsView>
#include <QRect>
#include <vector>

class QGraphicsPixmapItem;
class TWTMEngine;

// The watermark preview: shows exactly what the engine's canvas holds — the photo, the tile
// layers under every object, and the text and picture objects, which the user can drag. A drag
// is recorded as the shown photo's own placement of that layer.
class TPreviewView : public QGraphicsView {
    Q_OBJECT
public:
    explicit TPreviewView(TWTMEngine& engine, QWidget* parent = nullptr);

    // Rebuilds the scene from the canvas.
    void Refresh();

    // The zoom counts photo pixels per screen pixel: at 100 % each photo pixel is one pixel of
    // the screen, at any scale of the desktop.
    void SetZoom(int percent);
    int Zoom() const { return FZoom; }
    // Fits the whole photo into the view; returns the zoom that took, in whole percent.
    int FitToWindow();

    // The user let go of a dragged object: its move becomes the photo's own placement.
    void ObjectMoved(int objectId, QPointF newTopLeft);
    // The user resized an object with its corner handle; the new size lasts until the
    // layer is rendered again.
    void ObjectResized(int objectId, QSize newSize);

    // The scene item that shows an object, or nullptr.
    QGraphicsPixmapItem* ObjectItem(int objectId) const;

Q_SIGNALS:
    // An object was moved or resized; `ofSelectedLayer` when it belongs to the selected layer.
    void OnObjectMoveResize(int objectId, bool ofSelectedLayer);
    // Ctrl and the mouse wheel ask for a zoom `steps` notches in (above 0) or out.
    void OnZoomSteps(int steps);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Screen pixels per device-independent pixel where the view is shown.
    qreal ScreenRatio() const;
    void AddTileItem(int index, QRect photo, double z);
    void AddObjectItem(int id, double z);
    // The object whose bottom-right corner handle lies under a view point, or -1.
    int HandleAt(QPoint viewPoint) const;

    TWTMEngine& FEngine;
    int FZoom = 100;
    QGraphicsPixmapItem* FPhotoItem = nullptr;
    qint64 FPhotoKey = 0;
    std::vector<std::pair<int, QGraphicsPixmapItem*>> FObjects;
    std::vector<QGraphicsItem*> FTiles;
    int FResizing = -1;  // the object being resized by its handle
    QSize FResizeSize;
    int FWheelRest = 0;  // a fine wheel's turn short of a whole notch
};
