#pragma once

#include <QObject>
#include <memory>
#include <vector>

class TMyLabel;
class TMyPanel;
class TPageFrame;

struct TTabInfo {
    bool Active = false;
    TMyLabel* Tab = nullptr;
    TPageFrame* PageFrame = nullptr;
    bool AcceptsFiles = false;  // the page takes files dropped from the desktop
    bool NeedsBatch = false;    // only with a non-empty batch outside Flickr browsing
    bool ShowsStatusBar = true;
};

// The main window's tabs and their pages.
class TTabList : public QObject {
    Q_OBJECT
public:
    int CurrentIndex = -1;
    TMyPanel* PagesHolder = nullptr;

    TTabInfo& Add();
    int Count() const { return static_cast<int>(FTabs.size()); }
    TTabInfo& At(int i) { return *FTabs.at(static_cast<size_t>(i)); }
    void SetCurrent(int index);

Q_SIGNALS:
    void OnChange();

private:
    std::vector<std::unique_ptr<TTabInfo>> FTabs;
};
