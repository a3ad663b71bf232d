#pragma once

#include <QImage>
#include <QPoint>
#include <vector>

// A picture drawn over a photo at a photo position (it may reach past the edges), repeated
// RepeatX x RepeatY times, blended at Opacity/255 x its own alpha.
struct TPhotoOverlay {
    QImage Image;  // ARGB32 premultiplied
    QPoint Pos;
    int Opacity = 255;
    int RepeatX = 1;
    int RepeatY = 1;
};

// Draws the overlays, bottom to top, onto `target`, which shows the photo's area `area`.
void DrawOverlays(QImage& target, const QRect& area, const std::vector<TPhotoOverlay>& overlays);
