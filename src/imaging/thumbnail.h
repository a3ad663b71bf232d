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

// Where a thumbnail of a photo being added may come from.
enum class TThumbSource {
    Decode,       // always from the photo's own pixels, each read
    SharedCache,  // the desktop's shared thumbnail cache or the photo's own preview first
};

// A thumbnail for a photo the user adds. With SharedCache, a thumbnail that the desktop's
// cache holds for the file as it is now, or a preview in its metadata, is taken when it is
// large enough for the box, and what had to be made is put into the cache (a photo that
// cannot be read, with its reason, in the cache's fail/ folder, so a later try says why at
// once). The photo's header is checked either way; only its pixels may be left unread.
std::optional<TThumbnail> MakeBatchThumbnail(const QString& path, int boxWidth, int boxHeight,
                                             TThumbSource source, QString* error = nullptr);

// The same for a picture already in memory (made as a file's would be, less the shrink on
// load): a picture judged by its thumbnail is judged alike whichever way it came. A null
// image when it cannot be made.
QImage ShrinkToBox(const QImage& image, int boxWidth, int boxHeight);

}  // namespace imaging
