#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/photostep.h"

class TBatch;

// The batch record: what a batch folder needs to be given back after the program ended
// without closing. It lists every photo in the batch's order with its source, its working
// copy (relative to the folder), its turns, its watermark state, its layers placed by hand
// and its Flickr origin. It is read only to restore a batch.

// The record of `batch` as it stands, stamped with `saved`. A batch that only lists Flickr's
// sets and photos (browsing) holds no photos of the user's yet and records none.
QByteArray BatchRecordBytes(const TBatch& batch, const QDateTime& saved);

struct TBatchRecordSummary {
    bool Ok = false;
    QDateTime Saved;
    int Photos = 0;
    int Watermarked = 0;
};

// What the record in `folder` holds, read for the question that offers it back.
TBatchRecordSummary ReadBatchRecordSummary(const QString& folder);

// Fills `batch` (emptied first) with the photos of the record in `batch.BatchFolder`. A photo
// whose working copy is gone falls back to its source, one with neither is left out; both
// are named in `lost` with what became of them. False, with the reason, when the record cannot be
// read.
bool LoadBatchRecord(TBatch& batch, TSkippedPhotos* lost, QString* why);
