#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <vector>

#include "imaging/overlay.h"

#include "watermark/engine/textbox.h"
#include "watermark/engine/wtminfo.h"

// Automatic colours: black letters on a white box over a light part of the photo, white on
// black over a dark one.
//
// The mean luma (Rec. 601, 0..255) of the region under the layer decides. Around mid-grey
// lies a band of kContrastMargin either side where either choice reads about as well; there
// the style's own leaning decides (white letters when its own letter colour is light, black
// otherwise). So a photo near mid-grey always gets the same colours, however its luma comes
// out a shade either side of 128 from one reading to the next.
inline constexpr double kContrastMargin = 24.0;

// The mean luma of `region` (photo pixels) of a photo of `photoSize`, read from `shrunk`, a
// smaller copy of the whole photo. 128 (mid-grey) when there is nothing to read.
double MeanLuma(const QImage& shrunk, QSize photoSize, QRect region);

// aiDarkText or aiLightText for a region of mean luma `luma`.
int32_t PickInk(double luma, uint32_t styleFontColor);

// Where a layer in automatic colours lies and how it splits: a box over light and dark parts
// of a photo takes its colours glyph by glyph, so that no letter ends up the colour of what
// lies under it.
struct TInkCells {
    QRect Region;  // under the layer, photo pixels
    // Photo columns of the glyphs' edges, ascending: cell i is judged by the pixels of
    // Region between Edges[i] and Edges[i + 1], and drawn from Edges[i] (Region's left for
    // the first) to Edges[i + 1] (Region's right for the last). Fewer than two: the whole
    // region is one cell.
    std::vector<int> Edges;
    uint32_t StyleFontColor = 0;
};

// The one decision for automatic colours, in the preview, in Apply and in marks drawn again
// for another size: aiDarkText or aiLightText for each cell, judged from `sample`, a copy of
// the whole photo of `photoSize` at any size.
std::vector<int32_t> DecideInks(const QImage& sample, QSize photoSize, const TInkCells& cells);

// aiDarkText or aiLightText when every cell has the same, else aiMixedText.
int32_t OverallInk(const std::vector<int32_t>& picks);

// A box drawn once in dark and once in light letters (the same size), put together cell by
// cell as `picks` says; `placed` is the photo rectangle the box is drawn into.
QImage MixInks(const QImage& dark, const QImage& light, QRect placed, const std::vector<int>& edges,
               const std::vector<int32_t>& picks);

// A box scaled to the rectangle it is drawn into, as the canvas draws its objects.
QImage ScaledToPlace(const QImage& box, QSize place);

// The colours a layer is drawn in: the style's own unless automatic colours were picked.
TBoxInk InkFor(int32_t autoInk, const TTxtPreset& style);

// A layer in automatic colours, drawn both ways once for all photos of one size: its
// overlay in dark letters stands in the list at Index, the one in light letters waits here.
// Each photo then picks from its own brightness under the cells; where they disagree, the
// two boxes (as drawn, before scaling) are put together.
struct TInkChoice {
    size_t Index = 0;
    TInkCells Cells;
    TPhotoOverlay Light;
    QImage DarkBox;
    QImage LightBox;
    QRect Placed;
};

// Puts each choice's pick into `overlays`, judged from `shrunk`, a small copy of the whole
// photo of `photoSize`, as the preview judges it. Only the small pixels under each region
// are read.
void PickOverlays(std::vector<TPhotoOverlay>& overlays, const std::vector<TInkChoice>& choices,
                  const QImage& shrunk, QSize photoSize);
