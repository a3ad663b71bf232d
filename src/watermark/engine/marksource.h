#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/overlay.h"
#include "watermark/engine/placeholders.h"
#include "watermark/engine/wtminfo.h"

// Automatic colours judge a photo by a small copy of it that fits this box, unless the strip
// holds a smaller one: a few hundred pixels tell the brightness of any region a layer covers.
inline constexpr int kInkSampleBox = 256;

// Everything Apply drew one photo's marks from, taken as it drew them, so that they can be
// drawn again for another size long after the page's layers have changed.
struct TMarkRecipe {
    struct TLayer {
        QString Caption;  // names the layer when its text cannot be drawn
        TWTMInfo Info;    // switched on, with content, as rendered on the photo
        QImage Picture;   // a picture layer's picture; null for texts
        // Where the layer lay before it was drawn: a layer with no alignment stays there.
        QPoint KeptAt;
        // The photo's own placement by hand, in the photo's pixels as Apply saw them.
        std::optional<QPoint> PlacedAt;
    };
    std::vector<TLayer> Layers;  // bottom to top
    QSize Size;                  // of the photo Apply drew them on
    TPhotoFacts Facts;           // what the texts quote of the photo
    double Dpi = 96.0;
    // The box of the small copy automatic colours were judged by.
    QSize InkBox{kInkSampleBox, kInkSampleBox};
};

// The watermark layers of one Apply, drawn again for a photo of any size as Apply would
// have drawn them had the photo had that size: sizes and alignments follow the new size, a
// placement by hand keeps its place relative to the photo, and automatic colours are picked
// from the pixels given. A photo marked again over an earlier Apply draws the earlier marks
// first (`below`), and the new ones judge their colours from the photo with those on it.
//
// Immutable once made; every call draws on an engine of its own, so workers may call it at
// once.
class TWTMMarkSource final : public TMarkSource {
public:
    TWTMMarkSource(TMarkRecipe recipe, std::shared_ptr<const TMarkSource> below);

    std::vector<TPhotoOverlay> OverlaysFor(const QImage& photo, QString* error) const override;

    const TMarkRecipe& Recipe() const { return FRecipe; }

private:
    const TMarkRecipe FRecipe;
    const std::shared_ptr<const TMarkSource> FBelow;
};
