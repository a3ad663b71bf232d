/*
 * Makes thumbnails for every slot of a batch on a worker pool while showing progress. Prepare
 * builds one job per item, and each job writes only into that item's own thumbnail and reason
 * slot. Finish runs on the calling thread in index order: it hands each thumbnail to `shown` or
 * records the photo and its reason as unreadable. It then frees the slot and advances the bar.
 */
#include "importedit/engine/restorerun.h"

#include <optional>
#include <vector>

#include "core/batch.h"
#include "core/photopool.h"
#include "core/processreport.h"
#include "imaging/vipsinit.h"

TSkippedPhotos ShowBatchPhotos(
    const TBatch& batch, QSize thumbBox, TProcessReport& report,
    const std::function<void(const TBatchItem& item, const imaging::TThumbnail& thumb)>& shown) {
    const int total = batch.Count();
    // One slot per index, so the workers write without sharing anything.
    std::vector<std::optional<imaging::TThumbnail>> thumbs(static_cast<size_t>(total));
    std::vector<QString> reasons(static_cast<size_t>(total));
    TSkippedPhotos unreadable;
    report.StartProcess(pcLoading);
    report.ShowBar();
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        const TBatchItem* item = batch.Item(i);
        if (!item) {
            // An empty slot gets no job; Finish then finds no item and records nothing.
            return {};
        }
        // The path is copied into the job; the thumbnail and reason slots are captured by
        // reference, and they outlive the pool run because it finishes before the vectors go.
        return [path = item->CurrentPath, &thumb = thumbs[static_cast<size_t>(i)],
                &reason = reasons[static_cast<size_t>(i)], thumbBox] {
            GuardedPhotoStep(
                [&](QString* why) {
                    thumb = imaging::MakeThumbnail(path, thumbBox.width(), thumbBox.height(), why);
                    return thumb.has_value();
                },
                &reason);
        };
    };
    hooks.Finish = [&](int i) {
        const TBatchItem* item = batch.Item(i);
        std::optional<imaging::TThumbnail>& thumb = thumbs[static_cast<size_t>(i)];
        if (item && thumb) {
            shown(*item, *thumb);
        } else if (item) {
            unreadable << TSkippedPhoto{item->CurrentPath, reasons[static_cast<size_t>(i)]};
        }
        // A shown thumbnail is freed at once, so memory holds only the thumbnails that are still
        // waiting for Finish.
        thumb.reset();
        report.SetProgress(i + 1, total);
    };
    hooks.Idle = [&report] { report.Idle(); };
    pool.Run(total, hooks);
    report.EndProcess(true);
    return unreadable;
}
