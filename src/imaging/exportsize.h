#pragma once

#include <QSize>

#include "imaging/outputsettings.h"

namespace imaging {

// The size a photo of `source` size goes out at. The proportions are kept: the side the mode
// names gets its figure exactly (the long or short edge, the side of a fit inside W x H that
// meets its bound first) and the other side the same scale, rounded to the nearest pixel
// (halves up) and never past its bound; for megapixels both sides are scaled and rounded the
// same way. With DontEnlarge a photo that would grow keeps its own size. A figure that is
// zero or below asks for nothing and keeps the photo's size; a side below 1 becomes 1.
QSize ExportTarget(QSize source, const TExportSize& size);

}  // namespace imaging
