#include "watermarkrun.h"

#include <QElapsedTimer>

#include "core/batch.h"
#include "core/processreport.h"
#include "core/thumbstrip.h"
#include "imaging/thumbnail.h"
#include "importedit/engine/editruns.h"
#include "watermark/engine/engine.h"

namespace {

// Thumbnails 0..Count-1 standing for batch items 0..Count-1; with `Pictures` on, each
// keeps its small picture as the window's view does.
class TPlainStrip : public TThumbStrip {
public:
    int Count() const override { return Size; }
    int ImageId(int k) const override { return k; }
    // One flag answers for every thumbnail, so the selection is either all or none.
    bool IsSelected(int) const override { return Selected; }
    int SelectedCount() const override { return Selected ? Size : 0; }
    void SelectAll() override { Selected = true; }
    void ClearSelection() override { Selected = false; }
    // A picture is only made when Pictures is on and k is within range; a failed thumbnail leaves
    // a null image in its slot.
    void ReloadThumbnail(int k, const QString& path) override {
        if (Pictures && k >= 0 && k < Size) {
            const auto thumb = imaging::MakeThumbnail(path, kSide, kSide);
            Shown[static_cast<size_t>(k)] = thumb ? thumb->Image : QImage();
        }
    }
    QSize ThumbnailBox() const override { return Pictures ? QSize(kSide, kSide) : QSize(); }
    // A null picture makes the strip build its own from the path, so the slot is still filled when
    // Pictures is on.
    void ShowThumbnail(int k, const QString& path, const QImage& picture, QSize) override {
        if (picture.isNull()) {
            ReloadThumbnail(k, path);
        } else if (k >= 0 && k < Size) {
            Shown[static_cast<size_t>(k)] = picture;
        }
    }
    QImage Picture(int k) const override {
        // The bounds check uses Shown rather than Size, so any index outside the vector yields a
        // null image.
        return k >= 0 && k < static_cast<int>(Shown.size()) ? Shown[static_cast<size_t>(k)]
                                                            : QImage();
    }
    static constexpr int kSide = 120;  // the view's thumbnail box at 100 % scale
    int Size = 0;
    bool Selected = false;
    bool Pictures = false;
    // Holds one slot per thumbnail; Add sizes it to the number of files.
    std::vector<QImage> Shown;
};

// Notes when each photo's step starts and when the run ends.
class TTimingReport : public TProcessReport {
public:
    // Clearing here means the marks cover only the run that is starting.
    void StartProcess(int) override { Marks.clear(); }
    void ShowBar() override {}
    // The clock runs from just before the engine's run, so the marks are timestamps from that
    // start.
    void SetProgress(int, int) override { Marks.push_back(Clock.nsecsElapsed()); }
    void EndProcess(bool) override { Marks.push_back(Clock.nsecsElapsed()); }
    QElapsedTimer Clock;
    std::vector<qint64> Marks;
};

}  // namespace

// Engine is built from Batch, so Batch must stay declared before it.
struct TBenchWatermark::TImpl {
    TBatch Batch;
    TWTMEngine Engine{Batch};
    TPlainStrip Strip;
    TTimingReport Report;
};

namespace {

// What makes a text read on any photo: a soft shadow, an outline, colours by the photo.
void MakeReadable(TTxtPreset& style) {
    style.ShadowOn = true;
    style.ShadowBlur = 4;
    style.OutlineWidth = 2;
    style.AutoContrast = true;
}

}  // namespace

TBenchWatermark::TBenchWatermark(const QString& batches, bool readable, bool cornerOnly)
    : d(std::make_unique<TImpl>()) {
    d->Batch.BatchesFolder = batches;
    d->Batch.NewBatch();
    TTxtPreset style = BuiltInPresets()[1];
    style.Text = QStringLiteral("© Brontail Studio 2026");
    style.Align = waBR;
    TTxtPreset tiles = BuiltInPresets()[3];
    tiles.Text = QStringLiteral("PROOF");
    if (readable) {
        MakeReadable(style);
        MakeReadable(tiles);
    }
    d->Engine.AddLayer(wkText, style);
    // With cornerOnly the engine gets only the text layer and no tiled layer.
    if (!cornerOnly) {
        d->Engine.AddLayer(wkTiledText, tiles);
    }
}

TBenchWatermark::~TBenchWatermark() = default;

void TBenchWatermark::Add(const QStringList& files, bool thumbnails) {
    // Clearing first keeps strip index k equal to batch item k for the new files.
    d->Batch.Clear();
    d->Strip.Size = static_cast<int>(files.size());
    d->Strip.Pictures = thumbnails;
    d->Strip.Shown.assign(files.size(), QImage());
    for (int k = 0; k < d->Strip.Size; ++k) {
        d->Batch.AddFile(files[k]);
        // Thumbnails are made here, during Add, so they fall outside the time that callers measure
        // around Apply.
        d->Strip.ReloadThumbnail(k, files[k]);
    }
}

std::vector<double> TBenchWatermark::Apply() {
    // Every layer is switched on before each run.
    for (int row = 0; row < d->Engine.LayerCount(); ++row) {
        d->Engine.SetLayerEnabled(row, true);
    }
    d->Report.Clock.start();
    const auto result = d->Engine.ApplyWatermark(d->Strip, d->Report);
    std::vector<double> times;
    // If any photo goes unprocessed, the result is an empty vector.
    if (result.Processed() != d->Strip.Size) {
        return times;
    }
    // Each time is the gap between consecutive marks: marks at 10, 60 and 120 ms give 50 and 60
    // ms.
    for (size_t i = 1; i < d->Report.Marks.size(); ++i) {
        times.push_back((d->Report.Marks[i] - d->Report.Marks[i - 1]) / 1e6);
    }
    return times;
}

namespace {

// Accepts every progress call and does nothing with it, so the edit runs report nothing.
class TQuietReport : public TProcessReport {
public:
    void StartProcess(int) override {}
    void ShowBar() override {}
    void SetProgress(int, int) override {}
    void EndProcess(bool) override {}
};

}  // namespace

bool EditBatch(const QString& batches, const QStringList& files, bool rotate) {
    TBatch batch;
    batch.BatchesFolder = batches;
    batch.NewBatch();
    for (const QString& file : files) {
        batch.AddFile(file);
    }
    TPlainStrip strip;
    strip.Size = static_cast<int>(files.size());
    // Marking the strip selected makes the run cover every photo.
    strip.Selected = true;
    TQuietReport report;
    const TEditRunResult result = rotate ? RotateSelected(batch, strip, report, -90)
                                         : ResizeSelected(batch, strip, report, 3000, -1);
    // True only when the count of processed photos equals the number of files.
    return result.Processed() == strip.Size;
}
