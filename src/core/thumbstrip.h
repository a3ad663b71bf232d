#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

// What the batch runs need of the shared thumbnails view: thumbnails in strip order, each
// carrying the Index of its batch item as image id, and their selection.
class TThumbStrip {
public:
    virtual ~TThumbStrip() = default;
    virtual int Count() const = 0;
    virtual int ImageId(int k) const = 0;
    virtual bool IsSelected(int k) const = 0;
    virtual int SelectedCount() const = 0;
    virtual void SelectAll() = 0;
    virtual void ClearSelection() = 0;
    virtual void ReloadThumbnail(int k, const QString& path) = 0;
    // The small picture thumbnail k shows, read with shrink-on-load from the item's current
    // file; null when the strip keeps none.
    virtual QImage Picture(int k) const {
        (void)k;
        return {};
    }
    // The box a thumbnail's picture is made to fit, so a run can make it on its worker
    // while the photo's file is fresh; empty when the strip keeps no pictures.
    virtual QSize ThumbnailBox() const { return {}; }
    // Thumbnail k now shows `path`, whose picture (made to fit ThumbnailBox()) and size a
    // worker read already. A strip that keeps no pictures just reloads.
    virtual void ShowThumbnail(int k, const QString& path, const QImage& picture, QSize original) {
        (void)picture;
        (void)original;
        ReloadThumbnail(k, path);
    }
    // Makes thumbnail k the current one and scrolls it into the middle of the view, so a
    // long run shows where it is. A strip without a view has nothing to show.
    virtual void ShowCurrent(int k) { (void)k; }
    // The selected thumbnails in the order the user selected them; by default strip order.
    virtual std::vector<int> SelectionOrder() const {
        std::vector<int> order;
        for (int k = 0; k < Count(); ++k) {
            if (IsSelected(k)) {
                order.push_back(k);
            }
        }
        return order;
    }
};
