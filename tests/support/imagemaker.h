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
// GIF goes through ImageMagick's convert, as Qt cannot write GIF.
void WritePattern(const QString& path, int width, int height, int jpegQuality = 90);

// One pattern JPEG per size, named photo0.jpg, photo1.jpg, ... in `folder` (which exists);
// returns their paths in order.
QStringList WritePhotos(const QString& folder, const QList<QSize>& sizes);

// How far apart two pictures of one size are, over every channel of every pixel.
struct TPixelGap {
    double Mean = 0;
    int Max = 0;
};
TPixelGap GapBetween(const QImage& a, const QImage& b);
