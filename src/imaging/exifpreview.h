#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

// The preview a camera or an editor put into a JPEG's own EXIF block (its thumbnail), when it
// is at least `box` pixels on its longer side, turned upright by the photo's EXIF orientation.
// nullopt when there is none, when it is not of the photo's proportions (`upright`, the photo's
// size as the user sees it: a letterboxed preview, or one left from before a crop), or when it
// cannot be read.
std::optional<QImage> ReadExifPreview(const QString& path, int box, QSize upright);

}  // namespace imaging
