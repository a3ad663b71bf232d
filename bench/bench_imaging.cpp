// Per-photo cost of the image layer's batch operations on one photographic JPEG.
// `--smoke` uses a small picture so that the test suite can check the programs run.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"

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
        picture.Load(gPhoto);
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

}  // namespace

BENCHMARK(Thumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ResampleSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RotateSave)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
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
