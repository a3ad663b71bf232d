#pragma once

#include <QImage>
#include <QString>
#include <cstdint>

#include "watermark/engine/txtpreset.h"

// The colours a text box is drawn in: the style's own, or others chosen for the photo.
struct TBoxInk {
    uint32_t Font = 0;
    uint32_t Back = 0;
    uint32_t Outline = 0;
};

// The style's own colours.
TBoxInk StyleInk(const TTxtPreset& style);

// The text box of a style as one line of `text` at `dpi` logical pixels per inch: the box in
// its colour and opacity, the letters in theirs, and, when the style asks for them, the
// letters' shadow under them and their outline around them. ARGB32 premultiplied; a null
// image when the box has no pixels.
QImage DrawTextBoxImage(const TTxtPreset& style, const QString& text, double dpi,
                        const TBoxInk& ink);
