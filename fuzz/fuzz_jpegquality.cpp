// The JPEG quality reader over any file: a quality of 0 (not readable) or 1..100.
#include "fuzzsupport.h"
#include "imaging/jpegquality.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteScratch(QStringLiteral("q.jpg"), data, size);
    const int quality = imaging::EstimateJpegQuality(path);
    fuzz::Check(quality >= 0 && quality <= 100, "a quality out of range");
    if (const auto tables = imaging::ReadQuantTables(path)) {
        const int estimate = imaging::EstimateQuality(*tables);
        fuzz::Check(estimate >= 1 && estimate <= 100, "an estimate out of range");
    }
    return 0;
}
