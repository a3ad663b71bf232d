#include "importedit/engine/addrun.h"

#include <QFileInfo>
#include <QSet>
#include <optional>

#include "core/batch.h"
#include "core/fsutil.h"
#include "core/photopool.h"
#include "core/photostep.h"
#include "core/processreport.h"
#include "imaging/formats.h"
#include "imaging/photocaptions.h"
#include "imaging/vipsinit.h"

bool HasPictureExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot).toLower();
    return !ext.isEmpty() && imaging::KnownPicturePatterns().contains(ext);
}

QString NotAPictureFileText() {
    QStringList extensions =
        imaging::KnownPicturePatterns().remove(QLatin1Char('*')).split(QLatin1Char(';'));
    const QString last = extensions.takeLast();
    return QStringLiteral("not a picture file (%1 or %2)")
        .arg(extensions.join(QStringLiteral(", ")), last);
}

QString AlreadyInBatchText() {
    return QStringLiteral("already in the batch");
}

namespace {

// The files the batch holds, each by the file reached, so a second path to one is known.
QSet<QString> FilesInBatch(const TBatch& batch) {
    QSet<QString> files;
    for (const auto& item : batch.Items) {
        if (item && !item->SourcePath.isEmpty()) {
            files.insert(FileKey(item->SourcePath));
        }
    }
    return files;
}

}  // namespace

std::vector<TAddOutcome> AddPhotos(
    TBatch& batch, const QStringList& paths, QSize thumbBox, TProcessReport& report,
    const std::function<void(const TBatchItem& item, const imaging::TThumbnail& thumb)>& shown,
    imaging::TThumbSource source) {
    const int total = static_cast<int>(paths.size());
    std::vector<TAddOutcome> outcomes(static_cast<size_t>(total));
    std::vector<std::optional<imaging::TThumbnail>> thumbs(static_cast<size_t>(total));
    std::vector<imaging::TPhotoCaptions> captions(static_cast<size_t>(total));
    report.StartProcess(pcLoading);
    report.ShowBar();
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    QSet<QString> taken = FilesInBatch(batch);
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        TAddOutcome& outcome = outcomes[static_cast<size_t>(i)];
        // A dialog or a drop decodes a name that is not UTF-8 with replacement characters;
        // the file is found again by its own bytes.
        outcome.Path = RecoverPath(paths[i]);
        if (PathKind(outcome.Path) != TPathKind::File) {
            outcome.Reason = QStringLiteral("not a file");
            return {};
        }
        // A second copy of a photo would be marked and saved twice, and its output name
        // would stumble on the first one's.
        const QString key = FileKey(outcome.Path);
        if (taken.contains(key)) {
            outcome.Reason = AlreadyInBatchText();
            return {};
        }
        taken.insert(key);
        return [&outcome, &thumb = thumbs[static_cast<size_t>(i)],
                &own = captions[static_cast<size_t>(i)], thumbBox, source] {
            GuardedPhotoStep(
                [&](QString* why) {
                    thumb = imaging::MakeBatchThumbnail(outcome.Path, thumbBox.width(),
                                                        thumbBox.height(), source, why);
                    return thumb.has_value();
                },
                &outcome.Reason);
            // The photo's own title, description and keywords, for the upload to offer; read
            // here from the original, which a working copy may not carry whole.
            if (thumb) {
                own = imaging::ReadPhotoCaptions(outcome.Path);
            }
        };
    };
    hooks.Finish = [&](int i) {
        TAddOutcome& outcome = outcomes[static_cast<size_t>(i)];
        std::optional<imaging::TThumbnail>& thumb = thumbs[static_cast<size_t>(i)];
        if (thumb) {
            outcome.Item = batch.AddFile(outcome.Path);
            imaging::TPhotoCaptions& own = captions[static_cast<size_t>(i)];
            outcome.Item->OwnTitle = std::move(own.Title);
            outcome.Item->OwnDescription = std::move(own.Description);
            outcome.Item->OwnKeywords = std::move(own.Keywords);
            shown(*outcome.Item, *thumb);
            thumb.reset();
        }
        report.SetProgress(i + 1, total);
    };
    hooks.Idle = [&report] { report.Idle(); };
    hooks.Stop = [&report] { return report.CancelRequested(); };
    const int handed = pool.Run(total, hooks);
    for (int i = handed; i < total; ++i) {
        outcomes[static_cast<size_t>(i)].Path = paths[i];
        outcomes[static_cast<size_t>(i)].Unreached = true;
    }
    report.EndProcess(true);
    return outcomes;
}
