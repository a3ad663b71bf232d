/*
 * Draws tiled overlay pictures onto a region of a photo, and records files by size and last
 * change. ForEachCopy walks an overlay's grid of repeats and hands each copy that touches the area
 * to a callback. DrawOverlays uses it with a painter shifted into photo coordinates. StampOf and
 * HoldsFor tell whether a marked copy and its base file are unchanged.
 */
#include "imaging/overlay.h"

#include <QPainter>

#include <QFile>

#include <algorithm>
#include <filesystem>
#include "core/fsutil.h"

void ForEachCopy(const TPhotoOverlay& o, const QRect& area,
                 const std::function<void(QPoint)>& draw) {
    const QSize size = o.Image.size();
    if (size.isEmpty()) {
        return;
    }
    const QSize step = o.Step.isEmpty() ? size : o.Step;
    const std::vector<QPoint> within = o.Stagger.isNull()
                                           ? std::vector<QPoint>{QPoint()}
                                           : std::vector<QPoint>{QPoint(), o.Stagger};
    // Only the repeats that can reach into the area are visited.
    const int firstX = std::max(0, (area.left() - o.Pos.x()) / step.width() - 1);
    // Division finds the repeat that holds the area's edge, and the -1 steps one repeat further
    // back. Example: Pos 0, step 100, area top 250 gives 250/100-1 = 1, so rows start at y 100.
    const int firstY = std::max(0, (area.top() - o.Pos.y()) / step.height() - 1);
    for (int j = firstY; j < o.RepeatY; ++j) {
        const int y = o.Pos.y() + j * step.height();
        if (y > area.bottom()) {
            break;
        }
        for (int i = firstX; i < o.RepeatX; ++i) {
            const int x = o.Pos.x() + i * step.width();
            if (x > area.right()) {
                break;
            }
            for (const QPoint& offset : within) {
                const QRect copy(QPoint(x, y) + offset, size);
                // A visited repeat may still miss the area, for example when it ends before the
                // area starts or through its staggered second copy, so each copy is tested.
                if (copy.intersects(area)) {
                    draw(copy.topLeft());
                }
            }
        }
    }
}

void DrawOverlays(QImage& target, const QRect& area, const std::vector<TPhotoOverlay>& overlays) {
    QPainter painter(&target);
    // The painter is shifted so that the photo point area.topLeft() lands on the target's (0,0).
    painter.translate(-area.topLeft());
    for (const TPhotoOverlay& o : overlays) {
        // Opacity 0..255 becomes 0..1, for example 128 gives about 0.5, and it multiplies the
        // picture's own alpha.
        painter.setOpacity(o.Opacity / 255.0);
        ForEachCopy(o, area, [&](QPoint at) { painter.drawImage(at, o.Image); });
    }
}

TFileStamp StampOf(const QString& path) {
    std::error_code failed;
    const std::filesystem::path file(NativePath(path).toStdString());
    const auto size = std::filesystem::file_size(file, failed);
    // Any failure gives the default stamp, Size -1.
    if (failed) {
        return {};
    }
    const auto changed = std::filesystem::last_write_time(file, failed);
    if (failed) {
        return {};
    }
    return {static_cast<qint64>(size),
            static_cast<qint64>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(changed.time_since_epoch())
                    .count())};
}

bool TMarkedFrom::HoldsFor(const QString& current) const {
    // Size >= 0 keeps two missing files, whose default stamps compare equal, from counting as
    // unchanged.
    return current == Copy && CopyStamp.Size >= 0 && StampOf(Copy) == CopyStamp &&
           StampOf(Base) == BaseStamp;
}
