#pragma once

// Conversions between vips images and QImage; only for the image layer's own sources.

#include <QImage>
#include <QString>
#include <vips/vips8>

#include "imaging/formats.h"

namespace imaging {

// 8-bit sRGB picture of `image`: Format_RGB888 without alpha (holding the library's buffer,
// no copy), Format_ARGB32_Premultiplied with alpha.
QImage VipsToQImage(const vips::VImage& image);

// An sRGB vips image of `image`'s pixels (3 bands, or 4 with alpha). When `backing` is given
// and the pixels are already packed RGB888, the result reads them in place and `backing`
// takes a reference that must outlive the result; otherwise the pixels are copied.
vips::VImage QImageToVips(const QImage& image, QImage* backing = nullptr);

// The EXIF orientation the loader found (1..8); 1 when there is none or it is out of range.
int ExifOrientation(const vips::VImage& image);

// Opens the file with the library's loader for `format` (not BMP, which Qt reads). Loaders
// read the header only; the pixels are decoded when first asked for. Throws vips::VError
// for a format the library does not read.
vips::VImage OpenWithVips(TPicFormat format, const QByteArray& fileName,
                          vips::VOption* options = nullptr);

// The library's error text for a failed call, trimmed; clears the library's error buffer.
QString VipsErrorText(const std::exception& e);

}  // namespace imaging
