#include "watermark/frm_WTM.h"

#include <QVBoxLayout>

#include "controls/MyPanel.h"

TFrame_WTM::TFrame_WTM(QWidget* parent) : TPageFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    panel_MViewHolder = new TMyPanel(this);
    panel_MViewHolder->setFixedHeight(120);
    layout->addWidget(panel_MViewHolder);
}

void TFrame_WTM::PageShown(TSharedThumbs& thumbs) {
    TakeThumbs(thumbs, panel_MViewHolder);
}
