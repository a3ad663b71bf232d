#include "imaging/vipsqimage.h"

#include <glib.h>

#include <cstring>
#include <memory>

namespace imaging {

QImage VipsToQImage(const vips::VImage& source) {
    vips::VImage image = source;
    if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR);
    }
    if (image.bands() > 4) {
        image = image.extract_band(0, vips::VImage::option()->set("n", 4));
    }
    const bool alpha = image.bands() == 4;
    const int bands = image.bands();
    size_t size = 0;
    std::unique_ptr<void, decltype(&g_free)> pixels(image.write_to_memory(&size), &g_free);
    const int w = image.width();
    const int h = image.height();
    QImage result(w, h, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const auto* src = static_cast<const uchar*>(pixels.get());
    const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bands);
    for (int y = 0; y < h; ++y) {
        std::memcpy(result.scanLine(y), src + rowBytes * static_cast<size_t>(y), rowBytes);
    }
    return result.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied
                                        : QImage::Format_RGB32);
}

vips::VImage QImageToVips(const QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    const QImage packed =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int bands = alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(packed.width()) * static_cast<size_t>(bands);
    QByteArray buffer(static_cast<qsizetype>(rowBytes * static_cast<size_t>(packed.height())),
                      Qt::Uninitialized);
    for (int y = 0; y < packed.height(); ++y) {
        std::memcpy(buffer.data() + rowBytes * static_cast<size_t>(y), packed.constScanLine(y),
                    rowBytes);
    }
    VipsImage* raw =
        vips_image_new_from_memory_copy(buffer.constData(), static_cast<size_t>(buffer.size()),
                                        packed.width(), packed.height(), bands, VIPS_FORMAT_UCHAR);
    if (!raw) {
        throw vips::VError();
    }
    vips::VImage result(raw);
    return result.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QString VipsErrorText(const vips::VError& e) {
    vips_error_clear();
    QString text = QString::fromUtf8(e.what()).trimmed();
    text.replace(QLatin1Char('\n'), QLatin1String("; "));
    return text.isEmpty() ? QStringLiteral("the image library failed") : text;
}

}  // namespace imaging
