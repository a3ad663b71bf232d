/*
 * Makes test pictures and measures how far two pictures differ. PatternImage is the single source
 * of pictures. WritePattern saves it through Qt, or for GIF, TIFF, WebP and HEIF through a
 * temporary PNG handed to an outside tool, and WritePhotos calls WritePattern once per size.
 * GapBetween and Psnr compare decoded pictures channel by channel.
 */
#include "support/imagemaker.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QPainter>
#include <cmath>

#include "support/tempdata.h"

QImage PatternImage(int width, int height, bool alpha) {
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Each gradient spans the full range: at width 640, x=0 gives red 0 and x=639 gives
            // 255. std::max keeps a one-pixel-wide picture from dividing by zero.
            const int r = x * 255 / std::max(1, width - 1);
            const int g = y * 255 / std::max(1, height - 1);
            // Blue alternates in 8-pixel checks: x=8, y=0 gives 1, so 200; x=8, y=8 gives 0, so
            // 40.
            const int b = ((x / 8 + y / 8) % 2) ? 200 : 40;
            // Alpha runs from 64 at the left edge to 255 at the right.
            const int a = alpha ? 64 + (x * 191 / std::max(1, width - 1)) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    QPainter painter(&image);
    // The white mark covers the top-left fifth each way: 128 by 96 for a 640 by 480 picture, and
    // never less than one pixel.
    painter.fillRect(0, 0, std::max(1, width / 5), std::max(1, height / 5), Qt::white);
    return image;
}

void WritePattern(const QString& path, int width, int height, int jpegQuality,
                  const QString& options) {
    const QString ext = QFileInfo(path).suffix().toLower();
    const QImage image = PatternImage(width, height);
    // GIF goes through ImageMagick, TIFF, WebP and HEIF through the image library's own tool.
    const bool byVips = QStringList{"tif", "tiff", "webp", "heic", "heif", "avif"}.contains(ext);
    if (ext == QLatin1String("gif") || byVips) {
        const QString png = path + QStringLiteral(".src.png");
        ASSERT_TRUE(image.save(png, "PNG"));
        if (byVips) {
            // The save options are appended to the output path, as in "out.webp[Q=50]".
            RunTool(QStringLiteral("vips"), {QStringLiteral("copy"), png, path + options});
        } else {
            RunTool(QStringLiteral("convert"), {png, path});
        }
        QFile::remove(png);
        return;
    }
    const char* format = ext == QLatin1String("png")   ? "PNG"
                         : ext == QLatin1String("bmp") ? "BMP"
                                                       : "JPEG";
    // Any extension but png and bmp is written as JPEG. Only JPEG takes jpegQuality; the others
    // get -1, Qt's default.
    ASSERT_TRUE(image.save(path, format, format[0] == 'J' ? jpegQuality : -1))
        << path.toStdString();
}

QStringList WritePhotos(const QString& folder, const QList<QSize>& sizes) {
    QStringList paths;
    for (int i = 0; i < sizes.size(); ++i) {
        paths << QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i);
        WritePattern(paths.back(), sizes[i].width(), sizes[i].height());
    }
    return paths;
}

TPixelGap GapBetween(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    TPixelGap gap;
    // Different sizes or a null picture count as the largest gap on both measures.
    if (x.size() != y.size() || x.isNull()) {
        return {255, 255};  // nothing alike
    }
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (const int d : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                                qBlue(p[col]) - qBlue(q[col])}) {
                sum += std::abs(d);
                gap.Max = std::max(gap.Max, std::abs(d));
            }
        }
    }
    // The mean is per channel sample: a 2 by 1 pair whose differences sum to 30 gives 30 / 6 = 5.
    gap.Mean = static_cast<double>(sum) / (3.0 * x.width() * x.height());
    return gap;
}

QImage DecodedByVipsTool(const QString& path) {
    const QString png = path + QStringLiteral(".decoded.png");
    RunTool(QStringLiteral("vips"), {QStringLiteral("copy"), path, png});
    const QImage image(png);
    QFile::remove(png);
    return image;
}

QImage Coarse(const QImage& image, int factor) {
    // Integer division: 640 by 480 at factor 16 becomes 40 by 30.
    return image.scaled(image.width() / factor, image.height() / factor, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

double Psnr(const QImage& image, const QImage& reference) {
    const QImage x = image.convertToFormat(QImage::Format_RGB32);
    const QImage y = reference.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) {
        return 0;
    }
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            for (const int d : {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                                qBlue(p[col]) - qBlue(q[col])}) {
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    // Equal pictures give 99 rather than an infinite ratio. An mse of 1 gives 10*log10(65025),
    // about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
