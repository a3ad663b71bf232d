#include "imaging/exportsize.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

// `side` scaled by num/den, to the nearest pixel, halves up; at least 1.
qint64 Scaled(qint64 side, qint64 num, qint64 den) {
    return std::max<qint64>(1, (2 * side * num + den) / (2 * den));
}

QSize Clamped(qint64 w, qint64 h) {
    constexpr qint64 kMax = 10'000'000;  // past any picture the program can hold
    return {static_cast<int>(std::clamp<qint64>(w, 1, kMax)),
            static_cast<int>(std::clamp<qint64>(h, 1, kMax))};
}

// The photo with its width (or height) set to `to` pixels and the other side in proportion.
QSize WithSide(qint64 w, qint64 h, bool widthSide, qint64 to) {
    return widthSide ? Clamped(to, Scaled(h, to, w)) : Clamped(Scaled(w, to, h), to);
}

QSize Fit(qint64 w, qint64 h, qint64 maxW, qint64 maxH) {
    // The width meets its bound first when maxW / w <= maxH / h.
    const bool widthBound = maxW * h <= maxH * w;
    QSize out = WithSide(w, h, widthBound, widthBound ? maxW : maxH);
    return {std::min<int>(out.width(), static_cast<int>(maxW)),
            std::min<int>(out.height(), static_cast<int>(maxH))};
}

QSize Megapixels(qint64 w, qint64 h, double megapixels) {
    const double scale = std::sqrt(megapixels * 1e6 / static_cast<double>(w * h));
    return Clamped(std::llround(static_cast<double>(w) * scale),
                   std::llround(static_cast<double>(h) * scale));
}

QSize Target(qint64 w, qint64 h, const TExportSize& size) {
    switch (size.Mode) {
        case TSizeMode::LongEdge:
            return size.Edge > 0 ? WithSide(w, h, w >= h, size.Edge) : QSize(w, h);
        case TSizeMode::ShortEdge:
            return size.Edge > 0 ? WithSide(w, h, w <= h, size.Edge) : QSize(w, h);
        case TSizeMode::FitInside:
            return size.Width > 0 && size.Height > 0 ? Fit(w, h, size.Width, size.Height)
                                                     : QSize(w, h);
        case TSizeMode::Megapixels:
            return size.Megapixels > 0 ? Megapixels(w, h, size.Megapixels) : QSize(w, h);
        case TSizeMode::Original:
            break;
    }
    return QSize(w, h);
}

}  // namespace

QSize ExportTarget(QSize source, const TExportSize& size) {
    const qint64 w = std::max(1, source.width());
    const qint64 h = std::max(1, source.height());
    const QSize target = Target(w, h, size);
    if (size.DontEnlarge && (target.width() > w || target.height() > h)) {
        return QSize(static_cast<int>(w), static_cast<int>(h));
    }
    return target;
}

}  // namespace imaging
