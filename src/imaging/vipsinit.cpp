#include "imaging/vipsinit.h"

#include <vips/vips.h>
#include <QFile>

#include <cstdlib>
#include <mutex>

namespace imaging {

void SetTempFolder(const QString& folder) {
    // libvips takes its temporary folder from TMPDIR the first time it needs one.
    qputenv("TMPDIR", QFile::encodeName(folder));
}

void EnsureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("brontail") != 0) {
            std::abort();  // the library's own start-up failed: nothing in this layer can run
        }
        // Batches touch each photo once and working copies change under the same names:
        // an operation cache would only hold decoded photos and could serve stale ones.
        vips_cache_set_max(0);
        // Only the loaders meant for files from anywhere: a picture whose bytes happen to look
        // like some other format never reaches a decoder that was not built for hostile input.
        vips_block_untrusted_set(TRUE);
        // Damaged files are reported through our own results; the library's warnings on
        // standard error would only be noise.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING,
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

}  // namespace imaging

namespace imaging {

TPipelineThreads::TPipelineThreads(int workers) {
    if (workers >= 2) {
        EnsureStarted();
        FSaved = vips_concurrency_get();
        vips_concurrency_set(1);
    }
}

TPipelineThreads::~TPipelineThreads() {
    if (FSaved > 0) {
        vips_concurrency_set(FSaved);
    }
}

}  // namespace imaging
