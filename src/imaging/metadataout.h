#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include "imaging/formats.h"
#include "imaging/outputsettings.h"

namespace imaging {

// Gives an encoded output picture the metadata the user chose for it, from the photo it was
// made of. `file` holds the output (JPEG, PNG or WebP) as encoded, whatever metadata the
// encoder carried into it; `metadataFrom` is the photo's original file, the one source of the
// EXIF, XMP and IPTC that goes out, and it is only read. `filled` has its placeholders filled
// already. `pixels` is the output's size.
//
// Whatever the choice, the output keeps its own colour profile and resolution, its
// orientation becomes 1 (its pixels are upright), its EXIF pixel dimensions become `pixels`,
// and no thumbnail or preview of the unmarked photo goes out with it. WebP holds no IPTC: the
// same fields go out in its XMP. GIF and BMP hold none of this metadata and are left as they
// are.
//
// False, with a sentence in `error`, when the photo's metadata cannot be read or the output's
// cannot be written; `file` is then as it was.
bool WriteOutputMetadata(QByteArray& file, TPicFormat format, const QString& metadataFrom,
                         const TMetadataSettings& filled, QSize pixels, QString* error);

}  // namespace imaging
