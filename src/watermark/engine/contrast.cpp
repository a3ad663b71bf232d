#include "watermark/engine/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

double Luma(int r, int g, int b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

}  // namespace

double MeanLuma(const QImage& shrunk, QSize photoSize, QRect region) {
    region &= QRect(QPoint(0, 0), photoSize);
    if (shrunk.isNull() || region.isEmpty() || photoSize.isEmpty()) {
        return 128.0;
    }
    const double sx = static_cast<double>(shrunk.width()) / photoSize.width();
    const double sy = static_cast<double>(shrunk.height()) / photoSize.height();
    // Every small pixel the region touches, at least one.
    const int x0 =
        std::clamp(static_cast<int>(std::floor(region.left() * sx)), 0, shrunk.width() - 1);
    const int y0 =
        std::clamp(static_cast<int>(std::floor(region.top() * sy)), 0, shrunk.height() - 1);
    const int x1 =
        std::clamp(static_cast<int>(std::ceil((region.right() + 1) * sx)), x0 + 1, shrunk.width());
    const int y1 = std::clamp(static_cast<int>(std::ceil((region.bottom() + 1) * sy)), y0 + 1,
                              shrunk.height());
    const QImage rgb = shrunk.format() == QImage::Format_RGB32
                           ? shrunk
                           : shrunk.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = x0; x < x1; ++x) {
            sum += Luma(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
        }
    }
    return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

int32_t PickInk(double luma, uint32_t styleFontColor) {
    if (luma >= 128.0 + kContrastMargin) {
        return aiDarkText;
    }
    if (luma <= 128.0 - kContrastMargin) {
        return aiLightText;
    }
    const QColor own = ColorFromBGR(styleFontColor);
    return Luma(own.red(), own.green(), own.blue()) >= 128.0 ? aiLightText : aiDarkText;
}

TBoxInk InkFor(int32_t autoInk, const TTxtPreset& style) {
    switch (autoInk) {
        case aiDarkText:
            return {kBlack, kWhite, kWhite};
        case aiLightText:
            return {kWhite, kBlack, kBlack};
        default:
            return StyleInk(style);
    }
}

void PickOverlays(std::vector<TPhotoOverlay>& overlays, const std::vector<TInkChoice>& choices,
                  const QImage& shrunk, QSize photoSize) {
    for (const TInkChoice& choice : choices) {
        const double luma = MeanLuma(shrunk, photoSize, choice.Region);
        if (choice.Index < overlays.size() && PickInk(luma, choice.StyleFontColor) == aiLightText) {
            overlays[choice.Index] = choice.Light;
        }
    }
}
