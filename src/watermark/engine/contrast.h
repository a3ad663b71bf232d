#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <cstdint>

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
