#include "watermark/PreviewView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "watermark/engine/engine.h"

namespace {

constexpr int kObjectIdRole = 0;

// One tile layer: its block repeated over the photo, clipped to it.
class TTileItem : public QGraphicsItem {
public:
    TTileItem(const TRasterLayer& layer, QRect photo) : FLayer(layer), FPhoto(photo) {}
    QRectF boundingRect() const override { return FPhoto; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setClipRect(FPhoto);
        ForEachCopy(FLayer.Overlay(), FPhoto,
                    [&](QPoint at) { painter->drawImage(at, FLayer.Block); });
    }

private:
    TRasterLayer FLayer;
    QRect FPhoto;
};

}  // namespace

TPreviewView::TPreviewView(TWTMEngine& engine, QWidget* parent)
    : QGraphicsView(parent), FEngine(engine) {
    setScene(new QGraphicsScene(this));
    setBackgroundBrush(Qt::white);
    setRenderHint(QPainter::SmoothPixmapTransform, true);  // bilinear, for zooming
    setRenderHint(QPainter::Antialiasing, false);
    setDragMode(QGraphicsView::ScrollHandDrag);  // dragging beside the objects scrolls
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TPreviewView::Refresh() {
    const TWTMCanvas& canvas = FEngine.Canvas();
    const QRect photo(0, 0, canvas.PhotoWidth(), canvas.PhotoHeight());
    // The photo is turned into a pixmap only when it changes: the layers above it change
    // with every slider step, the photo only with the thumbnail clicked.
    if (canvas.Photo().cacheKey() != FPhotoKey ||
        (FPhotoItem == nullptr) != canvas.Photo().isNull()) {
        delete FPhotoItem;
        FPhotoItem = nullptr;
        FPhotoKey = canvas.Photo().cacheKey();
        if (!canvas.Photo().isNull()) {
            FPhotoItem = scene()->addPixmap(QPixmap::fromImage(canvas.Photo()));
            FPhotoItem->setZValue(0);
            FPhotoItem->setTransformationMode(Qt::SmoothTransformation);
        }
    }
    for (QGraphicsItem* tile : FTiles) {
        delete tile;
    }
    FTiles.clear();
    for (auto& object : FObjects) {
        delete object.second;
    }
    FObjects.clear();
    scene()->setSceneRect(photo);
    // The items stack as the canvas draws: each one above the photo by its place.
    double z = 1;
    for (const TStackEntry& entry : canvas.Stack()) {
        if (entry.IsObject) {
            AddObjectItem(entry.Index, z);
        } else {
            AddTileItem(entry.Index, photo, z);
        }
        z += 1;
    }
}

void TPreviewView::AddTileItem(int index, QRect photo, double z) {
    const TRasterLayer& layer = FEngine.Canvas().Layer(index);
    if (!layer.Visible || layer.Block.isNull()) {
        return;
    }
    auto* item = new TTileItem(layer, photo);
    item->setOpacity(layer.Opacity / 255.0);
    item->setZValue(z);
    scene()->addItem(item);
    FTiles.push_back(item);
}

void TPreviewView::AddObjectItem(int id, double z) {
    const TCanvasObject& object = FEngine.Canvas().Object(id);
    if (!object.Visible || object.Bitmap.isNull() || object.Rect.isEmpty()) {
        return;
    }
    const QPixmap pixmap = QPixmap::fromImage(
        object.Bitmap.scaled(object.Rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    auto* item = scene()->addPixmap(pixmap);
    item->setPos(object.Rect.topLeft());
    item->setOpacity(object.Opacity / 255.0);
    item->setZValue(z);
    item->setData(kObjectIdRole, id);
    item->setTransformationMode(Qt::SmoothTransformation);
    item->setFlag(QGraphicsItem::ItemIsMovable, object.Movable);
    item->setFlag(QGraphicsItem::ItemIsSelectable, object.Selectable);
    item->setCursor(Qt::SizeAllCursor);
    FObjects.emplace_back(id, item);
}

QGraphicsPixmapItem* TPreviewView::ObjectItem(int objectId) const {
    for (const auto& [id, item] : FObjects) {
        if (id == objectId) {
            return item;
        }
    }
    return nullptr;
}

qreal TPreviewView::ScreenRatio() const {
    return std::max<qreal>(1.0, viewport()->devicePixelRatioF());
}

void TPreviewView::SetZoom(int percent) {
    FZoom = percent;
    // The scene counts photo pixels and the view device-independent ones: at 150 % or 200 %
    // a photo pixel takes 1 / 1.5 or 1 / 2 of those, so that it lands on one screen pixel
    // and is drawn without being stretched.
    const qreal scale = percent / 100.0 / ScreenRatio();
    setTransform(QTransform::fromScale(scale, scale));
}

int TPreviewView::FitToWindow() {
    if (sceneRect().isEmpty()) {
        return FZoom;
    }
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    FZoom = static_cast<int>(transform().m11() * ScreenRatio() * 100);
    return FZoom;
}

void TPreviewView::ObjectMoved(int objectId, QPointF newTopLeft) {
    TCanvasObject& object = FEngine.Canvas().Object(objectId);
    const QPoint moved = newTopLeft.toPoint();
    const QPoint delta = moved - object.Rect.topLeft();
    if (delta.isNull()) {
        return;
    }
    const bool selected = FEngine.RecordDrag(objectId, delta.x(), delta.y());
    object.Rect.moveTo(moved);
    Q_EMIT OnObjectMoveResize(objectId, selected);
}

void TPreviewView::ObjectResized(int objectId, QSize newSize) {
    TCanvasObject& object = FEngine.Canvas().Object(objectId);
    if (newSize.isEmpty() || newSize == object.Rect.size()) {
        return;
    }
    object.Rect.setSize(newSize);
    if (QGraphicsPixmapItem* item = ObjectItem(objectId)) {
        item->setPixmap(QPixmap::fromImage(
            object.Bitmap.scaled(newSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    // A resize is not kept as the photo's placement; the position it records is unchanged.
    const bool selected = FEngine.RecordDrag(objectId, 0, 0);
    Q_EMIT OnObjectMoveResize(objectId, selected);
}

int TPreviewView::HandleAt(QPoint viewPoint) const {
    constexpr int kGrip = 8;  // screen pixels around the corner
    for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it) {
        const TCanvasObject& object = FEngine.Canvas().Object(it->first);
        if (!object.Sizable) {
            continue;
        }
        const QPoint corner = mapFromScene(it->second->sceneBoundingRect().bottomRight());
        if (std::abs(corner.x() - viewPoint.x()) <= kGrip &&
            std::abs(corner.y() - viewPoint.y()) <= kGrip) {
            return it->first;
        }
    }
    return -1;
}

void TPreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        FResizing = HandleAt(event->position().toPoint());
        if (FResizing >= 0) {
            FResizeSize = FEngine.Canvas().Object(FResizing).Rect.size();
            event->accept();
            return;
        }
    }
    QGraphicsView::mousePressEvent(event);
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (FResizing >= 0) {
        const TCanvasObject& object = FEngine.Canvas().Object(FResizing);
        const QPointF corner = mapToScene(event->position().toPoint());
        QSize size(std::max(1, static_cast<int>(corner.x()) - object.Rect.left()),
                   std::max(1, static_cast<int>(corner.y()) - object.Rect.top()));
        if (object.KeepAspect && !object.Bitmap.isNull()) {
            size = object.Bitmap.size().scaled(size, Qt::KeepAspectRatio);
        }
        FResizeSize = size.expandedTo(QSize(1, 1));
        if (QGraphicsPixmapItem* item = ObjectItem(FResizing)) {
            // While dragging, a cheap stretch of the item; the bitmap is scaled on release.
            item->setTransform(QTransform::fromScale(
                static_cast<double>(FResizeSize.width()) / object.Rect.width(),
                static_cast<double>(FResizeSize.height()) / object.Rect.height()));
        }
        event->accept();
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton && HandleAt(event->position().toPoint()) >= 0) {
        viewport()->setCursor(Qt::SizeFDiagCursor);  // the view restores its own on leaving
    }
}

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (FResizing >= 0) {
        const int id = FResizing;
        FResizing = -1;
        if (QGraphicsPixmapItem* item = ObjectItem(id)) {
            item->setTransform(QTransform());
        }
        ObjectResized(id, FResizeSize);
        event->accept();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
    // Taken first: a moved layer may be drawn again, which rebuilds the scene's items.
    std::vector<std::pair<int, QPointF>> placed;
    for (const auto& [id, item] : FObjects) {
        if (item->flags() & QGraphicsItem::ItemIsMovable) {
            placed.emplace_back(id, item->pos());
        }
    }
    for (const auto& [id, at] : placed) {
        ObjectMoved(id, at);
    }
}

void TPreviewView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        FWheelRest = 0;
        QGraphicsView::wheelEvent(event);  // the wheel alone scrolls
        return;
    }
    // One notch is 120; touch pads and fine wheels send parts of one.
    constexpr int kNotch = 120;
    FWheelRest += event->angleDelta().y();
    const int steps = FWheelRest / kNotch;
    FWheelRest -= steps * kNotch;
    if (steps != 0) {
        Q_EMIT OnZoomSteps(steps);
    }
    event->accept();
}
