#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

struct TThumbnail {
    QImage Image;        // fits the box, proportions kept; never larger than the picture
    QSize OriginalSize;  // the picture's width and height as the user sees it
};

// A thumbnail of the picture in `path` (format from content), made with Lanczos-3 and
// shrink-on-load so that a large JPEG is never decoded whole. nullopt (with `error`) when
// the file cannot be read.
std::optional<TThumbnail> MakeThumbnail(const QString& path, int boxWidth, int boxHeight,
                                        QString* error = nullptr);

// The same for a picture already in memory (made as a file's would be, less the shrink on
// load): a picture judged by its thumbnail is judged alike whichever way it came. A null
// image when it cannot be made.
QImage ShrinkToBox(const QImage& image, int boxWidth, int boxHeight);

}  // namespace imaging
