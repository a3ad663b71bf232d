#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "imaging/thumbnail.h"

class TBatch;
struct TBatchItem;
class TProcessReport;

// What became of one file the user asked to add.
struct TAddOutcome {
    QString Path;
    TBatchItem* Item = nullptr;  // the photo in the batch; nullptr when it was not added
    QString Reason;              // why it was not added
    bool Unreached = false;      // the user stopped the run before it came to the file
};

// Whether a dropped file is taken by its name: its extension (with the dot, any case) occurs
// within imaging::KnownPicturePatterns(). A plain substring test, so "x.jp" passes and is
// then added only if its content is a picture; a name without extension never passes.
bool HasPictureExtension(const QString& path);

// Why a dropped file was refused by its name: "not a picture file (.jpg, .jpeg, ...)".
QString NotAPictureFileText();

// Why a file is not added a second time: "already in the batch".
QString AlreadyInBatchText();

// Adds the files to the batch in the order given. Their thumbnails, fitting `thumbBox`, are
// made on the workers (shrink-on-load, so a large photo is never decoded whole); `shown` is
// called on this thread for each photo added, in the order given, so thumbnails appear in
// the batch's order as the run goes. A file that is not a file or cannot be read is left out
// with its reason, and so is a file the batch already holds (or that the list names twice,
// by whatever path or link it is reached). One outcome per path, in the same order. The
// thumbnails come from the desktop's shared cache where it holds them, unless `source` asks
// for every photo's pixels to be read. The run stops between files when the report asks for
// it: the photos added so far stay, the files it never came to are Unreached.
std::vector<TAddOutcome> AddPhotos(
    TBatch& batch, const QStringList& paths, QSize thumbBox, TProcessReport& report,
    const std::function<void(const TBatchItem& item, const imaging::TThumbnail& thumb)>& shown,
    imaging::TThumbSource source = imaging::TThumbSource::SharedCache);
