#include "imaging/overlay.h"

#include <QPainter>

void DrawOverlays(QImage& target, const QRect& area, const std::vector<TPhotoOverlay>& overlays) {
    QPainter painter(&target);
    painter.translate(-area.topLeft());
    for (const TPhotoOverlay& o : overlays) {
        const int bw = o.Image.width();
        const int bh = o.Image.height();
        if (bw == 0 || bh == 0) {
            continue;
        }
        painter.setOpacity(o.Opacity / 255.0);
        // Only the copies that reach into the area are drawn.
        const int firstX = std::max(0, (area.left() - o.Pos.x()) / bw - 1);
        const int firstY = std::max(0, (area.top() - o.Pos.y()) / bh - 1);
        for (int j = firstY; j < o.RepeatY; ++j) {
            const int y = o.Pos.y() + j * bh;
            if (y > area.bottom()) {
                break;
            }
            if (y + bh <= area.top()) {
                continue;
            }
            for (int i = firstX; i < o.RepeatX; ++i) {
                const int x = o.Pos.x() + i * bw;
                if (x > area.right()) {
                    break;
                }
                if (x + bw <= area.left()) {
                    continue;
                }
                painter.drawImage(QPoint(x, y), o.Image);
            }
        }
    }
}
