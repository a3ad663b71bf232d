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

// The colours a layer is drawn in: the style's own unless automatic colours were picked.
TBoxInk InkFor(int32_t autoInk, const TTxtPreset& style);

// A layer in automatic colours, drawn both ways once for all photos of one size: its
// overlay in dark letters stands in the list at Index, the one in light letters waits here.
// Each photo then picks from its own brightness under Region.
struct TInkChoice {
    size_t Index = 0;
    QRect Region;
    uint32_t StyleFontColor = 0;
    TPhotoOverlay Light;
};

// Puts each choice's pick into `overlays`, judged from `shrunk`, a small copy of the whole
// photo of `photoSize`, as the preview judges it. Only the small pixels under each region
// are read.
void PickOverlays(std::vector<TPhotoOverlay>& overlays, const std::vector<TInkChoice>& choices,
                  const QImage& shrunk, QSize photoSize);
