#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// A picture with structure in every direction (gradients, a corner mark, stripes), so that
// turns, flips and shifts all change its pixels.
QImage PatternImage(int width, int height, bool alpha = false);

// Writes PatternImage through Qt's own codecs (format from the extension: jpg, png, bmp).
// GIF goes through ImageMagick's convert, as Qt cannot write GIF; TIFF (tif, tiff), WebP
// and HEIF (heic, heif, avif) through the vips tool, with its save `options` ("[Q=50]",
// "[lossless]") when given.
void WritePattern(const QString& path, int width, int height, int jpegQuality = 90,
                  const QString& options = QString());

// One pattern JPEG per size, named photo0.jpg, photo1.jpg, ... in `folder` (which exists);
// returns their paths in order.
QStringList WritePhotos(const QString& folder, const QList<QSize>& sizes);

// How far apart two pictures of one size are, over every colour channel of every pixel.
struct TPixelGap {
    double Mean = 0;
    int Max = 0;
};
TPixelGap GapBetween(const QImage& a, const QImage& b);

// The picture in `path` as the vips command-line tool decodes it: a reference that does not
// go through our own loading code.
QImage DecodedByVipsTool(const QString& path);

// `image` scaled down by `factor` with area averaging: what is left of a picture once the
// fine detail a lossy codec blurs is averaged out. The default takes in two of
// PatternImage's 8-pixel checks each way, whose blue a codec's halved colour resolution
// smears: the gradients and the corner mark stay.
QImage Coarse(const QImage& image, int factor = 16);

// The peak signal-to-noise ratio of `image` against `reference` in dB, over every colour
// channel of every pixel: 99 for equal pictures, 0 for pictures of different sizes.
double Psnr(const QImage& image, const QImage& reference);
