#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "imaging/thumbnail.h"

class TBatch;
class TFlickr;
class TFlickrSizeList;
struct TFlickrSize;

// Browsing the signed-in user's Flickr photos and importing the marked ones, without widgets.
namespace flickrbrowse {

constexpr int kPerPage = 20;
inline const QString kUserAgent = QStringLiteral("BrontailPro");

// One browse entry as Flickr listed it: a set (shown by its primary photo) or a photo.
struct TListingEntry {
    bool IsSet = false;
    QString FlickrId;
    QString Title;
    QString ThumbUrl;
    QString PrimaryPhotoId;  // sets only
};

// One listing as read from Flickr, before it joins the batch.
struct TListing {
    QString SetId;  // empty for the top listing
    QString SetTitle;
    int Page = 0;
    int PageCount = 1;
    std::vector<TListingEntry> Sets;  // the top listing's page 0 only
    std::vector<TListingEntry> Photos;
};

// Reads one listing (the top one for an empty set id: on page 0 the sets first, then the
// photos in no set; or a set's photos). Runs on a worker: it touches nothing but the client;
// `progress` gets the entries read so far and their number. Flickr failures throw.
TListing ReadListing(TFlickr& flickr, const QString& setId, int page,
                     const std::function<void(int n, int total)>& progress);

// Adds a listing to the batch as browse entries. Returns the index of the first entry added
// (a set's or a photo's), else -1.
int AddListing(TBatch& batch, const TListing& listing, const QString& ownerId);

// The size to download: the greatest width, the first of equal widths, never a width of 0.
const TFlickrSize* ChooseDownloadSize(const TFlickrSizeList& sizes);

// The file extension an address ends in, as a safe suffix for a file name (".jpg" when the
// address names none that is plain letters and digits).
QString DownloadExtension(const QString& address);

// Downloads into `path`, replacing it only once the whole answer is in; `progress` gets the
// bytes so far and the announced length and returns false to stop. False (with `reason` in
// plain words) when the download failed or was stopped: the file at `path` is then left as it
// was.
bool DownloadTo(const QString& address, const QString& path,
                const std::function<bool(qint64 received, qint64 total)>& progress,
                QString* reason = nullptr);

// A browse entry's thumbnail, made away from the window: its picture is downloaded first
// when the file is missing. nullopt when it can be neither fetched nor read.
std::optional<imaging::TThumbnail> FetchThumbnail(const QString& address, const QString& path,
                                                  QSize box,
                                                  const std::function<bool()>& keepGoing);

// One marked photo to import, as the batch held it when the import started.
struct TImportItem {
    int Item = -1;
    QString FlickrId;
    QString CurrentPath;
};
// The marked photo entries of the batch, in batch order.
std::vector<TImportItem> MarkedPhotos(const TBatch& batch);

// One photo that came in: where from and to, its texts, and its thumbnail.
struct TImportedPhoto {
    int Item = -1;
    QString DownloadUrl;
    QString SourcePath;
    QString Description;
    QString Tags;
    std::optional<imaging::TThumbnail> Thumb;
};

// What the import reports while it runs; every hook is called on the worker.
struct TImportHooks {
    std::function<void(qint64 position, qint64 total)> FileProgress;
    std::function<void(const TImportedPhoto& photo)> PhotoDone;
    std::function<bool()> Cancelled;
    QSize ThumbBox;  // the size of the thumbnails made for the photos
};

struct TImportResult {
    bool Cancelled = false;
    bool Failed = false;  // a Flickr request or a download failed
    QString Reason;       // with Failed: what went wrong, in plain words
    int Imported = 0;
};

// Downloads every photo of `items` at its largest size with its description and tags, and
// makes its thumbnail. Runs on a worker: it touches no batch; each photo is handed to
// PhotoDone, for ApplyImported on the batch's thread.
TImportResult ImportMarked(TFlickr& flickr, const std::vector<TImportItem>& items,
                           const TImportHooks& hooks);

// Makes a downloaded photo the entry's source; the thumbnail file it replaces goes.
void ApplyImported(TBatch& batch, const TImportedPhoto& photo);

// After an import: removes the entries not marked, keeping the files marked entries use,
// and packs the batch.
void KeepMarkedOnly(TBatch& batch);

}  // namespace flickrbrowse
