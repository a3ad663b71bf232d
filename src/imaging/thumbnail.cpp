#include "imaging/thumbnail.h"

#include <QDir>
#include <QFile>

#include "core/fsutil.h"
#include "imaging/exifpreview.h"
#include "imaging/formats.h"
#include "imaging/picture.h"
#include "imaging/sharedthumbs.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

using vips::VImage;

namespace {

QString CannotRead(const QString& path, const QString& why) {
    return QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), why);
}

// What the header says of the photo: its size as the user sees it, or why it is refused
// before any pixel is read.
struct THeader {
    TPicFormat Format = TPicFormat::Unknown;
    QSize Original;
    QString Problem;
    bool Damaged = false;  // the file itself is at fault, not a limit the user can change
};

THeader ReadHeader(const QString& path) {
    THeader header;
    header.Format = FormatFromContent(path);
    header.Damaged = true;
    if (header.Format == TPicFormat::Unknown) {
        header.Problem = QStringLiteral("not a %1 picture").arg(KnownFormatNames());
        return header;
    }
    const std::optional<QSize> original = ReadPictureSize(path);
    if (!original) {
        header.Problem = QStringLiteral("damaged picture header");
        return header;
    }
    header.Original = *original;
    if (header.Format == TPicFormat::Jpeg && !JpegHasEnd(path)) {
        header.Problem = QStringLiteral("the file is cut short (its picture data does not end)");
        return header;
    }
    header.Damaged = false;
    header.Problem = PixelLimitProblem(*original);
    return header;
}

// The pixels' part: shrink-on-load where the format allows. False with the reason.
std::optional<QImage> DecodeThumbnail(const QString& path, TPicFormat format, int boxWidth,
                                      int boxHeight, QString* error) {
    auto options = [&] {
        return VImage::option()
            ->set("height", std::max(1, boxHeight))
            ->set("size", VIPS_SIZE_DOWN)
            // Loader options travel in the option string when loading from a source.
            ->set("option_string", "fail_on=truncated");
    };
    try {
        VImage thumb;
        if (format == TPicFormat::Bmp) {
            TPicture picture;
            if (!picture.Load(path, TLoadBy::Content, error)) {
                return std::nullopt;
            }
            thumb = QImageToVips(picture.ToQImage())
                        .thumbnail_image(std::max(1, boxWidth),
                                         VImage::option()
                                             ->set("height", std::max(1, boxHeight))
                                             ->set("size", VIPS_SIZE_DOWN)
                                             ->set("no_rotate", true));
        } else {
            // A source, not a file name: the library would read "[...]" in a name as options.
            const QByteArray name = NativePath(path);
            thumb = VImage::thumbnail_source(vips::VSource::new_from_file(name.constData()),
                                             std::max(1, boxWidth), options());
        }
        return VipsToQImage(thumb);
    } catch (const std::exception& e) {
        if (error) {
            *error = CannotRead(path, VipsErrorText(e));
        }
        return std::nullopt;
    }
}

// A picture from elsewhere, fitted into the box as a thumbnail the program made would be.
QImage FitInto(const QImage& image, int boxWidth, int boxHeight) {
    const QSize box(std::max(1, boxWidth), std::max(1, boxHeight));
    if (image.width() <= box.width() && image.height() <= box.height()) {
        return image;
    }
    // Qt's own scaling: a few pixels off the box, and no second image pipeline per photo
    // beside the decode on the add run's workers.
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<TThumbnail> MakeThumbnail(const QString& path, int boxWidth, int boxHeight,
                                        QString* error) {
    return MakeBatchThumbnail(path, boxWidth, boxHeight, TThumbSource::Decode, error);
}

std::optional<TThumbnail> MakeBatchThumbnail(const QString& path, int boxWidth, int boxHeight,
                                             TThumbSource source, QString* error) {
    EnsureStarted();
    const bool shared = source == TThumbSource::SharedCache;
    if (shared) {
        if (const std::optional<QString> failed = ThumbnailFailure(path)) {
            if (error) {
                *error = *failed;
            }
            return std::nullopt;
        }
    }
    const THeader header = ReadHeader(path);
    if (!header.Problem.isEmpty()) {
        const QString why = CannotRead(path, header.Problem);
        if (shared && header.Damaged) {
            WriteThumbnailFailure(path, why);
        }
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    if (shared) {
        // Large enough for the view, or the photo's whole size when it is smaller.
        const int wanted = std::min(std::max(boxWidth, boxHeight),
                                    std::max(header.Original.width(), header.Original.height()));
        std::optional<QImage> found = ReadSharedThumbnail(path, wanted);
        if (!found && header.Format == TPicFormat::Jpeg) {
            found = ReadExifPreview(path, wanted, header.Original);
        }
        if (found && std::max(found->width(), found->height()) >= wanted) {
            // The formats a thumbnail the program makes comes in.
            const QImage::Format format = found->hasAlphaChannel()
                                              ? QImage::Format_ARGB32_Premultiplied
                                              : QImage::Format_RGB888;
            return TThumbnail{FitInto(found->convertToFormat(format), boxWidth, boxHeight),
                              header.Original};
        }
    }
    // A view's box is often a little smaller than the cache's smallest size: the thumbnail is
    // made at that size, so that it can go into the cache, and then fitted into the box.
    const int cacheSize = shared ? SmallestSharedSize() : 0;
    QString why;
    std::optional<QImage> made = DecodeThumbnail(path, header.Format, std::max(boxWidth, cacheSize),
                                                 std::max(boxHeight, cacheSize), &why);
    if (!made) {
        if (shared) {
            WriteThumbnailFailure(path, why);
        }
        if (error) {
            *error = why;
        }
        return std::nullopt;
    }
    if (shared) {
        WriteSharedThumbnail(path, *made, header.Original);
    }
    return TThumbnail{FitInto(*made, boxWidth, boxHeight), header.Original};
}

QImage ShrinkToBox(const QImage& image, int boxWidth, int boxHeight) {
    if (image.isNull()) {
        return QImage();
    }
    EnsureStarted();
    try {
        QImage backing;  // read in place while the thumbnail is made
        const VImage pixels = QImageToVips(image, &backing);
        return VipsToQImage(pixels.thumbnail_image(std::max(1, boxWidth),
                                                   VImage::option()
                                                       ->set("height", std::max(1, boxHeight))
                                                       ->set("size", VIPS_SIZE_DOWN)
                                                       ->set("no_rotate", true)));
    } catch (const std::exception&) {
        return QImage();
    }
}

}  // namespace imaging
