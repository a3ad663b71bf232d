#pragma once

#include <QString>
#include <functional>

class TBatch;
class TFlickr;
class TFlickrSizeList;
struct TFlickrSize;
class TProcessReport;

// Browsing the signed-in user's Flickr photos and importing the marked ones, without widgets.
namespace flickrbrowse {

constexpr int kPerPage = 20;
inline const QString kUserAgent = QStringLiteral("BrontailPro");

// Adds one listing (the top one for an empty set id: on page 0 the sets first, then the
// photos in no set; or a set's photos) to the batch as browse entries. Returns the index of
// the first photo entry added to the top listing, else -1. Flickr failures throw.
int FetchListing(TFlickr& flickr, TBatch& batch, TProcessReport& report, const QString& setId,
                 int page);

// The size to download: the greatest width, the first of equal widths, never a width of 0.
const TFlickrSize* ChooseDownloadSize(const TFlickrSizeList& sizes);

// The file extension an address ends in, as a safe suffix for a file name (".jpg" when the
// address names none that is plain letters and digits).
QString DownloadExtension(const QString& address);

// Downloads into `path`, replacing it only once the whole answer is in; `progress` gets the
// bytes so far and the announced length and returns false to stop. False when the download
// failed or was stopped: the file at `path` is then left as it was.
bool DownloadTo(const QString& address, const QString& path,
                const std::function<bool(qint64 received, qint64 total)>& progress);

struct TImportHooks {
    std::function<void()> ProcessEvents;
    std::function<void(qint64 position, qint64 total)> FileProgress;
    std::function<void(qint64 position, qint64 total)> TotalProgress;
    std::function<bool()> Cancelled;
};

struct TImportResult {
    bool Cancelled = false;
    bool Failed = false;  // a Flickr request or a download failed
    int Imported = 0;
};

// Downloads every marked photo entry at its largest size with its description and tags.
TImportResult ImportMarked(TFlickr& flickr, TBatch& batch, const TImportHooks& hooks);

// After an import: removes the entries not marked, keeping the files marked entries use,
// and packs the batch.
void KeepMarkedOnly(TBatch& batch);

}  // namespace flickrbrowse
