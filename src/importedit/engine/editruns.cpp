#include "importedit/engine/editruns.h"

#include <functional>

#include "core/batch.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"

namespace {

// Saves the changed picture as the item's working copy; on failure the item keeps its paths.
bool SaveWorkCopy(TBatch& batch, int index, const imaging::TPicture& picture, int quality,
                  QString* error) {
    TBatchItem* item = batch.Item(index);
    const QString oldWork = item->WorkPath;
    const QString oldCurrent = item->CurrentPath;
    bool ok = batch.EnsureWorkCopy(index, false);
    if (!ok) {
        *error = QStringLiteral("its working copy could not be made");
    } else {
        ok = picture.Save(item->WorkPath, quality, error);
    }
    if (!ok) {
        item->WorkPath = oldWork;
        item->CurrentPath = oldCurrent;
        return false;
    }
    item->CurrentPath = item->WorkPath;
    return true;
}

TEditRunResult RunOverSelection(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                                int caption, imaging::TAccess access,
                                const std::function<bool(imaging::TPicture&, QString*)>& change) {
    TEditRunResult result;
    report.StartProcess(caption);
    report.ShowBar();
    const int total = strip.SelectedCount();
    int step = 0;
    for (int k = 0; k < strip.Count(); ++k) {
        if (!strip.IsSelected(k)) {
            continue;
        }
        ++step;
        strip.ShowCurrent(k);
        TBatchItem* item = batch.Item(strip.ImageId(k));
        if (item) {
            const QString source = item->CurrentPath;
            QString reason;
            const bool ok = GuardedPhotoStep(
                [&](QString* error) {
                    imaging::TPicture picture;
                    if (!picture.Load(source, imaging::TLoadBy::Extension, error, access) ||
                        !change(picture, error)) {
                        return false;
                    }
                    const int quality = picture.SourceFormat() == imaging::TPicFormat::Jpeg
                                            ? imaging::EstimateJpegQuality(source)
                                            : 0;
                    return SaveWorkCopy(batch, item->Index, picture, quality > 0 ? quality : 75,
                                        error);
                },
                &reason);
            if (ok) {
                strip.ReloadThumbnail(k, item->WorkPath);
                ++result.Processed;
            } else {
                result.Skipped << TSkippedPhoto{source, reason};
            }
        }
        strip.ShowCurrent(k);
        report.SetProgress(step, total);
    }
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
