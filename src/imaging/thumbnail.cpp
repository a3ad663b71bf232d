#include "imaging/thumbnail.h"

#include <QDir>
#include <QFile>

#include "core/fsutil.h"
#include "imaging/formats.h"
#include "imaging/picture.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

using vips::VImage;

std::optional<TThumbnail> MakeThumbnail(const QString& path, int boxWidth, int boxHeight,
                                        QString* error) {
    EnsureStarted();
    auto fail = [&](const QString& why) {
        if (error) {
            *error = QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), why);
        }
        return std::nullopt;
    };
    const TPicFormat format = FormatFromContent(path);
    if (format == TPicFormat::Unknown) {
        return fail(QStringLiteral("not a %1 picture").arg(KnownFormatNames()));
    }
    const std::optional<QSize> original = ReadPictureSize(path);
    if (!original) {
        return fail(QStringLiteral("damaged picture header"));
    }
    if (const QString problem = PixelLimitProblem(*original); !problem.isEmpty()) {
        return fail(problem);
    }
    if (format == TPicFormat::Jpeg && !JpegHasEnd(path)) {
        return fail(QStringLiteral("the file is cut short (its picture data does not end)"));
    }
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
            QString why;
            if (!picture.Load(path, TLoadBy::Content, &why)) {
                if (error) {
                    *error = why;
                }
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
        return TThumbnail{VipsToQImage(thumb), *original};
    } catch (const std::exception& e) {
        return fail(VipsErrorText(e));
    }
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
