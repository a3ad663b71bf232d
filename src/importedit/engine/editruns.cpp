#include "importedit/engine/editruns.h"

#include <QFileInfo>
#include <functional>
#include <optional>
#include <vector>

#include "core/batch.h"
#include "core/fsutil.h"
#include "core/photopool.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"
#include "imaging/formats.h"
#include "imaging/phototurn.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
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
    int Turns = 0;  // quarter turns counter-clockwise given to the picture read, first
    QSize Current;  // the size the photo has now, when it is read from elsewhere
    QSize Box;      // of the strip's thumbnails, made on the worker from what was written
    imaging::TThumbnail Thumb;
    bool Ok = false;
    QString Reason;
};

using TChange = std::function<bool(imaging::TPicture&, const TEditPhoto&, QString*)>;
using TWholeEdit = std::function<bool(const TEditPhoto&, QString*)>;

// What one kind of edit run does.
struct TEditKind {
    int Caption = 0;
    imaging::TAccess Access = imaging::TAccess::Random;
    TChange Change;
    // Reads the photo and writes its working copy itself, in place of load, Change and save:
    // for an edit that need not decode the picture.
    TWholeEdit Whole;
    // Where the photo is read from; by default the file it shows now, as it is.
    std::function<void(TEditPhoto&)> PickSource;
    // After the photo's new picture was written.
    std::function<void(TBatchItem&)> Done;
};

// Quarter turns as the rotate run gives them, one by one, EXIF orientation and pixel
// dimensions following.
void Turn(imaging::TPicture& picture, int turns) {
    if (turns == 0) {
        return;
    }
    picture.SetExifOrientationNormal();
    // Three turns one way are one the other way.
    const int degrees = turns == 3 ? -90 : 90;
    for (int t = 0; t < (turns == 3 ? 1 : turns); ++t) {
        picture.Rotate(degrees);
        picture.SwapExifPixelDimensions();
    }
}

// The format a photo is read as: its extension's, else its content's (as TPicture::Load).
imaging::TPicFormat SourceFormat(const QString& path) {
    const imaging::TPicFormat byName = imaging::FormatFromExtension(path);
    return byName != imaging::TPicFormat::Unknown ? byName : imaging::FormatFromContent(path);
}

// On the window's thread: the photo's working copy is chosen before any job runs, so two
// photos done at once never pick the same file.
bool ReserveWorkCopy(TBatch& batch, TEditPhoto& photo) {
    TBatchItem* item = photo.Item;
    photo.OldWork = item->WorkPath;
    photo.OldCurrent = item->CurrentPath;
    // The copy's extension names the format it is written in (a HEIF photo's copy is a JPEG).
    const imaging::TPicFormat format = imaging::WorkCopyFormat(SourceFormat(photo.Source));
    const bool reserved =
        batch.EnsureWorkCopy(item->Index, false) &&
        (format == imaging::TPicFormat::Unknown ||
         imaging::FormatFromExtension(item->WorkPath) == format ||
         batch.ChangeWorkExtension(item->Index, imaging::FormatExtension(format)));
    if (!reserved) {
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
void EditPhoto(TEditPhoto& photo, const TEditKind& kind) {
    photo.Ok = GuardedPhotoStep(
        [&](QString* error) {
            if (kind.Whole) {
                return kind.Whole(photo, error);
            }
            imaging::TPicture picture;
            if (!picture.Load(photo.Source, imaging::TLoadBy::Extension, error, kind.Access)) {
                return false;
            }
            Turn(picture, photo.Turns);
            if (!kind.Change(picture, photo, error)) {
                return false;
            }
            return picture.SaveWorkCopy(
                photo.Target, imaging::WorkCopyEncoding(photo.Source, picture.SourceFormat()),
                error);
        },
        &photo.Reason);
    if (photo.Ok && !photo.Box.isEmpty()) {
        // Here rather than on the window's thread, which has the next photo to hand out.
        photo.Thumb = imaging::MakeThumbnail(photo.Target, photo.Box.width(), photo.Box.height())
                          .value_or(imaging::TThumbnail{});
    }
}

TEditRunResult RunOverSelection(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                                const TEditKind& kind) {
    TEditRunResult result;
    report.StartProcess(kind.Caption);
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
    result.Total = total;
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
        photo.Box = strip.ThumbnailBox();
        if (kind.PickSource) {
            kind.PickSource(photo);
        }
        if (!ReserveWorkCopy(batch, photo)) {
            return {};
        }
        return [&photo, &kind] { EditPhoto(photo, kind); };
    };
    hooks.Finish = [&](int i) {
        TEditPhoto& photo = photos[static_cast<size_t>(i)];
        if (photo.Item) {
            if (photo.Ok) {
                photo.Item->CurrentPath = photo.Target;
                photo.Item->Changed = true;
                if (kind.Done) {
                    kind.Done(*photo.Item);
                }
                strip.ShowThumbnail(photo.Position, photo.Target, photo.Thumb.Image,
                                    photo.Thumb.OriginalSize);
                result.Add(TOutcomeKind::Done, photo.Source, QString(), photo.Item->Index);
            } else {
                // Nothing was written: the item keeps the picture it had.
                photo.Item->WorkPath = photo.OldWork;
                photo.Item->CurrentPath = photo.OldCurrent;
                result.Add(TOutcomeKind::Failed, photo.Source, photo.Reason, photo.Item->Index);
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

// A photo without a watermark is resized from its source, turned as the user turned it, so
// that a photo made small and then large again is made from the original pixels.
void PickResizeSource(TEditPhoto& photo) {
    const TBatchItem& item = *photo.Item;
    if (item.Watermarked || item.SourcePath.isEmpty() || item.SourcePath == photo.Source ||
        PathKind(item.SourcePath) != TPathKind::File) {
        return;
    }
    photo.Current = imaging::ReadPictureSize(photo.Source).value_or(QSize());
    photo.Source = item.SourcePath;
    photo.Turns = item.Turns;
}

// A side of 0 keeps the photo's side as it is now, also when the source is read.
QSize KeptSides(int w, int h, QSize now) {
    return {w == 0 && now.isValid() ? now.width() : w, h == 0 && now.isValid() ? now.height() : h};
}

QSize TurnedSourceSize(const TBatchItem& item) {
    const std::optional<QSize> source = imaging::ReadPictureSize(item.SourcePath);
    if (!source) {
        return {};
    }
    return item.Turns % 2 ? source->transposed() : *source;
}

}  // namespace

TEditRunResult RotateSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                              int degrees) {
    TEditKind kind;
    kind.Caption = pcRotating;
    kind.Access = imaging::TAccess::Random;
    // A JPEG whose size fits its block grid is turned without decoding, so turning it back
    // and forth loses nothing; every other photo is decoded and encoded again.
    kind.Whole = [degrees](const TEditPhoto& photo, QString* error) {
        return imaging::TurnPhoto(photo.Source, photo.Target, degrees, error);
    };
    kind.Done = [degrees](TBatchItem& item) { item.Turns = (item.Turns + 4 + degrees / 90) % 4; };
    return RunOverSelection(batch, strip, report, kind);
}

TEditRunResult ResizeSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report, int w,
                              int h) {
    if (w < 0 && h < 0) {
        return {};
    }
    TEditKind kind;
    kind.Caption = pcResizing;
    kind.Access = imaging::TAccess::Sequential;
    kind.PickSource = PickResizeSource;
    kind.Change = [w, h](imaging::TPicture& picture, const TEditPhoto& photo, QString* error) {
        const QSize sides = KeptSides(w, h, photo.Current);
        // A linked side can multiply a small picture into a huge one.
        const QSize target = imaging::ResampleTarget(picture.Size(), sides.width(), sides.height());
        *error = imaging::PixelLimitProblem(target, QStringLiteral("the new size"));
        if (!error->isEmpty()) {
            return false;
        }
        picture.Resample(sides.width(), sides.height());
        return true;
    };
    return RunOverSelection(batch, strip, report, kind);
}

QSize ResizeProportions(const TBatchItem& item, QSize now) {
    const QSize source = item.SourcePath.isEmpty() ? QSize() : TurnedSourceSize(item);
    return source.isValid() && !source.isEmpty() ? source : now;
}

int CountEnlargedPastSource(const TBatch& batch, const TThumbStrip& strip, int w, int h) {
    int count = 0;
    for (int k = 0; k < strip.Count(); ++k) {
        const TBatchItem* item = strip.IsSelected(k) ? batch.Item(strip.ImageId(k)) : nullptr;
        if (!item || !item->Watermarked) {
            continue;
        }
        const std::optional<QSize> now = imaging::ReadPictureSize(item->CurrentPath);
        if (!now) {
            continue;  // the run will say it cannot be read
        }
        const QSize sides = KeptSides(w, h, *now);
        const QSize target = imaging::ResampleTarget(*now, sides.width(), sides.height());
        QSize limit = TurnedSourceSize(*item);
        if (!limit.isValid()) {
            limit = *now;
        }
        count += target.width() > limit.width() || target.height() > limit.height() ? 1 : 0;
    }
    return count;
}

TEditRunResult RevertSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report) {
    TEditRunResult result;
    std::vector<int> chosen;
    for (int k = 0; k < strip.Count(); ++k) {
        if (strip.IsSelected(k) && batch.HasWorkCopy(strip.ImageId(k))) {
            chosen.push_back(k);
        }
    }
    report.StartProcess(pcReverting);
    report.ShowBar();
    const int total = static_cast<int>(chosen.size());
    result.Total = total;
    for (int i = 0; i < total; ++i) {
        const int k = chosen[static_cast<size_t>(i)];
        TBatchItem* item = batch.Item(strip.ImageId(k));
        strip.ShowCurrent(k);
        // Without a readable source the working copy is all the user has: it stays.
        if (item->SourcePath.isEmpty() || !imaging::ReadPictureSize(item->SourcePath)) {
            result.Add(TOutcomeKind::Skipped,
                       item->SourcePath.isEmpty() ? item->CurrentPath : item->SourcePath,
                       QStringLiteral("its original cannot be read"), item->Index);
        } else if (batch.RevertToSource(item->Index)) {
            strip.ReloadThumbnail(k, item->CurrentPath);
            result.Add(TOutcomeKind::Done, item->CurrentPath, QString(), item->Index);
        }
        report.SetProgress(i + 1, total);
    }
    report.EndProcess(true);
    return result;
}
