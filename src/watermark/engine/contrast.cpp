/*
 * Chooses between dark and light letters for text boxes from the brightness of a small copy of the
 * photo, and builds the boxes those choices ask for. MeanLuma averages the luma of the small
 * pixels under a region, PickInk turns that into a choice, and DecideInks does so for each glyph
 * cell given by TInkCells.Edges. OverallInk folds the cells into one choice or aiMixedText.
 * PickOverlays applies this for each photo: a light result takes the light overlay whole, and a
 * mixed one splices light columns into the dark box with MixInks and rescales it to its placed
 * rectangle.
 */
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
    // The region is clipped to the photo first. A null sample, an empty photo or a region outside
    // the photo reads as mid-grey, which PickInk treats as inside the margin.
    if (shrunk.isNull() || region.isEmpty() || photoSize.isEmpty()) {
        return 128.0;
    }
    // These are sample pixels per photo pixel. For example, a 4000-wide photo with a 400-wide
    // sample gives sx 0.1, so photo columns 1000..1099 read sample columns 100 up to 110 (ceil of
    // 1100 x 0.1).
    const double sx = static_cast<double>(shrunk.width()) / photoSize.width();
    const double sy = static_cast<double>(shrunk.height()) / photoSize.height();
    // Every small pixel the region touches, at least one.
    const int x0 =
        std::clamp(static_cast<int>(std::floor(region.left() * sx)), 0, shrunk.width() - 1);
    const int y0 =
        std::clamp(static_cast<int>(std::floor(region.top() * sy)), 0, shrunk.height() - 1);
    // Clamping x1 and y1 to at least one past x0 and y0 reads one pixel for a region narrower than
    // a sample pixel, and keeps the division below off zero.
    const int x1 =
        std::clamp(static_cast<int>(std::ceil((region.right() + 1) * sx)), x0 + 1, shrunk.width());
    const int y1 = std::clamp(static_cast<int>(std::ceil((region.bottom() + 1) * sy)), y0 + 1,
                              shrunk.height());
    // The sample is converted to RGB32 so that each scanline can be read as QRgb values.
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

// With kContrastMargin at 24, a luma of 152 or more gives dark text and one of 104 or less gives
// light text. Between those, a light style font colour gives light text.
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

// aiDarkText is black on white and aiLightText the reverse. Any other value, aiMixedText included,
// takes the style's own colours.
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

std::vector<int32_t> DecideInks(const QImage& sample, QSize photoSize, const TInkCells& cells) {
    const auto pickOver = [&](QRect region) {
        return PickInk(MeanLuma(sample, photoSize, region), cells.StyleFontColor);
    };
    // With fewer than two edges there are no cells, so a single pick covers the whole region.
    if (cells.Edges.size() < 2) {
        return {pickOver(cells.Region)};
    }
    std::vector<int32_t> picks;
    picks.reserve(cells.Edges.size() - 1);
    for (size_t i = 0; i + 1 < cells.Edges.size(); ++i) {
        // Cell i spans Edges[i] to Edges[i+1]-1. The max keeps two equal edges, such as 10 and 10,
        // to the one column 10 instead of an inverted rectangle.
        const QRect column(
            QPoint(cells.Edges[i], cells.Region.top()),
            QPoint(std::max(cells.Edges[i], cells.Edges[i + 1] - 1), cells.Region.bottom()));
        const QRect under = column & cells.Region;
        // A glyph past the photo's edge has nothing under it but what the box covers.
        picks.push_back(pickOver(under.isEmpty() ? cells.Region : under));
    }
    return picks;
}

int32_t OverallInk(const std::vector<int32_t>& picks) {
    // An empty list counts as dark, the colour automatic layers are drawn in first.
    if (picks.empty()) {
        return aiDarkText;
    }
    // Any disagreement, for example dark, light, dark, gives aiMixedText.
    const bool same = std::all_of(picks.begin(), picks.end(),
                                  [&picks](int32_t pick) { return pick == picks.front(); });
    return same ? picks.front() : aiMixedText;
}

QImage MixInks(const QImage& dark, const QImage& light, QRect placed, const std::vector<int>& edges,
               const std::vector<int32_t>& picks) {
    // Mismatched box sizes, a zero-width placement, or edges that are not one more than the picks
    // leave the dark box unchanged.
    if (dark.isNull() || light.size() != dark.size() || placed.width() <= 0 ||
        edges.size() != picks.size() + 1) {
        return dark;
    }
    QImage mixed = dark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage from = light.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // These are box pixels per photo pixel. For example, a 200-wide box placed 400 wide gives 0.5,
    // so photo column placed.left()+100 maps to box column 50.
    const double perPixel = static_cast<double>(dark.width()) / placed.width();
    const auto boxX = [&](int photoX) {
        return std::clamp(static_cast<int>(std::lround((photoX - placed.left()) * perPixel)), 0,
                          dark.width());
    };
    for (size_t i = 0; i < picks.size(); ++i) {
        // Only light cells are copied, because the dark box already holds the dark ones.
        if (picks[i] != aiLightText) {
            continue;
        }
        // The outer cells reach to the box's edges, the margins and a band's sides with them.
        const int x0 = i == 0 ? 0 : boxX(edges[i]);
        const int x1 = i + 1 == picks.size() ? dark.width() : boxX(edges[i + 1]);
        // The `x1 > x0` test skips a cell that rounds to no columns.
        for (int y = 0; y < mixed.height() && x1 > x0; ++y) {
            auto* out = reinterpret_cast<QRgb*>(mixed.scanLine(y));
            const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y));
            std::copy(in + x0, in + x1, out + x0);
        }
    }
    return mixed;
}

QImage ScaledToPlace(const QImage& box, QSize place) {
    return box.size() == place ? box
                               : box.scaled(place, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void PickOverlays(std::vector<TPhotoOverlay>& overlays, const std::vector<TInkChoice>& choices,
                  const QImage& shrunk, QSize photoSize) {
    for (const TInkChoice& choice : choices) {
        // A choice whose Index lies outside the list is skipped.
        if (choice.Index >= overlays.size()) {
            continue;
        }
        const std::vector<int32_t> picks = DecideInks(shrunk, photoSize, choice.Cells);
        const int32_t overall = OverallInk(picks);
        // A dark result leaves the dark overlay already in the list.
        if (overall == aiLightText) {
            overlays[choice.Index] = choice.Light;
        } else if (overall == aiMixedText) {
            // Only the image is replaced; the dark overlay keeps its position, opacity and other
            // fields.
            overlays[choice.Index].Image = ScaledToPlace(
                MixInks(choice.DarkBox, choice.LightBox, choice.Placed, choice.Cells.Edges, picks),
                choice.Placed.size());
        }
    }
}
