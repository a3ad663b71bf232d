#pragma once

#include <QString>

namespace imaging {

// What a photo takes along on its way out, beyond its pixels. The same settings serve the
// Save panel, the upload and the command line; each keeps its own copy of them.

// Which of the photo's own metadata goes out.
enum class TMetadataKeep {
    All,            // everything the photo had (less what the switches below take out)
    CopyrightOnly,  // only the author and rights fields, ours or the photo's
    None,           // nothing but what keeps the picture right (orientation, colour profile)
};

struct TMetadataSettings {
    TMetadataKeep Keep = TMetadataKeep::All;
    bool RemoveLocation = false;  // GPS and location fields in EXIF, XMP and IPTC
    bool RemoveSerials = false;   // the camera's and lens' serial numbers
    // Written into EXIF, XMP and IPTC when not empty. As the user typed them: the watermark
    // placeholders are filled per photo before the photo is written.
    QString Artist;
    QString Copyright;
    QString Credit;
    QString Contact;
    bool operator==(const TMetadataSettings&) const = default;
};

enum class TColourMode {
    ConvertToSrgb,  // through the photo's embedded profile; no profile is taken as sRGB
    KeepProfile,    // pixels and profile as they came
};

enum class TSizeMode {
    Original,    // the batch's own size
    LongEdge,    // Edge pixels on the longer side
    ShortEdge,   // Edge pixels on the shorter side
    FitInside,   // within Width x Height, proportions kept
    Megapixels,  // about Megapixels million pixels, proportions kept
};

struct TExportSize {
    TSizeMode Mode = TSizeMode::Original;
    int Edge = 2048;
    int Width = 1920;
    int Height = 1080;
    double Megapixels = 2.0;
    bool DontEnlarge = true;  // a photo smaller than asked keeps its size
    bool operator==(const TExportSize&) const = default;
};

enum class TSharpen { Off, Low, Standard, High };

enum class TProgressive {
    Auto,  // progressive when the photo goes out at a web size (long edge at most 2048)
    On,
    Off,
};

struct TOutputSettings {
    TMetadataSettings Metadata;
    TColourMode Colour = TColourMode::ConvertToSrgb;
    TExportSize Size;
    TSharpen Sharpen = TSharpen::Off;
    // JPEG and WebP: the highest quality (at most the one asked for, never below
    // QualityFloor) whose file is at most LimitKB kilobytes (1024 bytes); 0: no limit.
    int LimitKB = 0;
    int QualityFloor = 60;
    TProgressive Progressive = TProgressive::Auto;
    bool operator==(const TOutputSettings&) const = default;
};

// The defaults of an upload: as a save's, with the location taken out.
inline TOutputSettings UploadOutputDefaults() {
    TOutputSettings settings;
    settings.Metadata.RemoveLocation = true;
    return settings;
}

}  // namespace imaging
