#include "batchcli/batchrun.h"

#include "core/photostep.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "batchcli/options.h"
#include "batchcli/terminal.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "core/fsutil.h"
#include "core/photopool.h"
#include "imaging/export.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "importedit/engine/addrun.h"
#include "importedit/engine/editruns.h"
#include "saveupload/engine/saverun.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/metadatafields.h"
#include "watermark/engine/wtmfile.h"

namespace {

void Say(const QString& message) {
    std::fprintf(stderr, "brontail-batch: %s\n", qPrintable(DisplayPath(message)));
}

// The program's own settings, as the window keeps them: the largest picture, and how many
// photos are worked on at once (BRONTAIL_WORKERS, 1 to 64, before the Workers setting; one
// per core when neither is set).
void UseSettings() {
    const TBTConfig config(SystemDataFolder() + QStringLiteral("brontail.ini"));
    imaging::SetPixelLimit(config.MaxPixels());
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("BRONTAIL_WORKERS", &ok);
    SetPhotoWorkers(ok && fromEnvironment >= 1 && fromEnvironment <= 64 ? fromEnvironment
                                                                        : config.Workers());
}

// Why a photo given cannot even be tried, or "".
QString NotAPhotoFile(const QString& path) {
    const TPathKind kind = PathKind(path);
    if (kind == TPathKind::Missing) {
        return QStringLiteral("no such file");
    }
    return kind == TPathKind::File ? QString() : QStringLiteral("not a file");
}

// Adds the photos given to the batch, each judged as the window judges what it adds: a file
// that is not a picture this program can read whole is left out here, with its one reason,
// and never meets a later step. Returns those left out, with their reasons.
std::vector<std::pair<QString, QString>> AddFiles(TBatch& batch, const QStringList& files) {
    std::vector<std::pair<QString, QString>> refused;
    QStringList trying;
    for (const QString& file : files) {
        const QString path = QFileInfo(file).absoluteFilePath();
        if (const QString why = NotAPhotoFile(path); !why.isEmpty()) {
            refused.emplace_back(path, why);
        } else {
            trying << path;
        }
    }
    TTermReport report(stderr);
    // The smallest thumbnail: only the judgement is wanted, and every pixel is read for it.
    for (const TAddOutcome& outcome : AddPhotos(
             batch, trying, QSize(1, 1), report,
             [](const TBatchItem&, const imaging::TThumbnail&) {}, imaging::TThumbSource::Decode)) {
        if (!outcome.Item) {
            refused.emplace_back(outcome.Path, outcome.Reason);
        }
    }
    return refused;
}

// What the resize run is asked for a photo of `size` to go out as `want` says: one side in
// pixels and -1 for the other, which then follows the photo's proportions; nothing when the
// photo keeps its size (no size asked, or "don't enlarge" and it is not larger than asked).
std::optional<std::pair<int, int>> OutputResize(QSize size, const imaging::TExportSize& want) {
    using imaging::TSizeMode;
    const bool wide = size.width() >= size.height();
    const double longer = wide ? size.width() : size.height();
    const double shorter = wide ? size.height() : size.width();
    double scale = 1.0;
    bool byWidth = wide;  // the side given to the resize run
    switch (want.Mode) {
        case TSizeMode::Original:
            return std::nullopt;
        case TSizeMode::LongEdge:
            scale = want.Edge / longer;
            break;
        case TSizeMode::ShortEdge:
            scale = want.Edge / shorter;
            byWidth = !wide;
            break;
        case TSizeMode::FitInside: {
            const double sw = static_cast<double>(want.Width) / size.width();
            const double sh = static_cast<double>(want.Height) / size.height();
            scale = std::min(sw, sh);
            byWidth = sw <= sh;
            break;
        }
        case TSizeMode::Megapixels:
            scale = std::sqrt(want.Megapixels * 1e6 /
                              (static_cast<double>(size.width()) * size.height()));
            break;
    }
    if (scale == 1.0 || (scale > 1.0 && want.DontEnlarge)) {
        return std::nullopt;
    }
    const int side = std::max(
        1, static_cast<int>(std::lround((byWidth ? size.width() : size.height()) * scale)));
    if (want.Mode == TSizeMode::LongEdge || want.Mode == TSizeMode::ShortEdge) {
        // Exactly the edge asked for, whatever the rounding of the scale.
        return byWidth ? std::pair{want.Edge, -1} : std::pair{-1, want.Edge};
    }
    if (want.Mode == TSizeMode::FitInside) {
        return byWidth ? std::pair{want.Width, -1} : std::pair{-1, want.Height};
    }
    return byWidth ? std::pair{side, -1} : std::pair{-1, side};
}

// The batch's photos through the steps; a photo that fails one leaves the others.
class TRun {
public:
    TRun(TBatch& batch, const TBatchOptions& options)
        : FBatch(batch), FOptions(options), FStrip(batch.Count()), FReport(stderr) {}

    void Skip(int i, const QString& reason) { FSkipped.emplace(i, reason); }
    void EditPhotos();
    void Apply(TWTMEngine& engine);
    void WriteResults();
    int Written() const { return FWritten; }
    const std::map<int, QString>& Skipped() const { return FSkipped; }

private:
    // Selects the photos still going for which `want` holds; false when there are none.
    bool SelectGoing(const std::function<bool(int)>& want = {});
    void Collect(const TSkippedPhotos& skipped);
    void ResizeForOutput();
    QString WriteOne(const TBatchItem& item, const QString& destination, bool exists) const;

    TBatch& FBatch;
    const TBatchOptions& FOptions;
    TTermStrip FStrip;
    TTermReport FReport;
    std::map<int, QString> FSkipped;  // by batch item, the reason
    int FWritten = 0;
};

bool TRun::SelectGoing(const std::function<bool(int)>& want) {
    bool any = false;
    for (int k = 0; k < FStrip.Count(); ++k) {
        const bool on = FSkipped.count(k) == 0 && (!want || want(k));
        FStrip.Select(k, on);
        any = any || on;
    }
    return any;
}

void TRun::Collect(const TSkippedPhotos& skipped) {
    for (const TSkippedPhoto& photo : skipped) {
        for (int i = 0; i < FBatch.Count(); ++i) {
            const TBatchItem* item = FBatch.Item(i);
            if (FSkipped.count(i) == 0 &&
                (item->CurrentPath == photo.File || item->SourcePath == photo.File)) {
                Skip(i, photo.Reason);
                break;
            }
        }
    }
}

void TRun::EditPhotos() {
    if (FOptions.Rotate != 0) {
        // Quarter turns are what the rotate run knows; a half turn is two.
        const int turns = FOptions.Rotate == 180 ? 2 : 1;
        for (int t = 0; t < turns && SelectGoing(); ++t) {
            Collect(RotateSelected(FBatch, FStrip, FReport, turns == 2 ? -90 : FOptions.Rotate)
                        .NotDone());
        }
    }
    if (FOptions.ResizeWidth > 0 && SelectGoing()) {
        Collect(ResizeSelected(FBatch, FStrip, FReport, FOptions.ResizeWidth, FOptions.ResizeHeight)
                    .NotDone());
    }
    if (FOptions.Output.Size.Mode != imaging::TSizeMode::Original) {
        ResizeForOutput();
    }
}

// The size on the way out, made before the watermark goes on, so that the marks are sized
// and placed for it as Apply places them on a photo of that size. Photos that go to the same
// size are resized together, on the workers.
void TRun::ResizeForOutput() {
    std::map<std::pair<int, int>, std::vector<int>> groups;  // by the resize run's w and h
    for (int i = 0; i < FBatch.Count(); ++i) {
        if (FSkipped.count(i) != 0) {
            continue;
        }
        const std::optional<QSize> size = imaging::ReadPictureSize(FBatch.Item(i)->CurrentPath);
        if (!size || size->isEmpty()) {
            Skip(i, QStringLiteral("its size cannot be read"));
            continue;
        }
        const std::optional<std::pair<int, int>> target = OutputResize(*size, FOptions.Output.Size);
        if (target) {
            groups[*target].push_back(i);
        }
    }
    for (const auto& [target, photos] : groups) {
        const auto inGroup = [&photos](int i) {
            return std::find(photos.begin(), photos.end(), i) != photos.end();
        };
        if (SelectGoing(inGroup)) {
            Collect(ResizeSelected(FBatch, FStrip, FReport, target.first, target.second).NotDone());
        }
    }
}

void TRun::Apply(TWTMEngine& engine) {
    // The working copies are the output: JPEGs at the quality asked for, so each photo is
    // encoded once, on a worker.
    engine.SetApplyJpeg(FOptions.Quality);
    engine.SetShowResult(false);  // no window, no preview to show at the end
    if (SelectGoing()) {
        Collect(engine.ApplyWatermark(FStrip, FReport).NotDone());
    }
}

// The photo's output: its working copy through the export with the run's output settings (the
// size was made before the marks). A copy that the settings leave as it is goes out with its
// own pixels and only its metadata rewritten; one they change is made again from the pixels
// before its marks, so it is encoded with loss once.
QString TRun::WriteOne(const TBatchItem& item, const QString& destination, bool exists) const {
    imaging::TExportRequest request;
    request.Path = item.CurrentPath;
    request.Marks = item.MarkedFrom;
    request.Format = imaging::TPicFormat::Jpeg;
    const int own = imaging::EstimateJpegQuality(item.CurrentPath);
    request.Quality = FOptions.Quality > 0 ? FOptions.Quality : own > 0 ? own : 90;
    request.Output = FOptions.Output;
    request.Output.Size = imaging::TExportSize();  // made before the watermark
    request.Output.Metadata =
        FillMetadataFieldsFor(FOptions.Output.Metadata, item.SourcePath, item.Index + 1);
    request.MetadataFrom = item.SourcePath;
    QString why;
    // What the settings leave as it is goes out byte for byte, as the window saves it.
    if (!imaging::OutputChanges(item.CurrentPath, request.Format, request.Output)) {
        const bool copied = exists ? CopyFileReplacing(item.CurrentPath, destination, &why)
                                   : CopyFileNew(item.CurrentPath, destination, &why);
        return copied ? QString() : QStringLiteral("cannot write %1: %2").arg(destination, why);
    }
    const imaging::TExportResult result = imaging::ExportPhoto(request);
    if (!result.Ok()) {
        return result.Error;
    }
    const bool ok = exists ? WriteFileReplacing(destination, result.Bytes, &why)
                           : WriteFileNew(destination, result.Bytes, &why);
    // The photo is named on the line already; the file that could not be written is not.
    return ok ? QString() : QStringLiteral("cannot write %1: %2").arg(destination, why);
}

void TRun::WriteResults() {
    QSet<QString> sources;
    for (int i = 0; i < FBatch.Count(); ++i) {
        sources.insert(FileKey(FBatch.Item(i)->SourcePath));
    }
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QDir out(FOptions.OutDir);
    QSet<QString> taken;  // by this run
    std::vector<int> going;
    for (int i = 0; i < FBatch.Count(); ++i) {
        if (FSkipped.count(i) == 0) {
            going.push_back(i);
        }
    }
    FReport.StartProcess(pcSaving);
    for (size_t n = 0; n < going.size(); ++n) {
        const TBatchItem& item = *FBatch.Item(going[n]);
        const QString name =
            BuildOutputName(QFileInfo(item.CurrentPath).fileName(), FOptions.Template,
                            QString::asprintf("%02d", static_cast<int>(n + 1)), date);
        const QString destination = out.absoluteFilePath(name);
        const QString key = FileKey(destination);  // a linked folder may lead to a source
        const bool exists = PathExists(destination);
        QString reason;
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
            name.contains(QLatin1Char('/'))) {
            reason = QStringLiteral("the template gives no usable file name (\"%1\")").arg(name);
        } else if (sources.contains(key) || taken.contains(key)) {
            reason = sources.contains(key)
                         ? QStringLiteral("%1 is one of the photos given").arg(destination)
                         : QStringLiteral("%1 is another photo's output too").arg(destination);
        } else if (exists && !FOptions.Overwrite) {
            reason = QStringLiteral("%1 already exists (--overwrite replaces it)").arg(destination);
        } else {
            reason = WriteOne(item, destination, exists);
        }
        taken.insert(key);
        if (reason.isEmpty()) {
            ++FWritten;
        } else {
            Skip(going[n], reason);
        }
        FReport.SetProgress(static_cast<int>(n + 1), static_cast<int>(going.size()));
    }
    FReport.EndProcess(false);
}

}  // namespace

int RunBatch(const TBatchOptions& options) {
    UseSettings();
    QString error;
    const QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/brontail-batch-XXXXXX"));
    TBatch batch;
    if (!temp.isValid() || batch.NewBatch(temp.path() + QLatin1Char('/')).isEmpty()) {
        Say(QStringLiteral("no temporary batch folder could be made in %1").arg(QDir::tempPath()));
        return 2;
    }
    // Text is drawn at the pixels per inch of the screen the watermark was saved on, as the
    // window drew it there.
    const double dpi = WatermarkDpi(options.Watermark);
    TWTMEngine engine(batch, dpi > 0 ? dpi : 96.0);
    if (!OpenWatermark(engine, options.Watermark, &error)) {
        Say(error);
        return 2;
    }
    if (!engine.AnyLayerToApply()) {
        Say(QStringLiteral("the watermark %1 has no layer to apply").arg(options.Watermark));
        return 2;
    }
    if (!QDir().mkpath(options.OutDir)) {
        Say(QStringLiteral("the output folder %1 cannot be made").arg(options.OutDir));
        return 2;
    }
    const std::vector<std::pair<QString, QString>> refused = AddFiles(batch, options.Files);
    // The credits the watermark file keeps fill what the options leave empty.
    TBatchOptions withCredits = options;
    const imaging::TMetadataSettings credits = WatermarkCredits(options.Watermark);
    imaging::TMetadataSettings& fields = withCredits.Output.Metadata;
    for (auto [field, fromFile] : {std::pair{&fields.Artist, &credits.Artist},
                                   std::pair{&fields.Copyright, &credits.Copyright},
                                   std::pair{&fields.Credit, &credits.Credit},
                                   std::pair{&fields.Contact, &credits.Contact}}) {
        if (field->isEmpty()) {
            *field = *fromFile;
        }
    }
    TRun run(batch, withCredits);
    std::fprintf(stderr, "%d %s, %d at a time\n", batch.Count(),
                 batch.Count() == 1 ? "photo" : "photos", PhotoWorkers());
    run.EditPhotos();
    run.Apply(engine);
    run.WriteResults();
    // A name that is not UTF-8 is shown with replacement characters where it cannot be read.
    auto saySkipped = [](const QString& file, const QString& reason) {
        // The window's words for what went wrong, not the decoder's.
        std::fprintf(stderr, "skipped %s: %s\n", qPrintable(DisplayPath(file)),
                     qPrintable(DisplayPath(ReasonSentence(reason))));
    };
    for (const auto& [file, reason] : refused) {
        saySkipped(file, reason);
    }
    for (const auto& [i, reason] : run.Skipped()) {
        saySkipped(batch.Item(i)->SourcePath, reason);
    }
    const size_t skipped = refused.size() + run.Skipped().size();
    std::fprintf(stderr, "%d written to %s, %d skipped\n", run.Written(),
                 qPrintable(DisplayPath(options.OutDir)), static_cast<int>(skipped));
    return skipped == 0 ? 0 : 1;
}
