#pragma once

#include <QGraphicsView>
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

    void SetZoom(int percent);
    int Zoom() const { return FZoom; }
    // Fits the whole photo into the view; returns the zoom that took, in whole percent.
    int FitToWindow();

    // The user let go of a dragged object: its move becomes the photo's own placement.
    void ObjectMoved(int objectId, QPointF newTopLeft);

    // The scene item that shows an object, or nullptr.
    QGraphicsPixmapItem* ObjectItem(int objectId) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TWTMEngine& FEngine;
    int FZoom = 100;
    std::vector<std::pair<int, QGraphicsPixmapItem*>> FObjects;
};
