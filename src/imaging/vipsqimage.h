#pragma once

// Conversions between vips images and QImage; only for the image layer's own sources.

#include <QImage>
#include <QString>
#include <vips/vips8>

namespace imaging {

// 8-bit sRGB copy of `image` as Format_RGB32 or Format_ARGB32_Premultiplied.
QImage VipsToQImage(const vips::VImage& image);

// An sRGB vips image holding a copy of `image`'s pixels (3 bands, or 4 with alpha).
vips::VImage QImageToVips(const QImage& image);

// The library's error text for a failed call, trimmed; clears the library's error buffer.
QString VipsErrorText(const vips::VError& e);

}  // namespace imaging
