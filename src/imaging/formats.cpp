#include "imaging/formats.h"

#include <atomic>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <vips/vips8>

#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

TPicFormat FormatFromExtension(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif") {
        return TPicFormat::Jpeg;
    }
    if (ext == u"png") {
        return TPicFormat::Png;
    }
    if (ext == u"gif") {
        return TPicFormat::Gif;
    }
    if (ext == u"bmp" || ext == u"dib") {
        return TPicFormat::Bmp;
    }
    return TPicFormat::Unknown;
}

TPicFormat FormatFromContent(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return TPicFormat::Unknown;
    }
    return FormatFromBytes(file.read(8));
}

TPicFormat FormatFromBytes(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF")) {
        return TPicFormat::Jpeg;
    }
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        return TPicFormat::Png;
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return TPicFormat::Gif;
    }
    if (head.startsWith("BM") && head.size() >= 6) {
        return TPicFormat::Bmp;
    }
    return TPicFormat::Unknown;
}

namespace {
std::atomic<qint64> gPixelLimit{kDefaultPixelLimit};
}

qint64 PixelLimit() {
    return gPixelLimit.load(std::memory_order_relaxed);
}

void SetPixelLimit(qint64 pixels) {
    gPixelLimit.store(pixels > 0 ? pixels : kDefaultPixelLimit, std::memory_order_relaxed);
}

QString PixelLimitProblem(QSize size, const QString& subject) {
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 limit = PixelLimit();
    if (pixels <= limit) {
        return QString();
    }
    return QStringLiteral("%1 is %2x%3, more than the %4 megapixels this program takes")
        .arg(subject)
        .arg(size.width())
        .arg(size.height())
        .arg(QString::number(double(limit) / 1e6, 'g', 6));
}

std::optional<QSize> ReadPictureSize(const QString& path) {
    const TPicFormat format = FormatFromContent(path);
    if (format == TPicFormat::Bmp) {
        QImageReader reader(path, "bmp");
        const QSize size = reader.size();
        return size.isValid() ? std::optional<QSize>(size) : std::nullopt;
    }
    if (format == TPicFormat::Unknown) {
        return std::nullopt;
    }
    EnsureStarted();
    const QByteArray name = QFile::encodeName(path);
    try {
        // Loaders read the header only; pixels are decoded when first asked for.
        vips::VImage image = format == TPicFormat::Jpeg  ? vips::VImage::jpegload(name.constData())
                             : format == TPicFormat::Png ? vips::VImage::pngload(name.constData())
                                                         : vips::VImage::gifload(name.constData());
        QSize size(image.width(), image.height());
        if (ExifOrientation(image) >= 5) {
            size.transpose();  // a quarter turn upright
        }
        return size;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace imaging
