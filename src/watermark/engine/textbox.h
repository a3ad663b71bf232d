#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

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

// A box of more pixels than this is not drawn (DrawTextBoxImage gives a null image): no photo
// needs one, and it would take gigabytes.
constexpr qint64 kMaxTextBoxPixels = 32'000'000;

// The columns of DrawTextBoxImage's box where each glyph (one character as the reader sees
// it) begins, and where the last one ends, ascending; empty for an empty text.
std::vector<int> GlyphEdges(const TTxtPreset& style, const QString& text, double dpi);

// The size DrawTextBoxImage gives the box, before any scaling; measured, not drawn.
QSize TextBoxImageSize(const TTxtPreset& style, const QString& text, double dpi);
