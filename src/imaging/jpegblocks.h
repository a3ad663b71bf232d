#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "imaging/overlay.h"

namespace imaging {

// The parts of a JPEG that marks drawn over it touch, in whole MCUs (the blocks of pixels the
// file codes together), merged where they meet. Only overlays drawn once count: a tiled one
// touches nearly every block. nullopt when an overlay repeats.
std::optional<std::vector<QRect>> TouchedMcuAreas(const std::vector<TPhotoOverlay>& overlays,
                                                  QSize picture, QSize mcu);

// The JPEG in `jpeg` with the overlays drawn over it, where only the MCUs under the overlays
// are decoded, drawn on and coded again, with the file's own quantization tables; every other
// block keeps its coefficients exactly, and the file's markers (EXIF, ICC, XMP, comments) are
// carried. For an upright (EXIF orientation 1) colour JPEG whose overlays are each drawn once
// and cover at most half of it; nullopt for any other, or when the data is damaged, and the
// caller then takes the whole-picture way, which says what is wrong.
std::optional<QByteArray> MarkJpegBlocks(const QByteArray& jpeg,
                                         const std::vector<TPhotoOverlay>& overlays);

// The same from the JPEG file at `source` into a working copy of the program's own at
// `target` (written whole, then renamed into place). False, with nothing written, when the
// photo takes the whole-picture way; `error` is set only when the copy could not be written.
bool MarkJpegFileBlocks(const QString& source, const QString& target,
                        const std::vector<TPhotoOverlay>& overlays, QString* error);

}  // namespace imaging
