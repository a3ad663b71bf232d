#pragma once

#include "app/pageframe.h"

class TMyPanel;

// The Add Watermark page.
class TFrame_WTM : public TPageFrame {
    Q_OBJECT
public:
    explicit TFrame_WTM(QWidget* parent = nullptr);
    void PageShown(TSharedThumbs& thumbs) override;

    TMyPanel* panel_MViewHolder = nullptr;

Q_SIGNALS:
    void OnGotoPage(int index);
};
