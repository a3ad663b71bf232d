#pragma once

#include "core/photostep.h"

class TBatch;
class TProcessReport;
class TThumbStrip;

// The rotate and resize runs over the selected thumbnails: each photo is loaded from its
// current file, changed in memory and saved as its working copy; the user's files are never
// written. A photo that cannot be read or saved keeps the picture it had and the run goes on.
struct TEditRunResult {
    int Processed = 0;
    TSkippedPhotos Skipped;  // the photos left unchanged, with the reasons
};

// A quarter turn: +90 counter-clockwise, -90 clockwise. EXIF orientation becomes 1 and the
// EXIF pixel dimensions follow the turn.
TEditRunResult RotateSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                              int degrees);

// Lanczos-3 to w x h: -1 follows the photo's proportions, 0 keeps that side. Both below 0:
// nothing happens.
TEditRunResult ResizeSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report, int w,
                              int h);
