/*
 * Takes one batch through adding, selecting all, a corner text watermark and a JPEG save, using
 * the real page and engines, and times each step per photo before reading the peak resident
 * memory. A single QElapsedTimer runs through all the steps. PerPhoto reads and restarts it, so
 * each figure covers only the span since the previous step. If the view does not hold every file,
 * or the watermark does not process every photo, the run stops early: Ok stays false and the later
 * figures stay zero.
 */
#include "scalebench.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "controls/ThumbsView.h"
#include "controls/frm_statbar.h"
#include "core/batch.h"
#include "core/btconfig.h"
#include "core/datafolder.h"
#include "importedit/frm_importedit.h"
#include "saveupload/engine/saverun.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/txtpreset.h"

namespace {

// The most resident memory the process has held, from the kernel's own count.
double PeakMegabytes() {
    // Only a system that provides /proc/self/status has this file; where the open fails, the
    // figure is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // The field reads like "  123456 kB"; trimming and taking the first word gives 123456
            // kB, and dividing by 1024 gives about 120.6 MB.
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

double PerPhoto(QElapsedTimer& timer, qsizetype photos) {
    const double ms = timer.nsecsElapsed() / 1e6;
    timer.restart();
    // With no photos the figure is 0 rather than a division by zero; 5000 ms over 100 photos gives
    // 50.
    return photos > 0 ? ms / static_cast<double>(photos) : 0;
}

}  // namespace

TScaleFigures RunScaleSteps(const QStringList& files, const QString& workFolder) {
    TScaleFigures figures;
    SetDataFolder(workFolder);
    TBTConfig config(workFolder + QStringLiteral("/brontail.ini"));
    TFrame_StatBar bar;
    TBatch batch;
    batch.BatchesFolder = workFolder + QStringLiteral("/batches/");
    TFrame_ImportEdit page(config, bar, batch);
    page.resize(1200, 800);
    TThumbsView* view = page.Thumbnails();
    const qsizetype n = files.size();

    QElapsedTimer timer;
    timer.start();
    page.AddFiles(files);
    figures.Add = PerPhoto(timer, n);
    // If a file did not become a thumbnail, the other figures stay 0 and Ok stays false.
    if (view->Count() != n) {
        return figures;
    }

    view->SelectAll();
    // The order is kept so the final check can confirm that the selection held one entry per
    // photo.
    const std::vector<int> order = view->SelectionOrder();
    figures.Select = PerPhoto(timer, n);

    TWTMEngine engine(batch);
    TTxtPreset style = BuiltInPresets()[1];
    style.Text = QStringLiteral("© Brontail Studio 2026");
    style.Align = waBR;
    engine.AddLayer(wkText, style);
    engine.SetShowResult(false);
    // The timer restarts here so that building the engine and its layer is not counted in the
    // Apply figure.
    timer.restart();
    const auto applied = engine.ApplyWatermark(*view, bar);
    figures.Apply = PerPhoto(timer, n);
    if (applied.Processed() != n) {
        return figures;
    }

    TSaveRunSettings settings;
    settings.Folder = workFolder + QStringLiteral("/out/");
    QDir().mkpath(settings.Folder);
    settings.Format = imaging::TPicFormat::Jpeg;
    settings.Quality = 85;
    view->SelectAll();
    timer.restart();
    const TSaveRunResult saved =
        RunSave(batch, *view, bar, settings, [](const TSaveQuestion&) { return TSaveAnswer::Yes; });
    figures.Save = PerPhoto(timer, n);
    figures.PeakMegabytes = PeakMegabytes();
    // Ok requires every photo to end as Done and the selection order to hold exactly n entries.
    figures.Ok = saved.Count(TOutcomeKind::Done) == n && order.size() == static_cast<size_t>(n);
    return figures;
}
