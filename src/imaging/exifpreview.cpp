#include "imaging/exifpreview.h"

#include <QTransform>
#include <cstdlib>
#include <exiv2/exiv2.hpp>

#include "core/fsutil.h"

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

}  // namespace

std::optional<QImage> ReadExifPreview(const QString& path, int box, QSize upright) {
    if (upright.isEmpty()) {
        return std::nullopt;
    }
    try {
        const QByteArray name = NativePath(path);
        auto image = Exiv2::ImageFactory::open(std::string(name.constData(), name.size()));
        if (image.get() == nullptr) {
            return std::nullopt;
        }
        image->readMetadata();
        Exiv2::PreviewManager previews(*image);
        // Listed from the smallest up.
        for (const Exiv2::PreviewProperties& p : previews.getPreviewProperties()) {
            if (std::max(p.width_, p.height_) < static_cast<uint32_t>(box) ||
                p.size_ > kMaxPreviewBytes || p.mimeType_ != "image/jpeg") {
                continue;
            }
            const Exiv2::PreviewImage preview = previews.getPreviewImage(p);
            QImage picture;
            if (!picture.loadFromData(preview.pData(), static_cast<int>(preview.size()), "JPEG")) {
                continue;
            }
            picture = Upright(picture, OrientationOf(image->exifData()));
            if (!SameProportions(picture.size(), upright)) {
                continue;
            }
            return picture;
        }
    } catch (const std::exception&) {
        // A file whose metadata cannot be read has no preview to offer; the photo itself
        // is read the usual way, which says what is wrong with it.
    }
    return std::nullopt;
}

}  // namespace imaging
