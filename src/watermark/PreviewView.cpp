#include "watermark/PreviewView.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include "watermark/engine.h"

namespace {

constexpr int kObjectIdRole = 0;

// One tile layer: its block repeated over the photo, clipped to it.
class TTileItem : public QGraphicsItem {
public:
    TTileItem(const TRasterLayer& layer, QRect photo) : FLayer(layer), FPhoto(photo) {}
    QRectF boundingRect() const override { return FPhoto; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setClipRect(FPhoto);
        const int bw = FLayer.Block.width();
        const int bh = FLayer.Block.height();
        for (int j = 0; j < FLayer.RepeatY; ++j) {
            for (int i = 0; i < FLayer.RepeatX; ++i) {
                const QRect target(FLayer.Pos + QPoint(i * bw, j * bh), QSize(bw, bh));
                if (target.intersects(FPhoto)) {
                    painter->drawImage(target.topLeft(), FLayer.Block);
                }
            }
        }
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
    scene()->clear();
    FObjects.clear();
    const TWTMCanvas& canvas = FEngine.Canvas();
    const QRect photo(0, 0, canvas.PhotoWidth(), canvas.PhotoHeight());
    scene()->setSceneRect(photo);
    if (!canvas.Photo().isNull()) {
        scene()->addPixmap(QPixmap::fromImage(canvas.Photo()))->setZValue(0);
    }
    for (int i = 1; i <= canvas.RasterLayerCount(); ++i) {
        const TRasterLayer& layer = canvas.Layer(i);
        if (!layer.Visible || layer.Block.isNull()) {
            continue;
        }
        auto* item = new TTileItem(layer, photo);
        item->setOpacity(layer.Opacity / 255.0);
        item->setZValue(1 + i * 0.001);
        scene()->addItem(item);
    }
    for (int id = 0; id < canvas.ObjectCount(); ++id) {
        const TCanvasObject& object = canvas.Object(id);
        if (!object.Visible || object.Bitmap.isNull() || object.Rect.isEmpty()) {
            continue;
        }
        const QPixmap pixmap = QPixmap::fromImage(object.Bitmap.scaled(
            object.Rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        auto* item = scene()->addPixmap(pixmap);
        item->setPos(object.Rect.topLeft());
        item->setOpacity(object.Opacity / 255.0);
        item->setZValue(100 + id * 0.001);  // every object above every tile layer
        item->setData(kObjectIdRole, id);
        item->setFlag(QGraphicsItem::ItemIsMovable, object.Movable);
        item->setFlag(QGraphicsItem::ItemIsSelectable, object.Selectable);
        item->setCursor(Qt::SizeAllCursor);
        FObjects.emplace_back(id, item);
    }
}

QGraphicsPixmapItem* TPreviewView::ObjectItem(int objectId) const {
    for (const auto& [id, item] : FObjects) {
        if (id == objectId) {
            return item;
        }
    }
    return nullptr;
}

void TPreviewView::SetZoom(int percent) {
    FZoom = percent;
    setTransform(QTransform::fromScale(percent / 100.0, percent / 100.0));
}

int TPreviewView::FitToWindow() {
    if (sceneRect().isEmpty()) {
        return FZoom;
    }
    fitInView(sceneRect(), Qt::KeepAspectRatio);
    FZoom = static_cast<int>(transform().m11() * 100);
    return FZoom;
}

void TPreviewView::ObjectMoved(int objectId, QPointF newTopLeft) {
    TCanvasObject& object = FEngine.Canvas().Object(objectId);
    const QPoint moved = newTopLeft.toPoint();
    const QPoint delta = moved - object.Rect.topLeft();
    if (delta.isNull()) {
        return;
    }
    FEngine.RecordDrag(objectId, delta.x(), delta.y());
    object.Rect.moveTo(moved);
}

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    QGraphicsView::mouseReleaseEvent(event);
    for (const auto& [id, item] : FObjects) {
        if (item->flags() & QGraphicsItem::ItemIsMovable) {
            ObjectMoved(id, item->pos());
        }
    }
}
