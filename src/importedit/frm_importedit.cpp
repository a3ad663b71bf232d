#include "importedit/frm_importedit.h"

#include <QHBoxLayout>

#include "controls/MyPanel.h"

TFrame_ImportEdit::TFrame_ImportEdit(QWidget* parent) : TPageFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_MViewHolder = new TMyPanel(this);
    layout->addWidget(panel_MViewHolder);
    MView = new QWidget(panel_MViewHolder);
    MView->setObjectName(QStringLiteral("MView"));
}

void TFrame_ImportEdit::PageShown(TSharedThumbs& thumbs) {
    TakeThumbs(thumbs, panel_MViewHolder);
}

void TFrame_ImportEdit::FilesDropped(const QStringList& files) {
    FDropped += files;
}
