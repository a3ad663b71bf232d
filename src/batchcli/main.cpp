// brontail-batch: the Add Watermark page's watermark, applied from the command line.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "batchcli/batchrun.h"
#include "batchcli/options.h"
#include "core/appname.h"
#include "core/fsutil.h"

int main(int argc, char** argv) {
    // Text is drawn with the system's fonts; no display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Without a runtime folder Qt warns on the terminal and falls back to a shared one; the
    // run gets a private one of its own instead, gone with it.
    std::optional<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.emplace(QDir::tempPath() + QStringLiteral("/brontail-runtime-XXXXXX"));
        if (runtime->isValid()) {
            QFile::setPermissions(runtime->path(), QFileDevice::ReadOwner |
                                                       QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
        }
    }
    const QGuiApplication app(argc, argv);
    // By their own bytes: a file name need not be UTF-8.
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << PathFromNative(QByteArray(argv[i]));
    }
    TBatchOptions options;
    QString error;
    if (!ParseOptions(args, options, &error)) {
        std::fprintf(stderr, "brontail-batch: %s\nTry brontail-batch --help.\n", qPrintable(error));
        return 2;
    }
    if (options.Help) {
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    }
    if (options.Version) {
        std::printf("brontail-batch, %s %s\n", qPrintable(kApplicationTitle), BRONTAIL_VERSION);
        return 0;
    }
    return RunBatch(options);
}
