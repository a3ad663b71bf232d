/*
 * Converts pictures between vips images and QImage, opens files with the loader for their format,
 * and turns library failures into text. VipsToQImage brings any image to 8-bit sRGB with three or
 * four bands before wrapping its buffer. QImageToVips packs Qt pixels into tight RGB888 or
 * RGBA8888 rows and reads them in place or copies them. VipsErrorText clears the library's error
 * buffer, so it belongs right after the call that failed.
 */
#include "imaging/vipsqimage.h"

#include <glib.h>

#include <cstring>

namespace imaging {

QImage VipsToQImage(const vips::VImage& source) {
    vips::VImage image = source;
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    // Casting covers a format that colourspace left unchanged.
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    // Only the first four bands are kept: a five-band image becomes RGB with its fourth band read
    // as alpha.
    if (image.bands() > 4) {
        image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    }
    const bool alpha = image.bands() == 4;
    const int w = image.width();
    const int h = image.height();
    size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    // The QImage owns the library's buffer from here and frees it with g_free.
    const QImage wrapped(static_cast<uchar*>(pixels), w, h,
                         static_cast<qsizetype>(w) * image.bands(),
                         alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, g_free, pixels);
    // With alpha the result is a converted copy, so only the RGB888 case keeps holding the
    // library's buffer.
    return alpha ? wrapped.convertToFormat(QImage::Format_ARGB32_Premultiplied) : wrapped;
}

vips::VImage QImageToVips(const QImage& image, QImage* backing) {
    const bool alpha = image.hasAlphaChannel();
    const QImage packed =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(packed.width()) * static_cast<size_t>(bands);
    const size_t total = rowBytes * static_cast<size_t>(packed.height());
    VipsImage* raw = nullptr;
    // In place only when Qt adds no row padding: a 10-pixel RGB888 row is 30 bytes, which Qt pads
    // to 32, so it takes the copying path.
    if (backing && static_cast<size_t>(packed.bytesPerLine()) == rowBytes) {
        *backing = packed;
        raw = vips_image_new_from_memory(backing->constBits(), total, packed.width(),
                                         packed.height(), bands, VIPS_FORMAT_UCHAR);
    } else {
        QByteArray buffer(static_cast<qsizetype>(total), Qt::Uninitialized);
        for (int y = 0; y < packed.height(); ++y) {
            std::memcpy(buffer.data() + rowBytes * static_cast<size_t>(y), packed.constScanLine(y),
                        rowBytes);
        }
        // The copying variant is needed because `buffer` is freed when this function returns.
        raw = vips_image_new_from_memory_copy(buffer.constData(), total, packed.width(),
                                              packed.height(), bands, VIPS_FORMAT_UCHAR);
    }
    if (!raw) {
        throw vips::VError();
    }
    vips::VImage result(raw);
    // The interpretation is set to sRGB, so VipsToQImage skips its colourspace step for these
    // images.
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

vips::VImage OpenWithVips(TPicFormat format, const QByteArray& fileName, vips::VOption* options) {
    const char* name = fileName.constData();
    switch (format) {
        case TPicFormat::Jpeg:
            return vips::VImage::jpegload(name, options);
        case TPicFormat::Png:
            return vips::VImage::pngload(name, options);
        case TPicFormat::Gif:
            return vips::VImage::gifload(name, options);
        case TPicFormat::Tiff:
            return vips::VImage::tiffload(name, options);
        case TPicFormat::Webp:
            return vips::VImage::webpload(name, options);
        case TPicFormat::Heif:
            return vips::VImage::heifload(name, options);
        default:
            delete options;  // what a call would have taken over
            throw vips::VError("not a format the image library reads here");
    }
}

QString VipsErrorText(const std::exception& e) {
    vips_error_clear();
    QString text = QString::fromUtf8(e.what()).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("; "));
    return text.isEmpty() ? QStringLiteral("the image library failed") : text;
}

int ExifOrientation(const vips::VImage& image) {
    // A type of 0 means the image carries no orientation field.
    if (image.get_typeof(VIPS_META_ORIENTATION) == 0) {
        return 1;
    }
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

}  // namespace imaging
