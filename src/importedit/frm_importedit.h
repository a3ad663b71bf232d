#pragma once

#include "app/pageframe.h"

class TMyPanel;

// The Import/Edit Images page. It owns the shared thumbnails view (MView) and is the only
// page that takes files dropped from the desktop.
class TFrame_ImportEdit : public TPageFrame {
    Q_OBJECT
public:
    explicit TFrame_ImportEdit(QWidget* parent = nullptr);
    void PageShown(TSharedThumbs& thumbs) override;

    // Files dropped onto the window while this page is shown.
    void FilesDropped(const QStringList& files);
    const QStringList& DroppedFiles() const { return FDropped; }

    QWidget* MView = nullptr;
    TMyPanel* panel_MViewHolder = nullptr;

private:
    QStringList FDropped;
};
