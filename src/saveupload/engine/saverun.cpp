#include "saveupload/engine/saverun.h"

#include <QDir>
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
#include "imaging/export.h"
#include "imaging/jpegquality.h"
#include "imaging/overlay.h"
#include "imaging/vipsinit.h"
#include "watermark/engine/metadatafields.h"

QString BuildOutputName(const QString& currentFileName, const QString& templateText,
                        const QString& counterText, const QString& dateText) {
    const qsizetype dot = currentFileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : currentFileName.mid(dot);
    const QString base = dot < 0 ? currentFileName : currentFileName.left(dot);
    // One pass over the template: what is put in is the photo's own and stays as it is, so a
    // file named "100%.jpg" keeps its "%".
    QString name;
    for (qsizetype i = 0; i < templateText.size(); ++i) {
        if (templateText[i] != QLatin1Char('%')) {
            name += templateText[i];
            continue;
        }
        const QChar field = i + 1 < templateText.size() ? templateText[i + 1].toUpper() : QChar();
        if (field == u'D' || field == u'C' || field == u'N') {
            name += field == u'D' ? dateText : field == u'C' ? counterText : base;
            ++i;
        }
    }
    return name + extension;
}

QString SaveSummary(const TSaveRunResult& result) {
    QStringList parts{QStringLiteral("Saved %1").arg(result.Count(TOutcomeKind::Done))};
    if (const int skipped = result.Skipped(); skipped > 0) {
        parts << QStringLiteral("skipped %1").arg(skipped);
    }
    if (const int failed = result.Failed(); failed > 0) {
        parts << QStringLiteral("failed %1").arg(failed);
    }
    return parts.join(QStringLiteral(", "));
}

namespace {

enum class TCopyOutcome { Done, Exists, Failed };

// One photo of the save run. A photo whose destination is free, is none of the originals and
// is no other photo's of this run is copied on a worker. Every other copy, and every question
// and retry, happens on the window's thread in the order the photos were selected, with no
// later photo under way, so the user's answers govern the photos after as in a plain loop.
// A photo saved in another format, or changed by the output settings, is always made on a
// worker, whoever writes it.
struct TSavePhoto {
    TBatchItem* Item = nullptr;
    QString OutputName;
    QString Destination;
    bool Original = false;
    bool OnWorker = false;
    bool InFormat = true;       // its file already is in the run's format, so keeps its name
    bool CheckQuality = false;  // a JPEG in a JPEG run: the worker reads which quality it has
    bool CheckOutput = false;   // the worker reads whether the output settings change it
    bool Convert = false;       // written anew in the run's format
    imaging::TPicFormat Format = imaging::TPicFormat::Unknown;  // the run's format
    std::shared_ptr<const TMarkedFrom> Marks;   // how a watermarked JPEG copy was made
    QByteArray Encoded;                         // ...as these bytes (empty when that failed)
    QString EncodeError;                        // ...or why not
    TCopyOutcome First = TCopyOutcome::Failed;  // the worker's copy
    QString FirstError;
};

// On a worker: the photo in the run's format, as bytes, through the export with the run's
// output settings. A watermarked copy's marks are drawn again over the pixels before them
// while those are still there, so the photo is encoded with loss once, at the quality asked
// for, and its marks are sized for the output.
void EncodePhoto(TSavePhoto& photo, const TSaveRunSettings& settings) {
    GuardedPhotoStep(
        [&](QString* error) {
            imaging::TExportRequest request;
            request.Path = photo.Item->CurrentPath;
            request.LoadBy = imaging::TLoadBy::Content;
            request.Marks = photo.Marks;
            request.Format = photo.Format;
            request.Quality = settings.Quality;
            request.Output = settings.Output;
            request.Output.Metadata = FillMetadataFieldsFor(
                settings.Output.Metadata, photo.Item->SourcePath, photo.Item->Index + 1);
            request.MetadataFrom = photo.Item->SourcePath;
            imaging::TExportResult result = imaging::ExportPhoto(request);
            photo.Encoded = std::move(result.Bytes);
            *error = result.Error;
            return !photo.Encoded.isEmpty();
        },
        &photo.EncodeError);
}

// Puts the photo at its destination: its current file's bytes, or the encoded ones. An
// existing file is refused while `failIfExists`; otherwise it is replaced only once the new
// bytes are complete, so a failure leaves it as it was.
TCopyOutcome Deliver(const TSavePhoto& photo, bool failIfExists, QString* error) {
    TCopyOutcome outcome = TCopyOutcome::Failed;
    GuardedPhotoStep(
        [&](QString* why) {
            if (photo.Convert && photo.Encoded.isEmpty()) {
                *why = photo.EncodeError;
                return false;
            }
            const QString& to = photo.Destination;
            const bool exists = PathExists(to);
            if (exists && failIfExists) {
                outcome = TCopyOutcome::Exists;
                return true;
            }
            const QString& from = photo.Item->CurrentPath;
            const bool ok = photo.Convert ? (exists ? WriteFileReplacing(to, photo.Encoded, why)
                                                    : WriteFileNew(to, photo.Encoded, why))
                                          : (exists ? CopyFileReplacing(from, to, why)
                                                    : CopyFileNew(from, to, why));
            outcome = ok ? TCopyOutcome::Done : TCopyOutcome::Failed;
            return ok;
        },
        error);
    return outcome;
}

// What the run has learnt from the user's answers so far.
struct TSaveState {
    const std::function<TSaveAnswer(const TSaveQuestion&)>& Ask;
    TSaveRunResult Result;
    bool FailIfExists = true;
    bool YesToAll = false;
    QSet<QString> PassOver;  // failure reasons the user chose to go on past
};

// A failure's reason without the names of the photo's own files, which the imaging layer's
// messages carry: "Cannot read /a/x.png: not a PNG" and "Cannot read /a/y.png: not a PNG" are
// one reason, asked about once.
QString ReasonKind(const QString& error, const TSavePhoto& photo) {
    QString kind = error;
    const QString current = photo.Item->CurrentPath;
    for (const QString& name :
         {photo.Destination, QDir::toNativeSeparators(photo.Destination), current,
          QDir::toNativeSeparators(current), photo.OutputName, QFileInfo(current).fileName()}) {
        if (!name.isEmpty()) {
            kind.replace(name, QStringLiteral("<file>"));
        }
    }
    return kind;
}

void Record(TSaveState& state, const TSavePhoto& photo, TOutcomeKind kind,
            const QString& reason = QString()) {
    state.Result.Add(kind, photo.Item->CurrentPath, reason, photo.Item->Index);
    if (kind == TOutcomeKind::Done) {
        state.Result.Written << photo.Destination;
        photo.Item->Changed = false;
    }
}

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
            outcome = Deliver(photo, askFirst, &error);
        }
        first = false;
        if (outcome == TCopyOutcome::Done) {
            Record(state, photo, TOutcomeKind::Done);
            break;
        }
        const bool exists = outcome == TCopyOutcome::Exists;
        if (!exists && state.PassOver.contains(ReasonKind(error, photo))) {
            Record(state, photo, TOutcomeKind::Failed, error);  // already chosen to go past
            break;
        }
        const TSaveAnswer answer =
            state.Ask({exists, exists && photo.Original, photo.OutputName, error});
        if (answer == TSaveAnswer::Cancel) {
            if (!exists) {
                Record(state, photo, TOutcomeKind::Failed, error);
            }
            state.Result.Cancelled = true;
            break;
        }
        if (!exists) {
            Record(state, photo, TOutcomeKind::Failed, error);
            // "Yes" goes on, past every failure of this kind.
            state.PassOver.insert(ReasonKind(error, photo));
            break;
        }
        if (answer == TSaveAnswer::No) {
            Record(state, photo, TOutcomeKind::Skipped, QStringLiteral("not overwritten"));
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
            originals.insert(FileKey(source->SourcePath));
        }
    }
    return originals;
}

}  // namespace

namespace {

// What every photo of one run is named and placed by.
struct TSavePlan {
    const TSaveRunSettings& Settings;
    QString DateText;
    QSet<QString> Originals;
    QSet<QString> Destinations;  // of the photos handed out so far
};

// The file name the photo has in the run's format: its own, or with that format's extension.
QString NameInFormat(const TSavePhoto& photo) {
    const QString fileName = QFileInfo(photo.Item->CurrentPath).fileName();
    if (photo.InFormat) {
        return fileName;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + imaging::FormatExtension(photo.Format);
}

// Whether the photo, whose file is in `has`, is written anew in `format`. A PNG is copied
// into a PNG run; a JPEG into a JPEG run only at the run's quality, which the worker reads; a
// WebP's quality cannot be read, so a WebP run writes every photo at the quality shown.
// "As is" copies every photo, whatever the output settings say: it is the run that leaves
// the files alone.
void DecideEncoding(TSavePhoto& photo, imaging::TPicFormat format, imaging::TPicFormat has) {
    const bool asItIs = format == imaging::TPicFormat::Unknown;
    photo.Format = format;
    photo.InFormat = asItIs || has == format;
    photo.CheckQuality = format == imaging::TPicFormat::Jpeg && has == format;
    photo.Convert = !asItIs && (!photo.InFormat || format == imaging::TPicFormat::Webp);
    photo.CheckOutput = !asItIs && !photo.Convert;
}

// On the window's thread: names photo i and decides who writes it; returns its job.
TPhotoPool::TJob PrepareSavePhoto(TSavePhoto& photo, int i, TSavePlan& plan) {
    const TSaveRunSettings& settings = plan.Settings;
    const QString fileName = NameInFormat(photo);
    photo.OutputName = settings.RenamePanelOpen
                           ? BuildOutputName(fileName, settings.Template,
                                             QString::asprintf("%02d", i + 1), plan.DateText)
                           : fileName;
    photo.Destination = IncludeTrailingPathDelimiter(settings.Folder) + photo.OutputName;
    // Keyed by the file reached, so an original behind a linked folder is still one.
    const QString absolute = FileKey(photo.Destination);
    photo.Original = plan.Originals.contains(absolute);
    photo.OnWorker =
        !photo.Original && !plan.Destinations.contains(absolute) && !PathExists(photo.Destination);
    plan.Destinations.insert(absolute);
    if (!photo.OnWorker && !photo.Convert && !photo.CheckQuality && !photo.CheckOutput) {
        return {};
    }
    return [&photo, &settings] {
        if (photo.CheckQuality) {
            // Copied only when it already is what the panel shows.
            photo.Convert =
                imaging::EstimateJpegQuality(photo.Item->CurrentPath) != settings.Quality;
        }
        if (!photo.Convert && photo.CheckOutput) {
            photo.Convert =
                imaging::OutputChanges(photo.Item->CurrentPath, photo.Format, settings.Output);
        }
        if (photo.Convert) {
            EncodePhoto(photo, settings);
        }
        if (photo.OnWorker) {
            photo.First = Deliver(photo, true, &photo.FirstError);
        }
    };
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
    TSavePlan plan{
        settings, settings.Date.toString(QStringLiteral("yyyy-MM-dd")), OriginalPhotos(batch), {}};
    std::vector<TSavePhoto> photos;
    for (const int k : strip.SelectionOrder()) {
        if (TBatchItem* item = batch.Item(strip.ImageId(k))) {
            // What each photo is in is read up front, which keeps handing out photos quick.
            TSavePhoto& photo = photos.emplace_back();
            photo.Item = item;
            photo.Marks = item->MarkedFrom;
            DecideEncoding(photo, settings.Format, imaging::FormatFromContent(item->CurrentPath));
        }
    }
    const int total = static_cast<int>(photos.size());
    TSaveState state{ask, {}, true, false, {}};
    state.Result.Total = total;
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) {
        return PrepareSavePhoto(photos[static_cast<size_t>(i)], i, plan);
    };
    hooks.Finish = [&](int i) {
        TSavePhoto& photo = photos[static_cast<size_t>(i)];
        if (!state.Result.Cancelled) {
            SavePhoto(photo, state);
            report.SetProgress(i + 1, total);
        } else if (photo.OnWorker && photo.First == TCopyOutcome::Done) {
            Record(state, photo, TOutcomeKind::Done);  // was under way when the user stopped
        }
        photo.Encoded = QByteArray();  // one encoded photo per worker at most
    };
    hooks.Stop = [&] { return state.Result.Cancelled || report.CancelRequested(); };
    hooks.Idle = [&report] { report.Idle(); };
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    const int handed = pool.Run(total, hooks);
    state.Result.Cancelled = state.Result.Cancelled || handed < total;
    report.EndProcess(true);
    return state.Result;
}
