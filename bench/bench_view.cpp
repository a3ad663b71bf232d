// The thumbnails view: painting a full viewport of a long list, and adding photos to the
// Import/Edit page (`--run addfiles OUTDIR FILE...` prints the per-photo figure), and a whole
// batch's steps (`--run scale WORKDIR FILE...`: per-photo figures of each step, and memory).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <cstring>

#include "scalebench.h"
#include "viewbench.h"

namespace {

void PaintViewport(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(PaintFullViewport(2000) / 1000.0);
    }
}

}  // namespace

BENCHMARK(PaintViewport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    if (argc > 3 && std::strcmp(argv[1], "--run") == 0 && std::strcmp(argv[2], "addfiles") == 0) {
        QStringList files;
        for (int i = 4; i < argc; ++i) {
            files << QString::fromLocal8Bit(argv[i]);
        }
        const double ms = AddFilesToPage(files, QString::fromLocal8Bit(argv[3]));
        if (ms < 0 || files.isEmpty()) {
            std::fprintf(stderr, "adding failed\n");
            return 1;
        }
        std::printf("total %.1f per-photo %.2f\n", ms, ms / files.size());
        return 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "--run") == 0 && std::strcmp(argv[2], "scale") == 0) {
        QStringList files;
        for (int i = 4; i < argc; ++i) {
            files << QString::fromLocal8Bit(argv[i]);
        }
        const TScaleFigures f = RunScaleSteps(files, QString::fromLocal8Bit(argv[3]));
        if (!f.Ok) {
            std::fprintf(stderr, "a step did not go through for every photo\n");
            return 1;
        }
        std::printf("photos %lld add %.3f select %.4f apply %.3f save %.3f peak-mb %.0f\n",
                    static_cast<long long>(files.size()), f.Add, f.Select, f.Apply, f.Save,
                    f.PeakMegabytes);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
