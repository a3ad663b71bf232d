#include "saveupload/frm_saveupload.h"

#include <QHBoxLayout>

#include "controls/MyPanel.h"

TFrame_SaveUpload::TFrame_SaveUpload(QWidget* parent) : TPageFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    panel_MViewHolder = new TMyPanel(this);
    layout->addWidget(panel_MViewHolder, 2);
}

void TFrame_SaveUpload::PageShown(TSharedThumbs& thumbs) {
    TakeThumbs(thumbs, panel_MViewHolder);
}
