#include "importedit/engine/editruns.h"

#include <functional>
#include <vector>

#include "core/batch.h"
#include "core/photopool.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "imaging/vipsinit.h"

namespace {

// One photo of an edit run: what the window's thread decided before the job, and what the
// job left for it.
struct TEditPhoto {
    int Position = -1;  // in the strip
    TBatchItem* Item = nullptr;
    QString Source;   // read from here
    QString Target;   // the working copy written
    QString OldWork;  // the item's paths before the run, restored when the photo fails
    QString OldCurrent;
    bool Ok = false;
    QString Reason;
};

using TChange = std::function<bool(imaging::TPicture&, QString*)>;

// On the window's thread: the photo's working copy is chosen before any job runs, so two
// photos done at once never pick the same file.
bool ReserveWorkCopy(TBatch& batch, TEditPhoto& photo) {
    TBatchItem* item = photo.Item;
    photo.OldWork = item->WorkPath;
    photo.OldCurrent = item->CurrentPath;
    if (!batch.EnsureWorkCopy(item->Index, false)) {
        photo.Reason = QStringLiteral("its working copy could not be made");
        item->WorkPath = photo.OldWork;
        item->CurrentPath = photo.OldCurrent;
        return false;
    }
    photo.Target = item->WorkPath;
    // The item shows its old picture until the new one is written.
    item->CurrentPath = photo.OldCurrent;
    return true;
}

// On a worker: reads, changes and writes one photo; touches nothing but `photo`.
void EditPhoto(TEditPhoto& photo, imaging::TAccess access, const TChange& change) {
    photo.Ok = GuardedPhotoStep(
        [&](QString* error) {
            imaging::TPicture picture;
            if (!picture.Load(photo.Source, imaging::TLoadBy::Extension, error, access) ||
                !change(picture, error)) {
                return false;
            }
            const int quality = picture.SourceFormat() == imaging::TPicFormat::Jpeg
                                    ? imaging::EstimateJpegQuality(photo.Source)
                                    : 0;
            return picture.Save(photo.Target, quality > 0 ? quality : 75, error);
        },
        &photo.Reason);
}

TEditRunResult RunOverSelection(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                                int caption, imaging::TAccess access, const TChange& change) {
    TEditRunResult result;
    report.StartProcess(caption);
    report.ShowBar();
    std::vector<TEditPhoto> photos;
    for (int k = 0; k < strip.Count(); ++k) {
        if (strip.IsSelected(k)) {
            photos.emplace_back();
            photos.back().Position = k;
            photos.back().Item = batch.Item(strip.ImageId(k));
        }
    }
    const int total = static_cast<int>(photos.size());
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        TEditPhoto& photo = photos[static_cast<size_t>(i)];
        strip.ShowCurrent(photo.Position);
        if (!photo.Item) {
            return {};
        }
        photo.Source = photo.Item->CurrentPath;
        if (!ReserveWorkCopy(batch, photo)) {
            return {};
        }
        return [&photo, access, &change] { EditPhoto(photo, access, change); };
    };
    hooks.Finish = [&](int i) {
        TEditPhoto& photo = photos[static_cast<size_t>(i)];
        if (photo.Item) {
            if (photo.Ok) {
                photo.Item->CurrentPath = photo.Target;
                strip.ReloadThumbnail(photo.Position, photo.Target);
                ++result.Processed;
            } else {
                // Nothing was written: the item keeps the picture it had.
                photo.Item->WorkPath = photo.OldWork;
                photo.Item->CurrentPath = photo.OldCurrent;
                result.Skipped << TSkippedPhoto{photo.Source, photo.Reason};
            }
        }
        strip.ShowCurrent(photo.Position);
        report.SetProgress(i + 1, total);
    };
    hooks.Idle = [&report] { report.Idle(); };
    pool.Run(total, hooks);
    report.EndProcess(true);
    return result;
}

}  // namespace

TEditRunResult RotateSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                              int degrees) {
    return RunOverSelection(batch, strip, report, pcRotating, imaging::TAccess::Random,
                            [degrees](imaging::TPicture& picture, QString*) {
                                picture.SetExifOrientationNormal();
                                picture.Rotate(degrees);
                                picture.SwapExifPixelDimensions();
                                return true;
                            });
}

TEditRunResult ResizeSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report, int w,
                              int h) {
    if (w < 0 && h < 0) {
        return {};
    }
    return RunOverSelection(batch, strip, report, pcResizing, imaging::TAccess::Sequential,
                            [w, h](imaging::TPicture& picture, QString* error) {
                                // A linked side can multiply a small picture into a huge one.
                                const QSize target = imaging::ResampleTarget(picture.Size(), w, h);
                                *error = imaging::PixelLimitProblem(target,
                                                                    QStringLiteral("the new size"));
                                if (!error->isEmpty()) {
                                    return false;
                                }
                                picture.Resample(w, h);
                                return true;
                            });
}
