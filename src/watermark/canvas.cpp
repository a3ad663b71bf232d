/*
 * Holds a photo, a list of tiled raster layers and a list of objects, each layer and object owned
 * through unique_ptr. DrawLayersOnto paints every layer in list order and then every object,
 * clipped to the photo's rectangle, so objects land above all tiles. LayersMergeAll burns the
 * layers and objects into the photo and drops the layers, keeping the objects.
 */
#include "watermark/canvas.h"

#include <QPainter>

void TWTMCanvas::SetPhoto(QImage photo) {
    FPhoto = std::move(photo);
}

int TWTMCanvas::AddNewObject() {
    FObjects.push_back(std::make_unique<TCanvasObject>());
    return ObjectCount() - 1;
}

// Returns RasterLayerCount() after the push, where AddNewObject returns the count less one.
int TWTMCanvas::LayersAdd() {
    FLayers.push_back(std::make_unique<TRasterLayer>());
    return RasterLayerCount();
}

namespace {

// Tiles Block RepeatX by RepeatY times from Pos and skips a tile lying wholly outside the photo.
// With a photo 1000 wide, a block 300 wide and Pos.x of -400, tile 0 ends at -100 and is skipped,
// while tile 1 starts at -100 and is drawn.
void DrawRasterLayer(QPainter& painter, const TRasterLayer& layer, const QRect& photo) {
    if (!layer.Visible || layer.Opacity <= 0 || layer.Block.isNull()) {
        return;
    }
    // Opacity 0 to 255 is scaled to QPainter's 0 to 1; e.g. 128 gives about 0.5.
    painter.setOpacity(layer.Opacity / 255.0);
    const int bw = layer.Block.width();
    const int bh = layer.Block.height();
    // Only the blocks that reach into the photo are drawn.
    for (int j = 0; j < layer.RepeatY; ++j) {
        const int y = layer.Pos.y() + j * bh;
        if (y >= photo.bottom() + 1 || y + bh <= 0) {
            continue;
        }
        for (int i = 0; i < layer.RepeatX; ++i) {
            const int x = layer.Pos.x() + i * bw;
            if (x >= photo.right() + 1 || x + bw <= 0) {
                continue;
            }
            painter.drawImage(QPoint(x, y), layer.Block);
        }
    }
}

void DrawObject(QPainter& painter, const TCanvasObject& object) {
    if (!object.Visible || object.Opacity <= 0 || object.Bitmap.isNull() || object.Rect.isEmpty()) {
        return;
    }
    painter.setOpacity(object.Opacity / 255.0);
    painter.drawImage(object.Rect, object.Bitmap);
}

}  // namespace

void TWTMCanvas::DrawLayersOnto(QImage& target, bool smooth) const {
    QPainter painter(&target);
    const QRect photo(0, 0, PhotoWidth(), PhotoHeight());
    painter.setClipRect(photo);
    // Smooth scaling is always on, and the flag switches only antialiasing.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    for (const auto& layer : FLayers) {
        DrawRasterLayer(painter, *layer, photo);
    }
    for (const auto& object : FObjects) {
        DrawObject(painter, *object);
    }
}

void TWTMCanvas::LayersMergeAll(bool smooth) {
    if (!FPhoto.isNull()) {
        DrawLayersOnto(FPhoto, smooth);
    }
    // The layers are cleared whether or not there was a photo to take them.
    FLayers.clear();
}
