#pragma once

#include <QString>

#include "imaging/outputsettings.h"

namespace imaging {

class TPicture;

// The library's sharpen (an unsharp mask on lightness only) for each level: Sigma, the
// radius of the blur it subtracts; X1, the lightness step below which an area counts as flat
// and is left alone, so that sky and skin gain no grain; M2, how strongly edges are
// steepened. bench/sharpening.md says how they were chosen.
struct TSharpenParams {
    double Sigma = 0;  // 0: no sharpening
    double X1 = 2;
    double M2 = 0;
};
TSharpenParams SharpenParamsFor(TSharpen level);

// Sharpens the picture for the screen after its resample; Off leaves it as it is. False,
// with the reason, when the library cannot.
bool SharpenForScreen(TPicture& picture, TSharpen level, QString* error);

}  // namespace imaging
