// brontail-batch: the Add Watermark page's watermark, applied from the command line.
#include <QGuiApplication>
#include <cstdio>

#include "batchcli/batchrun.h"
#include "batchcli/options.h"
#include "core/appname.h"

int main(int argc, char** argv) {
    // Text is drawn with the system's fonts; no display is needed for that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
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
