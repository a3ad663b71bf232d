#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <memory>
#include <vector>

#include "imaging/overlay.h"

// A raster layer over the photo. Its picture is `Block` repeated RepeatX times across and
// RepeatY times down, Step apart (a plain bitmap has both counts at 1), each repeat holding
// it again at Stagger when that is set; placed at Pos in photo pixels and clipped to the
// photo. Kept as one tile and counts, so that a layer of tiles over a large photo never
// costs a photo-sized bitmap.
struct TRasterLayer {
    QImage Block;  // ARGB32 premultiplied
    int RepeatX = 1;
    int RepeatY = 1;
    QSize Step;      // between repeats; the block's own size when empty
    QPoint Stagger;  // of the second copy in each repeat; none when null
    QPoint Pos;
    bool Visible = true;
    int Opacity = 255;
    int Rank = 0;  // place in the stack: lower ranks are drawn first

    QSize Size() const {
        const QSize step = Step.isEmpty() ? Block.size() : Step;
        return {step.width() * RepeatX, step.height() * RepeatY};
    }
    TPhotoOverlay Overlay() const { return {Block, Pos, Opacity, RepeatX, RepeatY, Step, Stagger}; }
};

// A bitmap drawn stretched into Rect (photo pixels).
struct TCanvasObject {
    QImage Bitmap;  // ARGB32 premultiplied
    QRect Rect;
    int Opacity = 255;
    int Rank = 0;  // place in the stack: lower ranks are drawn first
    bool Selectable = false;
    bool Movable = false;
    bool Sizable = false;
    bool Visible = false;
    bool KeepAspect = false;  // aspect-ratio lock while the user resizes it
};

// One place in the stack above the photo: a raster layer (by index, from 1) or an object.
struct TStackEntry {
    bool IsObject = false;
    int Index = 0;
};

// What the watermark preview holds, bottom to top: the photo (layer 0), then the raster
// layers and bitmap objects by rank; of equal ranks the raster layers come first, each kind
// in creation order. A pixel of a layer or object goes over what lies under it with
// alpha = opacity/255 x pixel alpha/255.
class TWTMCanvas {
public:
    void SetPhoto(QImage photo);
    // The photo's size without its pixels (the apply run composes in the image layer).
    void SetPhotoSize(QSize size);
    const QImage& Photo() const { return FPhoto; }
    int PhotoWidth() const { return FSize.width(); }
    int PhotoHeight() const { return FSize.height(); }

    // A new object (invisible, empty); returns its handle.
    int AddNewObject();
    TCanvasObject& Object(int id) { return *FObjects.at(static_cast<size_t>(id)); }
    const TCanvasObject& Object(int id) const { return *FObjects.at(static_cast<size_t>(id)); }
    int ObjectCount() const { return static_cast<int>(FObjects.size()); }

    // A new raster layer; returns its index (1 for the first, as layer 0 is the photo).
    int LayersAdd();
    TRasterLayer& Layer(int index) { return *FLayers.at(static_cast<size_t>(index - 1)); }
    const TRasterLayer& Layer(int index) const {
        return *FLayers.at(static_cast<size_t>(index - 1));
    }
    int RasterLayerCount() const { return static_cast<int>(FLayers.size()); }

    // Every raster layer and object above the photo, in the order they are drawn.
    std::vector<TStackEntry> Stack() const;

    // Draws every visible raster layer and object onto `target` (the photo's size and
    // coordinates). `smooth` scales objects with anti-aliasing, for the final picture.
    void DrawLayersOnto(QImage& target, bool smooth) const;

    // Flattens everything visible into the photo and removes the raster layers.
    void LayersMergeAll(bool smooth);

    // Everything visible above the photo as pictures at photo positions, bottom to top, in
    // the form the image layer draws them while it streams a photo: objects come scaled to
    // their rectangles. `from`, when given, gets the stack entry each overlay comes from.
    std::vector<TPhotoOverlay> Overlays(std::vector<TStackEntry>* from = nullptr) const;
    void RemoveRasterLayers() { FLayers.clear(); }

private:
    QImage FPhoto;
    QSize FSize{0, 0};
    std::vector<std::unique_ptr<TRasterLayer>> FLayers;
    std::vector<std::unique_ptr<TCanvasObject>> FObjects;
};
