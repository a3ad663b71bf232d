#pragma once

#include "app/pageframe.h"

class TMyPanel;

// The Save/Upload page.
class TFrame_SaveUpload : public TPageFrame {
    Q_OBJECT
public:
    explicit TFrame_SaveUpload(QWidget* parent = nullptr);
    void PageShown(TSharedThumbs& thumbs) override;
    // Leaving for Import/Edit closes the "Upload to Flickr" panel.
    void CloseUploadPanel() { ++FUploadPanelClosings; }
    int UploadPanelClosings() const { return FUploadPanelClosings; }

    TMyPanel* panel_MViewHolder = nullptr;

Q_SIGNALS:
    void OnGotoPage(int index);

private:
    int FUploadPanelClosings = 0;
};
