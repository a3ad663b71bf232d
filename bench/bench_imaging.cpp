// Per-photo cost of the image layer's batch operations on one photographic JPEG.
// `--smoke` uses a small picture so that the test suite can check the programs run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/photopool.h"
#include "imaging/export.h"
#include "imaging/jpegquality.h"
#include "imaging/phototurn.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "imaging/vipsinit.h"
#include "watermarkrun.h"

namespace {

QTemporaryDir* gDir = nullptr;
QString gPhoto;

// Smooth gradients with fine texture, compressing like a camera photo does.
QImage PhotoLike(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double fx = static_cast<double>(x) / w;
            const double fy = static_cast<double>(y) / h;
            const int noise = static_cast<int>((x * 7919u + y * 104729u) % 23u) - 11;
            const int r = static_cast<int>(128 + 100 * std::sin(fx * 9 + fy * 3)) + noise;
            const int g = static_cast<int>(128 + 90 * std::cos(fy * 7 - fx * 2)) + noise;
            const int b = static_cast<int>(100 + 80 * std::sin((fx + fy) * 5)) + noise;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

void Thumbnail(benchmark::State& state) {
    for (auto _ : state) {
        auto thumb = imaging::MakeThumbnail(gPhoto, 160, 160);
        benchmark::DoNotOptimize(thumb);
        if (!thumb) {
            state.SkipWithError("thumbnail failed");
        }
    }
}

void ResampleSave(benchmark::State& state) {
    const QString out = gDir->filePath(QStringLiteral("resized.jpg"));
    for (auto _ : state) {
        imaging::TPicture picture;
        picture.Load(gPhoto, imaging::TLoadBy::Extension, nullptr, imaging::TAccess::Sequential);
        picture.Resample(picture.Width() / 2, -1);
        if (!picture.Save(out, imaging::EstimateJpegQuality(gPhoto))) {
            state.SkipWithError("save failed");
        }
    }
}

void RotateSave(benchmark::State& state) {
    const QString out = gDir->filePath(QStringLiteral("rotated.jpg"));
    for (auto _ : state) {
        imaging::TPicture picture;
        picture.Load(gPhoto);
        picture.SetExifOrientationNormal();
        picture.Rotate(-90);
        picture.SwapExifPixelDimensions();
        if (!picture.Save(out, imaging::EstimateJpegQuality(gPhoto))) {
            state.SkipWithError("save failed");
        }
    }
}

// The turn the rotate run makes: a JPEG that fits its block grid is turned on its
// coefficients. Argument 1: decoded and encoded again, as every turn was before.
void Turn(benchmark::State& state) {
    const QString out = gDir->filePath(QStringLiteral("turned.jpg"));
    const imaging::TTurnWays ways =
        state.range(0) ? imaging::TTurnWays::DecodeOnly : imaging::TTurnWays::BlocksWhereTheyFit;
    for (auto _ : state) {
        if (!imaging::TurnPhoto(gPhoto, out, -90, nullptr, nullptr, ways)) {
            state.SkipWithError("turn failed");
        }
    }
}

void Watermark(benchmark::State& state) {
    TBenchWatermark run(gDir->filePath(QStringLiteral("batches")), state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();  // the window has added the photo and shown its thumbnail
        run.Add({gPhoto}, true);
        state.ResumeTiming();
        if (run.Apply().empty()) {
            state.SkipWithError("apply failed");
        }
    }
}

}  // namespace

// Argument 1: with a shadow, an outline and automatic colours.
BENCHMARK(Watermark)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ResampleSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Turn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The files as one batch in one apply run; prints each photo's time in ms, and the run's on
// standard error. The working copies stay in OUTDIR/batches. `thumbnails`: as the window runs it,
// each photo with the thumbnail the view made when it was added (made before the run, not timed).
int RunWatermark(const QDir& out, int count, char** files, bool readable, bool thumbnails,
                 bool cornerOnly = false) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list << QString::fromLocal8Bit(files[i]);
    }
    TBenchWatermark run(out.filePath(QStringLiteral("batches")), readable, cornerOnly);
    run.Add(list, thumbnails);
    QElapsedTimer timer;
    timer.start();
    const std::vector<double> times = run.Apply();
    const double total = timer.nsecsElapsed() / 1e6;
    if (times.size() < static_cast<size_t>(count)) {
        std::fprintf(stderr, "watermark run failed\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::printf("%s %.1f\n", files[i], times[static_cast<size_t>(i)]);
    }
    // The whole run as the user waits for it, from the click to the photo shown at the end.
    std::fprintf(stderr, "apply run %.1f ms\n", total);
    return 0;
}

// The files through the export as a save gives them out, on the program's workers: sRGB,
// long edge 2048, standard sharpening, the author's fields written and the location removed,
// JPEG at 90. Each output goes to OUTDIR under its own name.
int RunExport(const QDir& out, int count, char** files) {
    imaging::TOutputSettings output;
    output.Size.Mode = imaging::TSizeMode::LongEdge;
    output.Size.Edge = 2048;
    output.Sharpen = imaging::TSharpen::Standard;
    output.Metadata.RemoveLocation = true;
    output.Metadata.Artist = QStringLiteral("Brontail Studio");
    output.Metadata.Copyright = QStringLiteral("(c) Brontail Studio 2026");
    std::vector<QString> errors(static_cast<size_t>(count));
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        return [&, i] {
            imaging::TExportRequest request;
            request.Path = QString::fromLocal8Bit(files[i]);
            request.Format = imaging::TPicFormat::Jpeg;
            request.Quality = 90;
            request.Output = output;
            const imaging::TExportResult result = imaging::ExportPhoto(request);
            QFile file(out.filePath(QFileInfo(request.Path).fileName()));
            if (!result.Ok() || !file.open(QIODevice::WriteOnly) ||
                file.write(result.Bytes) != result.Bytes.size()) {
                errors[static_cast<size_t>(i)] = result.Ok() ? file.errorString() : result.Error;
            }
        };
    };
    hooks.Finish = [](int) {};
    hooks.Stop = [] { return false; };
    hooks.Idle = [] {};
    const TPhotoPool pool(PhotoWorkers());
    const imaging::TPipelineThreads threads(pool.Workers());
    pool.Run(count, hooks);
    for (int i = 0; i < count; ++i) {
        if (!errors[static_cast<size_t>(i)].isEmpty()) {
            std::fprintf(stderr, "export failed on %s: %s\n", files[i],
                         qPrintable(errors[static_cast<size_t>(i)]));
            return 1;
        }
    }
    return 0;
}

// `--run OP OUTDIR FILE...`: does OP (thumbnail, resize, rotate) on each file in turn, one
// photo in memory at a time, and prints each photo's time in ms. `rotate` is the rotate
// run's turn (on the coefficients where the JPEG allows), `rotate-decoded` the turn by
// decoding and encoding again. `watermark` applies the
// layers to the files as one batch (`watermark-readable`: with a shadow, an outline and
// automatic colours on both layers), as the command line runs them, without thumbnails;
// `watermark-window` and `watermark-readable-window` as the window runs them, each photo
// with its thumbnail, made before the run; `watermark-corner` the text box alone, in its corner
// (the JPEGs then change only under it); `rotate-batch` and `resize-batch` run those edits over
// the files as one batch, as the program does, on its workers; `export-batch` gives the files
// out through the export (see RunExport).
int RunOperation(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: brontail_bench --run "
                     "thumbnail|resize|rotate|rotate-decoded|watermark[-readable|-corner][-window]|"
                     "rotate-batch|"
                     "resize-batch|export-batch "
                     "OUTDIR FILE...\n");
        return 2;
    }
    const QString op = QString::fromLocal8Bit(argv[2]);
    const QDir out(QString::fromLocal8Bit(argv[3]));
    if (op.startsWith(QLatin1String("watermark"))) {
        const bool window = op.endsWith(QLatin1String("-window"));
        const QString layers = window ? op.chopped(7) : op;
        if (layers == QLatin1String("watermark") || layers == QLatin1String("watermark-readable")) {
            return RunWatermark(out, argc - 4, argv + 4,
                                layers == QLatin1String("watermark-readable"), window);
        }
        if (layers == QLatin1String("watermark-corner")) {
            return RunWatermark(out, argc - 4, argv + 4, false, window, true);
        }
    }
    if (op == QLatin1String("export-batch")) {
        return RunExport(out, argc - 4, argv + 4);
    }
    if (op == QLatin1String("rotate-batch") || op == QLatin1String("resize-batch")) {
        QStringList list;
        for (int i = 4; i < argc; ++i) {
            list << QString::fromLocal8Bit(argv[i]);
        }
        const bool ok = EditBatch(out.filePath(QStringLiteral("batches")), list,
                                  op == QLatin1String("rotate-batch"));
        return ok ? 0 : 1;
    }
    for (int i = 4; i < argc; ++i) {
        const QString file = QString::fromLocal8Bit(argv[i]);
        const QString target = out.filePath(QStringLiteral("ours_") + QFileInfo(file).fileName());
        QElapsedTimer timer;
        timer.start();
        bool ok = false;
        if (op == QLatin1String("thumbnail")) {
            ok = imaging::MakeThumbnail(file, 160, 160).has_value();
        } else if (op.startsWith(QLatin1String("rotate"))) {
            ok = imaging::TurnPhoto(file, target, -90, nullptr, nullptr,
                                    op == QLatin1String("rotate-decoded")
                                        ? imaging::TTurnWays::DecodeOnly
                                        : imaging::TTurnWays::BlocksWhereTheyFit);
        } else if (op == QLatin1String("resize")) {
            imaging::TPicture picture;
            ok = picture.Load(file, imaging::TLoadBy::Extension, nullptr,
                              imaging::TAccess::Sequential);
            picture.Resample(picture.Width() / 2, -1);
            ok = ok && picture.Save(target, imaging::EstimateJpegQuality(file));
        } else {
            std::fprintf(stderr, "unknown operation %s\n", argv[2]);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "%s failed on %s\n", argv[2], argv[i]);
            return 1;
        }
        std::printf("%s %.1f\n", argv[i], timer.nsecsElapsed() / 1e6);
    }
    return 0;
}

int main(int argc, char** argv) {
    // Text is drawn with the font system, which needs a GUI application (no window is shown);
    // the image operations alone start without one, as fast as the command-line tools do.
    const bool run = argc > 1 && std::strcmp(argv[1], "--run") == 0;
    const bool needsGui = !run || (argc > 2 && std::strncmp(argv[2], "watermark", 9) == 0);
    // How many photos the batch runs do at once (one per core unless set).
    SetPhotoWorkers(qEnvironmentVariableIntValue("BRONTAIL_WORKERS"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QGuiApplication> app;
    if (needsGui) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    if (run) {
        return RunOperation(argc, argv);
    }
    bool smoke = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    QTemporaryDir dir;
    gDir = &dir;
    gPhoto = dir.filePath(QStringLiteral("photo.jpg"));
    const QSize size = smoke ? QSize(320, 240) : QSize(6000, 4000);  // 24 MP
    if (!PhotoLike(size.width(), size.height()).save(gPhoto, "JPEG", 92)) {
        return 1;
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
