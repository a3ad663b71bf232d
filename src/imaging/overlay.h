#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// A picture drawn over a photo at a photo position (it may reach past the edges), repeated
// RepeatX x RepeatY times, blended at Opacity/255 x its own alpha.
//
// Repeats lie Step apart (the picture's own size when Step is empty). With a Stagger, each
// repeat holds the picture a second time, that far from the first: tiles on a diagonal
// grid, kept as one tile rather than a block of four cells that is mostly empty.
struct TPhotoOverlay {
    QImage Image;  // ARGB32 premultiplied
    QPoint Pos;
    int Opacity = 255;
    int RepeatX = 1;
    int RepeatY = 1;
    QSize Step;
    QPoint Stagger;
};

// Calls `draw` with the top-left corner of every copy of the overlay's picture that reaches
// into `area`, row of repeats by row.
void ForEachCopy(const TPhotoOverlay& o, const QRect& area,
                 const std::function<void(QPoint)>& draw);

// Draws the overlays, bottom to top, onto `target`, which shows the photo's area `area`.
void DrawOverlays(QImage& target, const QRect& area, const std::vector<TPhotoOverlay>& overlays);

// A file as it was when it was read or written: its size and last change, to the nanosecond.
// Size -1: no such file.
struct TFileStamp {
    qint64 Size = -1;
    qint64 Changed = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const QString& path);

// Draws a batch's marks again for a photo of another size, as Apply would have drawn them
// had the photo had that size when it ran: sizes, places and automatic colours follow the
// new size. Called from any worker, so it reads only what it was given when it was made.
class TMarkSource {
public:
    virtual ~TMarkSource() = default;
    // `photo`: the photo's pixels at `size`, for the layers that read them (automatic
    // colours). The marks bottom to top; empty with `error` said when they cannot be drawn.
    virtual std::vector<TPhotoOverlay> OverlaysFor(const QImage& photo, QString* error) const = 0;
};

// How a watermarked working copy was made: the file whose pixels the marks were drawn over,
// and the marks. A save in another quality or format draws them over that file again, so the
// photo is encoded with loss once on its way out; a save at another size draws them again for
// that size over that file resized. It holds only while both files are as they were when the
// copy was written.
struct TMarkedFrom {
    QString Base;
    TFileStamp BaseStamp;
    std::vector<TPhotoOverlay> Overlays;  // bottom to top
    // The same marks for another size; null where they cannot be drawn again.
    std::shared_ptr<const TMarkSource> Source;
    QString Copy;
    TFileStamp CopyStamp;

    // Whether `current` is the copy these marks made, and neither file has changed since.
    bool HoldsFor(const QString& current) const;
};
