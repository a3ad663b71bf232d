#include "importedit/engine/flickrbrowse.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include "core/batch.h"
#include "core/processreport.h"
#include "flickr/dFlickr.h"
#include "imaging/formats.h"

namespace flickrbrowse {

namespace {

constexpr int kIndexing = 3;

void AddPhotoEntry(TBatch& batch, TFlickrPhoto& photo, int page, int pageCount,
                   const QString& setId, const QString& setTitle) {
    TBatchItem* entry = batch.AddDownload(photo.Id + QStringLiteral(".jpg"));
    entry->Page = page;
    entry->PageCount = pageCount;
    entry->IsSet = false;
    entry->FlickrId = photo.Id;
    entry->Title = photo.GetTitle();
    entry->ThumbUrl = photo.GetThumbUrl();
    entry->SetId = setId;
    entry->SetTitle = setTitle;
    entry->Sets = setTitle.isEmpty() ? QString() : setTitle + QStringLiteral("\r\n");
    entry->Tags.clear();
}

}  // namespace

int FetchListing(TFlickr& flickr, TBatch& batch, TProcessReport& report, const QString& setId,
                 int page) {
    report.StartProcess(kIndexing);
    report.ShowBar();
    batch.FlickrOwnerId = flickr.NSID;
    int first = -1;
    if (setId.isEmpty()) {
        if (page == 0) {
            TFlickrPeople me(&flickr, flickr.NSID);
            TFlickrPhotosetList* sets = me.GetPhotosets();
            for (qsizetype k = 0; k < sets->Count(); ++k) {
                report.SetProgress(static_cast<int>(k), static_cast<int>(sets->Count()));
                TFlickrPhotoset* set = sets->GetPhotoset(k);
                const QString primary = set->GetPrimaryPhotoId();
                TBatchItem* entry = batch.AddDownload(primary + QStringLiteral(".jpg"));
                entry->IsSet = true;
                entry->Page = 0;
                entry->FlickrId = set->Id;
                entry->Title = set->GetTitle();
                entry->PrimaryPhotoId = primary;
                TFlickrPhoto cover(&flickr, primary);
                entry->ThumbUrl = cover.GetThumbUrl();
            }
        }
        const auto photos = flickr.PhotosGetNotInSet(kPerPage, page + 1);
        for (qsizetype k = 0; k < photos->Count(); ++k) {
            report.SetProgress(static_cast<int>(k), static_cast<int>(photos->Count()));
            if (first < 0) {
                first = batch.Count();
            }
            AddPhotoEntry(batch, *photos->GetPhoto(k), page, photos->Pages, QString(), QString());
        }
    } else {
        TFlickrPhotoset set(&flickr, setId);
        TFlickrPhotoList* photos = set.GetPhotos(kPerPage, page + 1);
        const QString title = set.GetTitle();
        for (qsizetype k = 0; k < photos->Count(); ++k) {
            report.SetProgress(static_cast<int>(k), static_cast<int>(photos->Count()));
            AddPhotoEntry(batch, *photos->GetPhoto(k), page, photos->Pages, setId, title);
        }
    }
    report.EndProcess(false);
    return first;
}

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

QString DownloadExtension(const QString& address) {
    const QString suffix = QFileInfo(QUrl(address).path()).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix.toLower()
                                          : QStringLiteral(".jpg");
}

// The largest photo Flickr keeps.
constexpr qint64 kLargestPhotoBytes = qint64(200) << 20;

bool DownloadTo(const QString& address, const QString& path,
                const std::function<bool(qint64, qint64)>& progress) {
    THttpClient http;
    http.UserAgent = kUserAgent;
    http.OnReceive = progress;
    http.MaxAnswerBytes = kLargestPhotoBytes;
    QByteArray body;
    try {
        body = http.Get(address);
    } catch (const EHttpError&) {
        return false;
    }
    // An error page, a cut answer or anything but a picture never becomes the photo: the file
    // is replaced whole, and only by a picture.
    if (imaging::FormatFromBytes(body.left(8)) == imaging::TPicFormat::Unknown) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size()) {
        return false;
    }
    return file.commit();
}

TImportResult ImportMarked(TFlickr& flickr, TBatch& batch, const TImportHooks& hooks) {
    TImportResult result;
    hooks.TotalProgress(0, batch.MarkedCount());
    for (int i = 0; i < batch.Count(); ++i) {
        TBatchItem* entry = batch.Item(i);
        if (!entry || !entry->Marked || entry->IsSet) {
            continue;
        }
        try {
            TFlickrPhoto photo(&flickr, entry->FlickrId);
            const TFlickrSize* size = ChooseDownloadSize(*photo.GetSizes());
            if (!size) {
                result.Failed = true;
                break;
            }
            entry->DownloadUrl = size->Source;
            const QFileInfo current(entry->CurrentPath);
            const QString target = current.path() + QLatin1Char('/') + current.completeBaseName() +
                                   DownloadExtension(entry->DownloadUrl);
            entry->SourcePath = target;
            hooks.FileProgress(0, 1000);
            const bool done = DownloadTo(entry->DownloadUrl, entry->SourcePath,
                                         [&](qint64 received, qint64 total) {
                                             hooks.FileProgress(received, total);
                                             hooks.ProcessEvents();
                                             return !hooks.Cancelled();
                                         });
            if (!done) {
                if (hooks.Cancelled()) {
                    result.Cancelled = true;  // the photo keeps its thumbnail
                } else {
                    result.Failed = true;
                }
                break;
            }
            if (entry->CurrentPath != entry->SourcePath) {
                QFile::remove(entry->CurrentPath);
                entry->CurrentPath = entry->SourcePath;
            }
            // The download is the photo's source, kept as it came: the first rotate, resize
            // or watermark makes a working copy of its own beside it.
            entry->WorkPath.clear();
            // A photo whose answer had no description has none, not the not-loaded mark.
            const QString description = photo.GetDescription();
            entry->Description = IsNotLoaded(description) ? QString() : description;
            entry->Tags.clear();
            for (qsizetype t = 0; t < photo.GetTags()->Count(); ++t) {
                entry->Tags += photo.GetTags()->GetTag(t)->Raw + QLatin1Char(' ');
            }
        } catch (const std::exception&) {
            result.Failed = true;
            break;
        }
        ++result.Imported;
        hooks.TotalProgress(result.Imported, 0);
        hooks.ProcessEvents();
        if (hooks.Cancelled()) {
            result.Cancelled = true;
            break;
        }
    }
    return result;
}

void KeepMarkedOnly(TBatch& batch) {
    std::vector<QString> keptIds;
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
    batch.Pack();
}

}  // namespace flickrbrowse
