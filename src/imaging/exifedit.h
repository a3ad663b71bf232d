#pragma once

#include <QByteArray>
#include <optional>

namespace imaging {

// Edits of an EXIF block as the image library carries it (APP1 payload, "Exif\0\0" first).
// Each returns the changed block, or nullopt when the block cannot be parsed.

std::optional<QByteArray> ExifSetOrientation(const QByteArray& block, int orientation);

// Swaps the EXIF pixel width and height (tags 0xA002 and 0xA003) where both are present.
std::optional<QByteArray> ExifSwapPixelDimensions(const QByteArray& block);

}  // namespace imaging
