#pragma once

#include <QSize>
#include <functional>

#include "core/photostep.h"
#include "imaging/thumbnail.h"

class TBatch;
struct TBatchItem;
class TProcessReport;

// Makes the thumbnails of the photos a batch already holds (a batch brought back after the
// program ended without closing), on the workers, fitting `thumbBox`; `shown` is called on
// this thread for each, in the batch's order. A photo whose file cannot be read is left in
// the batch and returned with the reason, so that it can be named and removed by the user.
TSkippedPhotos ShowBatchPhotos(
    const TBatch& batch, QSize thumbBox, TProcessReport& report,
    const std::function<void(const TBatchItem& item, const imaging::TThumbnail& thumb)>& shown);
