/*
 * Holds the photo (or just its size) and a stack of raster layers and bitmap objects above it, and
 * turns that stack into painted pixels or into a list of overlays. Stack orders layers (indices
 * from 1) and objects (ids from 0) by Rank. DrawLayersOnto and Overlays both walk that order and
 * skip the same hidden, fully transparent or empty entries. SetPhotoSize drops the pixels but
 * keeps the size that clipping and drawing use.
 */
#include "watermark/engine/canvas.h"

#include <QPainter>

#include <algorithm>

// Photo() becomes null while PhotoWidth and PhotoHeight report the given size.
void TWTMCanvas::SetPhotoSize(QSize size) {
    FPhoto = QImage();
    FSize = size;
}

std::vector<TStackEntry> TWTMCanvas::Stack() const {
    std::vector<TStackEntry> stack;
    stack.reserve(FLayers.size() + FObjects.size());
    for (int i = 1; i <= RasterLayerCount(); ++i) {
        stack.push_back({false, i});
    }
    for (int id = 0; id < ObjectCount(); ++id) {
        stack.push_back({true, id});
    }
    const auto rank = [this](const TStackEntry& e) {
        return e.IsObject ? Object(e.Index).Rank : Layer(e.Index).Rank;
    };
    // The stable sort keeps push order among equal ranks: a layer and an object both at rank 0
    // come out layer first, as layers are pushed first.
    std::stable_sort(stack.begin(), stack.end(),
                     [&](const TStackEntry& a, const TStackEntry& b) { return rank(a) < rank(b); });
    return stack;
}

// `from` is cleared first and then gets one entry per overlay pushed, so overlays[i] comes from
// (*from)[i].
std::vector<TPhotoOverlay> TWTMCanvas::Overlays(std::vector<TStackEntry>* from) const {
    std::vector<TPhotoOverlay> overlays;
    if (from) {
        from->clear();
    }
    for (const TStackEntry& entry : Stack()) {
        if (!entry.IsObject) {
            const TRasterLayer& layer = Layer(entry.Index);
            if (layer.Visible && layer.Opacity > 0 && !layer.Block.isNull()) {
                overlays.push_back(layer.Overlay());
                if (from) {
                    from->push_back(entry);
                }
            }
            continue;
        }
        const TCanvasObject* object = &Object(entry.Index);
        if (object->Visible && object->Opacity > 0 && !object->Bitmap.isNull() &&
            !object->Rect.isEmpty()) {
            // Objects are resized to their Rect here so the overlay is drawn one to one; a bitmap
            // already that size is used as is.
            const QImage scaled =
                object->Bitmap.size() == object->Rect.size()
                    ? object->Bitmap
                    : object->Bitmap.scaled(object->Rect.size(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
            // Repeat counts of 1 and an empty Step and Stagger make a single copy at Rect's
            // top-left.
            overlays.push_back({scaled, object->Rect.topLeft(), object->Opacity, 1, 1, {}, {}});
            if (from) {
                from->push_back(entry);
            }
        }
    }
    return overlays;
}

void TWTMCanvas::SetPhoto(QImage photo) {
    FSize = photo.size();
    FPhoto = std::move(photo);
}

int TWTMCanvas::AddNewObject() {
    FObjects.push_back(std::make_unique<TCanvasObject>());
    return ObjectCount() - 1;
}

int TWTMCanvas::LayersAdd() {
    FLayers.push_back(std::make_unique<TRasterLayer>());
    // The new count is the 1-based index of the layer just added.
    return RasterLayerCount();
}

namespace {

void DrawRasterLayer(QPainter& painter, const TRasterLayer& layer, const QRect& photo) {
    if (!layer.Visible || layer.Opacity <= 0 || layer.Block.isNull()) {
        return;
    }
    // Opacity 0..255 maps onto QPainter's 0..1; for example 128 gives about 0.50.
    painter.setOpacity(layer.Opacity / 255.0);
    // Only the copies that reach into the photo are drawn.
    ForEachCopy(layer.Overlay(), photo, [&](QPoint at) { painter.drawImage(at, layer.Block); });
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
    // Clipping keeps tiles at negative Pos, or reaching past the edges, off the rest of `target`.
    painter.setClipRect(photo);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    for (const TStackEntry& entry : Stack()) {
        if (entry.IsObject) {
            DrawObject(painter, Object(entry.Index));
        } else {
            DrawRasterLayer(painter, Layer(entry.Index), photo);
        }
    }
}

void TWTMCanvas::LayersMergeAll(bool smooth) {
    if (!FPhoto.isNull()) {
        DrawLayersOnto(FPhoto, smooth);
    }
    // Raster layers are removed even when there is no photo to draw into; objects stay.
    FLayers.clear();
}
