/*
 * Converts a picture's colours to sRGB only when its embedded ICC profile measurably differs from
 * sRGB, and tags the result with a compact sRGB profile built once with Little CMS.
 * IsForeignProfile decides by sending a grid of probe colours through a transform to Little CMS's
 * own sRGB and looking for any channel that moves more than one step. ConvertToSrgb then has the
 * image library convert, swaps the profile field for the compact profile and hands the image back
 * to the picture.
 */
#include "imaging/srgbcolour.h"

#include <lcms2.h>
#include <vips/vips8>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/picture.h"
#include "imaging/vipsqimage.h"

namespace imaging {

namespace {

// The metadata field the image library keeps an embedded ICC profile in; read by ProfileOf and
// overwritten by ConvertToSrgb.
const char* const kProfileField = "icc-profile-data";

// Lets a unique_ptr own a Little CMS profile handle, closing it on every return path.
struct TProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

// IEC 61966-2-1: sRGB's primaries, its D65 white and its piecewise curve, the curve as a
// table of 256 points that readers interpolate.
TProfile MakeSrgbProfile() {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    std::array<cmsUInt16Number, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        // Entry i maps 8-bit code i to linear light in 16 bits: i = 10 gives v ≈ 0.0392, under
        // 0.04045, so linear ≈ 0.00304 and the entry is 199.
        const double v = static_cast<double>(i) / 255.0;
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        table[i] = static_cast<cmsUInt16Number>(std::lround(linear * 65535.0));
    }
    cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, table.size(), table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    TProfile profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsSetProfileVersion(profile.get(), 2.1);
    for (const auto& [tag, text] : {std::pair{cmsSigProfileDescriptionTag, "sRGB"},
                                    std::pair{cmsSigCopyrightTag, "No copyright, use freely"}}) {
        cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(mlu, "en", "US", text);
        cmsWriteTag(profile.get(), tag, mlu);
        cmsMLUfree(mlu);
    }
    // The three channels share one curve, stored once.
    cmsWriteTag(profile.get(), cmsSigGreenTRCTag, nullptr);
    cmsWriteTag(profile.get(), cmsSigBlueTRCTag, nullptr);
    cmsLinkTag(profile.get(), cmsSigGreenTRCTag, cmsSigRedTRCTag);
    cmsLinkTag(profile.get(), cmsSigBlueTRCTag, cmsSigRedTRCTag);
    return profile;
}

// Two calls: the first, with no buffer, only reports the size; the second fills a buffer of
// exactly that size.
QByteArray SavedProfile(void* profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    // The header's creation time would make each run's files differ for nothing.
    if (bytes.size() >= 36) {
        // Bytes 24 to 35 of the header are its date and time field; the guard skips output too
        // short to hold them.
        std::memset(bytes.data() + 24, 0, 12);
    }
    return bytes;
}

// Colours spread over the whole cube, the corners and the greys among them.
std::vector<cmsUInt8Number> ProbeColours() {
    // Five levels per channel give 125 colours, 375 bytes, packed as RGB triples to match
    // TYPE_RGB_8.
    std::vector<cmsUInt8Number> rgb;
    for (const int r : {0, 64, 128, 192, 255}) {
        for (const int g : {0, 64, 128, 192, 255}) {
            for (const int b : {0, 64, 128, 192, 255}) {
                rgb.insert(rgb.end(),
                           {static_cast<cmsUInt8Number>(r), static_cast<cmsUInt8Number>(g),
                            static_cast<cmsUInt8Number>(b)});
            }
        }
    }
    return rgb;
}

}  // namespace

const QByteArray& CompactSrgbProfile() {
    // Made once, then only read.
    static const QByteArray profile = SavedProfile(MakeSrgbProfile().get());
    return profile;
}

bool IsForeignProfile(const QByteArray& icc) {
    if (icc.isEmpty()) {
        // With no profile, or one Little CMS cannot parse, the picture counts as sRGB and is left
        // as it is.
        return false;
    }
    const TProfile from(
        cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size())));
    if (!from) {
        return false;
    }
    if (cmsGetColorSpace(from.get()) != cmsSigRgbData) {
        // A profile for any other colour space, such as CMYK or grey, cannot be sRGB.
        return true;
    }
    const TProfile srgb(cmsCreate_sRGBProfile());
    cmsHTRANSFORM transform = cmsCreateTransform(from.get(), TYPE_RGB_8, srgb.get(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!transform) {
        // When no transform can be built, nothing is converted.
        return false;
    }
    const std::vector<cmsUInt8Number> in = ProbeColours();
    std::vector<cmsUInt8Number> out(in.size());
    cmsDoTransform(transform, in.data(), out.data(), static_cast<cmsUInt32Number>(in.size() / 3));
    cmsDeleteTransform(transform);
    for (size_t i = 0; i < in.size(); ++i) {
        // One step of tolerance absorbs rounding: a probe 128 returning 129 passes, 130 makes the
        // profile foreign.
        if (std::abs(int(in[i]) - int(out[i])) > 1) {
            return true;
        }
    }
    return false;
}

QByteArray ProfileOf(const TPicture& picture) {
    if (picture.IsNull()) {
        return QByteArray();
    }
    const vips::VImage& image = picture.Vips();
    // A type of 0 means the image has no such field.
    if (image.get_typeof(kProfileField) == 0) {
        return QByteArray();
    }
    size_t size = 0;
    const void* data = image.get_blob(kProfileField, &size);
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

bool ConvertToSrgb(TPicture& picture, QString* error) {
    if (!IsForeignProfile(ProfileOf(picture))) {
        return true;
    }
    try {
        vips::VImage out =
            picture.Vips().icc_transform("srgb", vips::VImage::option()
                                                     ->set("embedded", true)
                                                     ->set("intent", VIPS_INTENT_RELATIVE)
                                                     ->set("depth", 8));
        // The copy gets its own metadata, so setting the profile does not touch the image it came
        // from.
        out = out.copy();
        const QByteArray& profile = CompactSrgbProfile();
        // Whatever profile the converted image carries is replaced with the compact one.
        vips_image_set_blob_copy(out.get_image(), kProfileField, profile.constData(),
                                 static_cast<size_t>(profile.size()));
        picture.SetVips(out);
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error =
                QStringLiteral("its colours cannot be converted to sRGB: %1").arg(VipsErrorText(e));
        }
        return false;
    }
}

}  // namespace imaging
