#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/batch.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"

// A plain thumbnail strip over the items of a batch, in batch order, standing in for the
// thumbnails view; it records which thumbnails were reloaded from which file, and keeps
// the small pictures a test gives it.
class TListStrip : public TThumbStrip {
public:
    explicit TListStrip(const TBatch& batch);
    int Count() const override { return static_cast<int>(FIds.size()); }
    int ImageId(int k) const override { return FIds.at(static_cast<size_t>(k)); }
    bool IsSelected(int k) const override { return FSelected.count(k) > 0; }
    int SelectedCount() const override { return static_cast<int>(FSelected.size()); }
    void SelectAll() override;
    void ClearSelection() override { FSelected.clear(); }
    void ReloadThumbnail(int k, const QString& path) override { Reloaded.emplace_back(k, path); }
    QImage Picture(int k) const override {
        const auto found = Pictures.find(k);
        return found == Pictures.end() ? QImage() : found->second;
    }
    QSize ThumbnailBox() const override { return Box; }
    // A picture a run made for the strip is kept; without one, the thumbnail is reloaded.
    void ShowThumbnail(int k, const QString& path, const QImage& picture, QSize) override {
        if (picture.isNull()) {
            ReloadThumbnail(k, path);
            return;
        }
        Pictures[k] = picture;
        Shown.emplace_back(k, path);
    }

    void Select(int k) { FSelected.insert(k); }
    std::vector<std::pair<int, QString>> Reloaded;
    std::map<int, QImage> Pictures;              // the thumbnails it keeps, by position
    QSize Box;                                   // when set, runs make the pictures for it
    std::vector<std::pair<int, QString>> Shown;  // pictures handed over, from which file

private:
    std::vector<int> FIds;
    std::set<int> FSelected;
};

// Records the calls a run makes to the status bar.
class TRecordingReport : public TProcessReport {
public:
    void StartProcess(int captionIndex) override {
        Calls.push_back(QStringLiteral("start %1").arg(captionIndex));
    }
    void ShowBar() override { Calls.push_back(QStringLiteral("show")); }
    void SetProgress(int n, int total) override {
        Calls.push_back(QStringLiteral("%1(%2)").arg(n).arg(total));
        ++Counted;
    }
    void EndProcess(bool delayed) override {
        Calls.push_back(delayed ? QStringLiteral("end delayed") : QStringLiteral("end"));
    }
    // The user presses Cancel once this many photos have been counted (never when below 0).
    bool CancelRequested() const override { return CancelAfter >= 0 && Counted >= CancelAfter; }
    QStringList Calls;
    int Counted = 0;
    int CancelAfter = -1;
};

// Sets how many photos the runs do at once, for one test.
class TWorkersScope {
public:
    explicit TWorkersScope(int workers);
    ~TWorkersScope();
    TWorkersScope(const TWorkersScope&) = delete;
    TWorkersScope& operator=(const TWorkersScope&) = delete;
};

// What a run left in a batch, to hold runs side by side: each item's current file, by its
// path below the batch folder (or its full path when outside) and its bytes, in batch order.
struct TBatchFiles {
    QStringList Names;
    std::vector<QByteArray> Bytes;
};
TBatchFiles ReadBatchFiles(const TBatch& batch);

// Every file below the batch folder that no item's current file is.
QStringList StrayBatchFiles(const TBatch& batch);
