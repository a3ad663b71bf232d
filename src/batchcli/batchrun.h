#pragma once

struct TBatchOptions;

// Does what the options ask: opens the watermark, turns and resizes the photos, applies the
// watermark and writes the results, all on working copies in a temporary batch folder, so
// the photos themselves are never changed. Messages and progress go to standard error.
// Returns the exit status: 0 when every photo was written, 1 when some were skipped (each
// listed with its reason), 2 when nothing could start (a bad watermark or output folder).
int RunBatch(const TBatchOptions& options);
