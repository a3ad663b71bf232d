/*
 * Moves the single shared thumbnails view into a page's holder panel. When the holder has none, it
 * first gives the holder a zero-margin vertical layout, then shows the view and focuses it if the
 * view takes focus.
 */
#include "controls/pageframe.h"

#include <QLayout>
#include <QVBoxLayout>

#include "controls/MyPanel.h"
#include "controls/ThumbsView.h"

void TPageFrame::TakeThumbs(TSharedThumbs& thumbs, TMyPanel* holder) {
    if (!thumbs.View || !holder) {
        return;
    }
    if (!holder->layout()) {
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // A view already in this holder is not added to the layout again, so repeated page switches
    // add it only once.
    if (thumbs.View->parentWidget() != holder) {
        thumbs.View->setParent(holder);
        holder->layout()->addWidget(thumbs.View);
    }
    thumbs.View->show();
    if (thumbs.View->focusPolicy() != Qt::NoFocus) {
        thumbs.View->setFocus();
    }
}
