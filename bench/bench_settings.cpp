// Reading a settings file with many keys: a hand-edited or damaged file can hold tens of
// thousands, and reading it must stay linear.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/inifile.h"

namespace {

void IniRead(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the file");
            return;
        }
        file.write("[common]\n");
        for (int64_t i = 0; i < state.range(0); ++i) {
            file.write(QByteArray("Key") + QByteArray::number(i) + "=value " +
                       QByteArray::number(i) + '\n');
        }
    }
    for (auto _ : state) {
        TIniFile ini(path);
        benchmark::DoNotOptimize(
            ini.ReadString(QStringLiteral("COMMON"), QStringLiteral("key1"), QString()));
    }
    state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(IniRead)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();
