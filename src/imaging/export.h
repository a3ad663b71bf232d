#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>

#include "imaging/formats.h"
#include "imaging/outputsettings.h"
#include "imaging/overlay.h"
#include "imaging/picture.h"

namespace imaging {

// One photo on its way out of the program, as a save or an upload asks for it.
struct TExportRequest {
    QString Path;  // the photo's current file
    TLoadBy LoadBy = TLoadBy::Content;
    // How the current file was marked, when it is a watermarked copy: the marks are then drawn
    // again over the pixels before them, at the output's size and in its colours.
    std::shared_ptr<const TMarkedFrom> Marks;
    TPicFormat Format = TPicFormat::Jpeg;  // of the file made
    int Quality = 90;                      // asked for a JPEG, WebP or HEIF (1..100)
    TOutputSettings Output;
    QString MetadataFrom;  // the file whose metadata goes out; Path when empty
};

struct TExportResult {
    QByteArray Bytes;  // the whole file; empty when the photo could not be made
    QString Error;     // ...and why, in a sentence for the user
    int Quality = 0;   // the quality it was encoded at; 0 for a format without one
    QSize Pixels;      // its width and height
    bool Ok() const { return !Bytes.isEmpty(); }
};

// Makes the photo's output file: reads it (the marked copy's base where its marks are drawn
// again), resamples it to ExportTarget() with the Lanczos-3 resample of the Import/Edit page,
// converts it to sRGB when asked, sharpens it, draws the marks, encodes it (a JPEG
// progressive as asked, its colour at full resolution from quality 90) and writes its
// metadata; under a size limit it takes the highest quality that fits (see FitInLimit). A
// photo whose pixels would not change (its own format and quality, size, colours, upright)
// keeps its encoded pixels: only its metadata is written anew. Runs on any worker; every
// failure of the image libraries comes back in the result.
TExportResult ExportPhoto(const TExportRequest& request);

// Whether the output settings change anything for the file at `path` written in `format`:
// an sRGB conversion of a photo with another profile, another size, sharpening, a size limit
// the file does not keep, metadata other than all of it as it is. Reads the file's header.
bool OutputChanges(const QString& path, TPicFormat format, const TOutputSettings& output);

// The metadata of the output file `file`, written in `format` with `pixels`: orientation 1
// (the pixels are upright) and the pixel dimensions where the file states them.
bool ApplyMetadataStep(QByteArray& file, TPicFormat format, const QString& metadataFrom,
                       const TMetadataSettings& filled, QSize pixels, QString* error);

}  // namespace imaging
