#include "saveupload/engine/saverun.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "core/batch.h"
#include "core/datafolder.h"
#include "core/fsutil.h"
#include "core/photopool.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"

QString BuildOutputName(const QString& currentFileName, const QString& templateText,
                        const QString& counterText, const QString& dateText) {
    const qsizetype dot = currentFileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : currentFileName.mid(dot);
    const QString base = dot < 0 ? currentFileName : currentFileName.left(dot);
    QString name = templateText;
    name.replace(QStringLiteral("%D"), dateText, Qt::CaseInsensitive);
    name.replace(QStringLiteral("%C"), counterText, Qt::CaseInsensitive);
    name.replace(QStringLiteral("%N"), base, Qt::CaseInsensitive);
    name.remove(QLatin1Char('%'));
    return name + extension;
}

QString SaveSummary(const TSaveRunResult& result) {
    QStringList parts{QStringLiteral("Saved %1").arg(result.Written.size())};
    if (result.Skipped > 0) {
        parts << QStringLiteral("skipped %1").arg(result.Skipped);
    }
    if (result.Failed > 0) {
        parts << QStringLiteral("failed %1").arg(result.Failed);
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

enum class TCopyOutcome { Done, Exists, Failed };

TCopyOutcome CopyFile(const QString& from, const QString& to, bool failIfExists, QString* error) {
    if (QFileInfo::exists(to)) {
        if (failIfExists) {
            return TCopyOutcome::Exists;
        }
        // Overwriting: the new bytes go to a temporary file first, so a failed copy leaves
        // the old file as it was.
        return CopyFileReplacing(from, to, error) ? TCopyOutcome::Done : TCopyOutcome::Failed;
    }
    return CopyFileNew(from, to, error) ? TCopyOutcome::Done : TCopyOutcome::Failed;
}

TCopyOutcome GuardedCopy(const QString& from, const QString& to, bool failIfExists,
                         QString* error) {
    TCopyOutcome outcome = TCopyOutcome::Failed;
    GuardedPhotoStep(
        [&](QString* why) {
            outcome = CopyFile(from, to, failIfExists, why);
            return outcome != TCopyOutcome::Failed;
        },
        error);
    return outcome;
}

// One photo of the save run. A photo whose destination is free, is none of the originals and
// is no other photo's of this run is copied on a worker. Every other copy, and every question
// and retry, happens on the window's thread in the order the photos were selected, with no
// later photo under way, so the user's answers govern the photos after as in a plain loop.
struct TSavePhoto {
    TBatchItem* Item = nullptr;
    QString OutputName;
    QString Destination;
    bool Original = false;
    bool OnWorker = false;
    TCopyOutcome First = TCopyOutcome::Failed;  // the worker's copy
    QString FirstError;
};

// What the run has learnt from the user's answers so far.
struct TSaveState {
    const std::function<TSaveAnswer(const TSaveQuestion&)>& Ask;
    TSaveRunResult Result;
    bool FailIfExists = true;
    bool YesToAll = false;
    QSet<QString> PassOver;  // failure reasons the user chose to go on past
};

// The photo's copy, asking and retrying as the user answers, on the window's thread.
void SavePhoto(const TSavePhoto& photo, TSaveState& state) {
    bool replaceOriginal = false;
    bool first = true;
    for (;;) {
        QString error;
        TCopyOutcome outcome;
        if (first && photo.OnWorker) {
            outcome = photo.First;
            error = photo.FirstError;
        } else {
            const bool askFirst = state.FailIfExists || (photo.Original && !replaceOriginal);
            outcome = GuardedCopy(photo.Item->CurrentPath, photo.Destination, askFirst, &error);
        }
        first = false;
        if (outcome == TCopyOutcome::Done) {
            state.Result.Written << photo.Destination;
            photo.Item->Changed = false;
            break;
        }
        const bool exists = outcome == TCopyOutcome::Exists;
        if (!exists && state.PassOver.contains(error)) {
            ++state.Result.Failed;  // the user already chose to go on past this reason
            break;
        }
        const TSaveAnswer answer =
            state.Ask({exists, exists && photo.Original, photo.OutputName, error});
        if (answer == TSaveAnswer::Cancel) {
            if (!exists) {
                ++state.Result.Failed;
            }
            state.Result.Cancelled = true;
            break;
        }
        if (!exists) {
            ++state.Result.Failed;
            state.PassOver.insert(error);  // "Yes" goes on, past every failure of this kind
            break;
        }
        if (answer == TSaveAnswer::No) {
            ++state.Result.Skipped;
            break;
        }
        state.FailIfExists = false;
        state.YesToAll = state.YesToAll || answer == TSaveAnswer::YesToAll;
        replaceOriginal = photo.Original;  // this original, this once
    }
    if (!state.YesToAll) {
        state.FailIfExists = true;
    }
}

// The user's own photos: replacing one is never covered by "Yes to all".
QSet<QString> OriginalPhotos(const TBatch& batch) {
    QSet<QString> originals;
    for (int i = 0; i < batch.Count(); ++i) {
        if (const TBatchItem* source = batch.Item(i)) {
            originals.insert(QFileInfo(source->SourcePath).absoluteFilePath());
        }
    }
    return originals;
}

}  // namespace

TSaveRunResult RunSave(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                       const TSaveRunSettings& settings,
                       const std::function<TSaveAnswer(const TSaveQuestion&)>& ask) {
    report.StartProcess(pcSaving);
    report.ShowBar();
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    const QString dateText = settings.Date.toString(QStringLiteral("yyyy-MM-dd"));
    const QSet<QString> originals = OriginalPhotos(batch);
    std::vector<TSavePhoto> photos;
    for (const int k : strip.SelectionOrder()) {
        if (TBatchItem* item = batch.Item(strip.ImageId(k))) {
            photos.emplace_back();
            photos.back().Item = item;
        }
    }
    const int total = static_cast<int>(photos.size());
    TSaveState state{ask, {}, true, false, {}};
    QSet<QString> destinations;  // of the photos handed out so far
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        TSavePhoto& photo = photos[static_cast<size_t>(i)];
        const QString fileName = QFileInfo(photo.Item->CurrentPath).fileName();
        photo.OutputName = settings.RenamePanelOpen
                               ? BuildOutputName(fileName, settings.Template,
                                                 QString::asprintf("%02d", i + 1), dateText)
                               : fileName;
        photo.Destination = IncludeTrailingPathDelimiter(settings.Folder) + photo.OutputName;
        const QString absolute = QFileInfo(photo.Destination).absoluteFilePath();
        photo.Original = originals.contains(absolute);
        photo.OnWorker = !photo.Original && !destinations.contains(absolute) &&
                         !QFileInfo::exists(photo.Destination);
        destinations.insert(absolute);
        if (!photo.OnWorker) {
            return {};
        }
        return [&photo] {
            photo.First =
                GuardedCopy(photo.Item->CurrentPath, photo.Destination, true, &photo.FirstError);
        };
    };
    hooks.Finish = [&](int i) {
        const TSavePhoto& photo = photos[static_cast<size_t>(i)];
        if (!state.Result.Cancelled) {
            SavePhoto(photo, state);
            report.SetProgress(i + 1, total);
        } else if (photo.OnWorker && photo.First == TCopyOutcome::Done) {
            state.Result.Written << photo.Destination;  // was under way when the user stopped
            photo.Item->Changed = false;
        }
    };
    hooks.Stop = [&] { return state.Result.Cancelled || report.CancelRequested(); };
    hooks.Idle = [&report] { report.Idle(); };
    const int handed = TPhotoPool(PhotoWorkers()).Run(total, hooks);
    state.Result.Cancelled = state.Result.Cancelled || handed < total;
    report.EndProcess(true);
    return state.Result;
}
