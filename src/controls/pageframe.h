#pragma once

#include <QKeyEvent>
#include <QStringList>
#include <QWidget>
#include <functional>

class QPainter;
class QRect;
class TMyPanel;
class TThumbsView;

// The one thumbnails view of the program, owned by the Import/Edit page and shown by each
// page that works on photos in a holder of its own, with that page's handlers installed.
struct TSharedThumbs {
    TThumbsView* View = nullptr;
    // The owner's drawing of a thumbnail with its frame and caption, for every page's set.
    std::function<void(QPainter&, int index, const QRect& cell)> Draw;
};

// A page of the main window.
class TPageFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPageFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    // Called when the page becomes the current one; a page that shows photos takes the
    // shared thumbnails view into its holder here.
    virtual void PageShown(TSharedThumbs& thumbs) { (void)thumbs; }

protected:
    // Moves the shared view into `holder` (a page's own panel).
    static void TakeThumbs(TSharedThumbs& thumbs, TMyPanel* holder);
};
