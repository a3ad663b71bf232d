#pragma once

#include "core/photostep.h"

#include <QSize>

class TBatch;
struct TBatchItem;
class TProcessReport;
class TThumbStrip;

// The rotate and resize runs over the selected thumbnails: each photo is loaded from its
// current file, changed in memory and saved as its working copy; the user's files are never
// written. A photo that cannot be read or saved keeps the picture it had and the run goes on.
struct TEditRunResult : TRunOutcomes {
    int Processed() const { return Count(TOutcomeKind::Done); }
    // The photos left unchanged, with the reasons.
    TSkippedPhotos Skipped() const { return NotDone(); }
};

// A quarter turn: +90 counter-clockwise, -90 clockwise. EXIF orientation becomes 1 and the
// EXIF pixel dimensions follow the turn; the item counts its turns since the source.
TEditRunResult RotateSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report,
                              int degrees);

// Lanczos-3 to w x h: -1 follows the photo's proportions, 0 keeps that side. Both below 0:
// nothing happens. A photo without a watermark is made from its source with its turns, so
// shrinking and enlarging again loses nothing; a watermarked one from its working copy.
TEditRunResult ResizeSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report, int w,
                              int h);

// The proportions a typed size follows for the photo: its source's, turned as the user turned
// it, so a photo made small and then given a new width takes the original's height for it,
// not one rounded from the small copy. `now` (its current size) when the source is gone.
QSize ResizeProportions(const TBatchItem& item, QSize now);

// How many of the selected photos a resize to w x h would make larger than their source was
// (turned as they are). Only watermarked photos count: they are resized from their working
// copy, so enlarging them blows up the watermark and the photo's pixels alike.
int CountEnlargedPastSource(const TBatch& batch, const TThumbStrip& strip, int w, int h);

// The selected photos that have a working copy go back to their source: the copy is dropped
// and the thumbnail shows the source again. A photo whose source cannot be read keeps its
// working copy and is listed as skipped.
TEditRunResult RevertSelected(TBatch& batch, TThumbStrip& strip, TProcessReport& report);
