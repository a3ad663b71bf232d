#include "imaging/exifpreview.h"

#include <QFile>
#include <QTransform>
#include <cstdlib>
#include <exiv2/exiv2.hpp>

#include "core/fsutil.h"
#include "imaging/jpegturn.h"

namespace imaging {

namespace {

// Previews are a few kilobytes to a few hundred; a larger one is not worth decoding here.
constexpr uint32_t kMaxPreviewBytes = 2 * 1024 * 1024;

QImage Upright(const QImage& image, long orientation) {
    QTransform turn;
    switch (orientation) {
        case 3:
            return image.transformed(turn.rotate(180));
        case 5:
            return image.transformed(turn.rotate(90)).mirrored(true, false);
        case 6:
            return image.transformed(turn.rotate(90));
        case 7:
            return image.transformed(turn.rotate(90)).mirrored(false, true);
        case 8:
            return image.transformed(turn.rotate(270));
        case 2:
            return image.mirrored(true, false);
        case 4:
            return image.mirrored(false, true);
        default:
            return image;
    }
}

// Whether the preview shows the whole photo: the same proportions, to within the rounding of
// a small picture.
bool SameProportions(QSize preview, QSize photo) {
    const qint64 cross = std::llabs(qint64(preview.width()) * photo.height() -
                                    qint64(preview.height()) * photo.width());
    // One pixel of rounding on the preview's longer side.
    return cross <= qint64(std::max(photo.width(), photo.height()));
}

long OrientationOf(const Exiv2::ExifData& exif) {
    const auto tag = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return tag != exif.end() && tag->count() > 0 ? tag->toLong() : 1;
}

// The EXIF block sits in the file's first segments: a few tens of kilobytes at most.
constexpr qint64 kHeadBytes = 256 * 1024;

}  // namespace

std::optional<QImage> ReadExifPreview(const QString& path, int box, QSize upright) {
    if (upright.isEmpty()) {
        return std::nullopt;
    }
    QFile file;
    if (!OpenForReading(file, path)) {
        return std::nullopt;
    }
    // Only the EXIF block is parsed, never the rest of the metadata: the library's XMP side
    // keeps shared state that other workers' reads use at the same time.
    const QByteArray block = JpegExifBlock(file.read(kHeadBytes));
    if (block.size() <= 6) {
        return std::nullopt;
    }
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(block.constData()) + 6,
                                  static_cast<uint32_t>(block.size() - 6));
        const Exiv2::DataBuf thumb = Exiv2::ExifThumbC(exif).copy();
        if (thumb.size_ <= 0 || static_cast<uint32_t>(thumb.size_) > kMaxPreviewBytes) {
            return std::nullopt;
        }
        QImage picture;
        if (!picture.loadFromData(thumb.pData_, static_cast<int>(thumb.size_), "JPEG") ||
            std::max(picture.width(), picture.height()) < box) {
            return std::nullopt;
        }
        picture = Upright(picture, OrientationOf(exif));
        if (!SameProportions(picture.size(), upright)) {
            return std::nullopt;
        }
        return picture;
    } catch (const std::exception&) {
        // A block the library cannot parse has no preview to offer; the photo itself is read
        // the usual way, which says what is wrong with it.
    }
    return std::nullopt;
}

}  // namespace imaging
