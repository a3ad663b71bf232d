/*
 * Lists the signed-in user's Flickr sets and photos page by page, turns a listing into browse
 * entries of the batch, and imports the marked photos by downloading each at its widest size.
 * ReadListing runs on a worker and fills only a plain TListing; AddListing then adds it to the
 * batch on the batch's thread. For an import, MarkedPhotos copies what the worker needs out of the
 * batch, ImportMarked downloads each photo and hands it to the PhotoDone hook, ApplyImported makes
 * it the entry's source, and KeepMarkedOnly drops the rest afterwards. Every download goes through
 * DownloadTo, which writes with a QSaveFile and so replaces its target only once a whole picture
 * has arrived.
 */
#include "importedit/engine/flickrbrowse.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "core/batch.h"
#include "flickr/dFlickr.h"
#include "flickr/failuretext.h"
#include "imaging/formats.h"

namespace flickrbrowse {

namespace {

// Copies only the id, title and thumbnail address; a photo entry leaves PrimaryPhotoId empty.
TListingEntry PhotoEntry(TFlickrPhoto& photo) {
    TListingEntry entry;
    entry.FlickrId = photo.Id;
    entry.Title = photo.GetTitle();
    entry.ThumbUrl = photo.GetThumbUrl();
    return entry;
}

// PageCount comes from the answer. Progress is reported before each entry with its zero-based
// index, so a page of 20 reports 0 to 19 of 20.
void ReadPhotos(TFlickrPhotoList& photos, TListing& listing,
                const std::function<void(int, int)>& progress) {
    listing.PageCount = photos.Pages;
    for (qsizetype k = 0; k < photos.Count(); ++k) {
        progress(static_cast<int>(k), static_cast<int>(photos.Count()));
        listing.Photos.push_back(PhotoEntry(*photos.GetPhoto(k)));
    }
}

// The sets are those of the signed-in account (flickr.NSID). A set's thumbnail address is taken
// from a TFlickrPhoto made for its primary photo id, since the set is shown by that photo.
void ReadSets(TFlickr& flickr, TListing& listing, const std::function<void(int, int)>& progress) {
    TFlickrPeople me(&flickr, flickr.NSID);
    TFlickrPhotosetList* sets = me.GetPhotosets();
    for (qsizetype k = 0; k < sets->Count(); ++k) {
        progress(static_cast<int>(k), static_cast<int>(sets->Count()));
        TFlickrPhotoset* set = sets->GetPhotoset(k);
        TListingEntry entry;
        entry.IsSet = true;
        entry.FlickrId = set->Id;
        entry.Title = set->GetTitle();
        entry.PrimaryPhotoId = set->GetPrimaryPhotoId();
        TFlickrPhoto cover(&flickr, entry.PrimaryPhotoId);
        entry.ThumbUrl = cover.GetThumbUrl();
        listing.Sets.push_back(entry);
    }
}

// The file is named after the photo id, or for a set after its primary photo's id, plus ".jpg". A
// set and a photo in it can therefore share one file. Photo entries take the listing's set id and
// title; Sets holds that title followed by CRLF, or stays empty for the top listing, and Tags
// starts empty.
TBatchItem* AddEntry(TBatch& batch, const TListingEntry& from, const TListing& listing) {
    const QString fileId = from.IsSet ? from.PrimaryPhotoId : from.FlickrId;
    TBatchItem* entry = batch.AddDownload(fileId + QStringLiteral(".jpg"));
    entry->IsSet = from.IsSet;
    entry->Page = listing.Page;
    entry->PageCount = listing.PageCount;
    entry->FlickrId = from.FlickrId;
    entry->Title = from.Title;
    entry->ThumbUrl = from.ThumbUrl;
    entry->PrimaryPhotoId = from.PrimaryPhotoId;
    if (!from.IsSet) {
        entry->SetId = listing.SetId;
        entry->SetTitle = listing.SetTitle;
        entry->Sets =
            listing.SetTitle.isEmpty() ? QString() : listing.SetTitle + QStringLiteral("\r\n");
        entry->Tags.clear();
    }
    return entry;
}

}  // namespace

// Pages are zero-based here and one-based at Flickr, hence page + 1. Example: page 0 of the top
// listing reads the sets and then Flickr's page 1 of the photos in no set, while page 1 reads only
// Flickr's page 2 of those photos.
TListing ReadListing(TFlickr& flickr, const QString& setId, int page,
                     const std::function<void(int, int)>& progress) {
    TListing listing;
    listing.SetId = setId;
    listing.Page = page;
    if (setId.isEmpty()) {
        if (page == 0) {
            ReadSets(flickr, listing, progress);
        }
        ReadPhotos(*flickr.PhotosGetNotInSet(kPerPage, page + 1), listing, progress);
    } else {
        TFlickrPhotoset set(&flickr, setId);
        TFlickrPhotoList* photos = set.GetPhotos(kPerPage, page + 1);
        listing.SetTitle = set.GetTitle();
        ReadPhotos(*photos, listing, progress);
    }
    return listing;
}

// The owner id is recorded even when the listing is empty. Sets are added before photos, so when a
// listing has sets, the returned index is the first set's.
int AddListing(TBatch& batch, const TListing& listing, const QString& ownerId) {
    batch.FlickrOwnerId = ownerId;
    int first = -1;
    for (const auto* entries : {&listing.Sets, &listing.Photos}) {
        for (const TListingEntry& from : *entries) {
            const TBatchItem* entry = AddEntry(batch, from, listing);
            if (first < 0) {
                first = entry->Index;
            }
        }
    }
    return first;
}

// The strict > keeps the first of equal widths, and a width of 0 or below is never chosen. An
// empty list, or one with no positive width, gives nullptr.
const TFlickrSize* ChooseDownloadSize(const TFlickrSizeList& sizes) {
    const TFlickrSize* chosen = nullptr;
    for (qsizetype i = 0; i < sizes.Count(); ++i) {
        const TFlickrSize* size = sizes.GetSize(i);
        if (size->Width > 0 && (!chosen || size->Width > chosen->Width)) {
            chosen = size;
        }
    }
    return chosen;
}

// The suffix comes from the URL's path, so a query string never reaches it. Example:
// ".../abc_o.PNG?x=1" has the path ".../abc_o.PNG", its suffix is "PNG", and the result is ".png".
// An empty suffix, one longer than five characters or one with other signs gives ".jpg".
QString DownloadExtension(const QString& address) {
    const QString suffix = QFileInfo(QUrl(address).path()).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix.toLower()
                                          : QStringLiteral(".jpg");
}

// The largest photo Flickr keeps.
constexpr qint64 kLargestPhotoBytes = qint64(200) << 20;

// OnReceive receives the caller's progress, and each answer is capped at kLargestPhotoBytes (200
// MiB).
bool DownloadTo(const QString& address, const QString& path,
                const std::function<bool(qint64, qint64)>& progress, QString* reason) {
    THttpClient http;
    http.UserAgent = kUserAgent;
    http.OnReceive = progress;
    http.MaxAnswerBytes = kLargestPhotoBytes;
    // Writes the reason only when the caller passed somewhere to put it, and always returns false,
    // so each error path is a single return.
    const auto fail = [reason](const QString& why) {
        if (reason) {
            *reason = why;
        }
        return false;
    };
    QByteArray body;
    try {
        // An EHttpError from Get becomes a false return with its text in plain words; any other
        // exception passes on to the caller.
        body = http.Get(address);
    } catch (const EHttpError& e) {
        return fail(FlickrFailureText(e));
    }
    // An error page, a cut answer or anything but a picture never becomes the photo: the file
    // is replaced whole, and only by a picture.
    if (imaging::FormatFromBytes(body.left(8)) == imaging::TPicFormat::Unknown) {
        return fail(QStringLiteral("Flickr's download was not a picture."));
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces `path` only on commit. A short write or a
    // failed commit returns false and leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        return fail(QStringLiteral("The download could not be written to %1.").arg(path));
    }
    return true;
}

std::optional<imaging::TThumbnail> FetchThumbnail(const QString& address, const QString& path,
                                                  QSize box,
                                                  const std::function<bool()>& keepGoing) {
    // A file already on disk is used as it is, with no download. keepGoing is adapted to the
    // progress signature, and the byte counts are ignored.
    if (!QFileInfo::exists(path) &&
        !DownloadTo(address, path, [&keepGoing](qint64, qint64) { return keepGoing(); })) {
        return std::nullopt;
    }
    // MakeThumbnail's optional result is passed on, so a file that cannot be read gives nullopt.
    return imaging::MakeThumbnail(path, box.width(), box.height());
}

std::vector<TImportItem> MarkedPhotos(const TBatch& batch) {
    std::vector<TImportItem> items;
    for (int i = 0; i < batch.Count(); ++i) {
        const TBatchItem* entry = batch.Item(i);
        // Sets and empty slots are left out; the index, id and current path are copied now so that
        // the worker never reads the batch.
        if (entry && entry->Marked && !entry->IsSet) {
            items.push_back({entry->Index, entry->FlickrId, entry->CurrentPath});
        }
    }
    return items;
}

namespace {

QString TagsOf(TFlickrPhoto& photo) {
    QString tags;
    // Each tag is followed by one space, so tags "a" and "b" give "a b ".
    for (qsizetype t = 0; t < photo.GetTags()->Count(); ++t) {
        tags += photo.GetTags()->GetTag(t)->Raw + QLatin1Char(' ');
    }
    return tags;
}

// One photo: its largest size, the download beside its thumbnail, its texts. False (with the
// reason) when the download did not complete; Flickr failures throw.
bool ImportOne(TFlickr& flickr, const TImportItem& item, const TImportHooks& hooks,
               TImportedPhoto& done, QString& reason) {
    TFlickrPhoto photo(&flickr, item.FlickrId);
    // Flickr failures from GetSizes propagate as exceptions. A photo with no usable size throws
    // here, so ImportMarked treats it as a Flickr failure rather than a failed download.
    const TFlickrSize* size = ChooseDownloadSize(*photo.GetSizes());
    if (!size) {
        throw EFlickrBase(QStringLiteral("Flickr named no size to download"));
    }
    done.Item = item.Item;
    done.DownloadUrl = size->Source;
    // The download goes beside the current file, under its base name and with the download's
    // extension. Example: current "/d/123.jpg" and an address ending ".png" give "/d/123.png".
    // With the same extension, the commit overwrites the thumbnail file itself.
    const QFileInfo current(item.CurrentPath);
    done.SourcePath = current.path() + QLatin1Char('/') + current.completeBaseName() +
                      DownloadExtension(done.DownloadUrl);
    // An empty bar (0 of 1000) is shown before the first bytes arrive.
    hooks.FileProgress(0, 1000);
    if (!DownloadTo(
            done.DownloadUrl, done.SourcePath,
            [&](qint64 received, qint64 total) {
                // Returning false once Cancelled reports true is what stops the download mid-file.
                hooks.FileProgress(received, total);
                return !hooks.Cancelled();
            },
            &reason)) {
        return false;
    }
    // A photo whose answer had no description has none, not the not-loaded mark.
    const QString description = photo.GetDescription();
    done.Description = IsNotLoaded(description) ? QString() : description;
    done.Tags = TagsOf(photo);
    // Thumb is nullopt when the saved file cannot be read; it is handed on as it is.
    done.Thumb =
        imaging::MakeThumbnail(done.SourcePath, hooks.ThumbBox.width(), hooks.ThumbBox.height());
    return true;
}

}  // namespace

TImportResult ImportMarked(TFlickr& flickr, const std::vector<TImportItem>& items,
                           const TImportHooks& hooks) {
    TImportResult result;
    // The run stops at the first failed photo. Imported counts only photos that were handed to
    // PhotoDone, so the photos before a failure or a stop stay imported.
    for (const TImportItem& item : items) {
        TImportedPhoto done;
        QString reason;
        bool complete = false;
        try {
            complete = ImportOne(flickr, item, hooks, done, reason);
        } catch (const std::exception& e) {
            // An exception while a stop is pending counts as a cancellation, not a failure.
            result.Failed = !hooks.Cancelled();
            result.Cancelled = hooks.Cancelled();
            result.Reason = FlickrFailureText(e);
            return result;
        }
        if (!complete) {
            // Stopped: the photo keeps its thumbnail. Otherwise the download gave no picture.
            result.Cancelled = hooks.Cancelled();
            result.Failed = !result.Cancelled;
            result.Reason = reason;
            return result;
        }
        ++result.Imported;
        hooks.PhotoDone(done);
        // The stop is checked after each photo, so a photo that completed is always handed on
        // before the loop ends.
        if (hooks.Cancelled()) {
            result.Cancelled = true;
            break;
        }
    }
    return result;
}

void ApplyImported(TBatch& batch, const TImportedPhoto& photo) {
    // An index that no longer names an entry is ignored.
    TBatchItem* entry = batch.Item(photo.Item);
    if (!entry) {
        return;
    }
    entry->DownloadUrl = photo.DownloadUrl;
    entry->SourcePath = photo.SourcePath;
    // When the download's extension differs from the thumbnail file's, the old file is deleted and
    // the entry points at the download. With equal paths, the download has already replaced the
    // file.
    if (entry->CurrentPath != entry->SourcePath) {
        QFile::remove(entry->CurrentPath);
        entry->CurrentPath = entry->SourcePath;
    }
    // The download is the photo's source, kept as it came: the first rotate, resize or
    // watermark makes a working copy of its own beside it.
    entry->WorkPath.clear();
    entry->Description = photo.Description;
    entry->Tags = photo.Tags;
}

void KeepMarkedOnly(TBatch& batch) {
    std::vector<QString> keptIds;
    // The first pass collects the Flickr ids of the marked entries; the second removes every
    // unmarked entry.
    for (int i = 0; i < batch.Count(); ++i) {
        const TBatchItem* entry = batch.Item(i);
        if (entry && entry->Marked) {
            keptIds.push_back(entry->FlickrId);
        }
    }
    for (int i = 0; i < batch.Count(); ++i) {
        TBatchItem* entry = batch.Item(i);
        if (!entry || entry->Marked) {
            continue;
        }
        // A set's tile is named after its primary photo, and the same photo may be listed in
        // two sets: neither file may go when a kept entry uses it.
        if (entry->IsSet ||
            std::find(keptIds.begin(), keptIds.end(), entry->FlickrId) != keptIds.end()) {
            entry->WorkPath.clear();
        }
        batch.Remove(i);
    }
    // Pack runs once, after every unmarked entry has been removed.
    batch.Pack();
}

}  // namespace flickrbrowse
