/*
 * Sharpens a resampled picture for the screen with the image library. The level picks the sharpen
 * parameters, any alpha band is split off before sharpening and joined back after, and the result
 * replaces the picture's image.
 */
#include "imaging/screensharpen.h"

#include <vips/vips8>

#include "imaging/picture.h"
#include "imaging/vipsqimage.h"

namespace imaging {

TSharpenParams SharpenParamsFor(TSharpen level) {
    switch (level) {
        case TSharpen::Low:
            return {0.6, 2.0, 1.5};
        case TSharpen::Standard:
            return {0.6, 2.0, 3.0};
        case TSharpen::High:
            return {0.7, 2.0, 3.0};
        case TSharpen::Off:
            break;
    }
    // Off, and any level the switch does not return for, gets the default parameters, whose Sigma
    // of 0 makes SharpenForScreen return at once.
    return {};
}

bool SharpenForScreen(TPicture& picture, TSharpen level, QString* error) {
    const TSharpenParams p = SharpenParamsFor(level);
    if (p.Sigma <= 0 || picture.IsNull()) {
        return true;
    }
    try {
        vips::VImage image = picture.Vips();
        // Transparency is no picture detail: it is kept apart and put back unchanged.
        vips::VImage alpha;
        if (image.has_alpha()) {
            alpha = image.extract_band(image.bands() - 1);
            // The last band is the alpha and the n bands before it are the colour: an RGBA image
            // of 4 bands keeps band 3 aside and sharpens bands 0..2.
            image = image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
        }
        vips::VImage out = image.sharpen(
            vips::VImage::option()->set("sigma", p.Sigma)->set("x1", p.X1)->set("m2", p.M2));
        if (!alpha.is_null()) {
            out = out.bandjoin(alpha);
        }
        picture.SetVips(out);
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = QStringLiteral("it cannot be sharpened: %1").arg(VipsErrorText(e));
        }
        return false;
    }
}

}  // namespace imaging
