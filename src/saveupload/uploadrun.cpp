/*
 * Sends the selected thumbnails of the batch to Flickr one at a time, each in a
 * TFlickrUploadThread, while the calling thread polls it every 100 ms to show progress, keep the
 * window responsive and pass on an abort. UploadFieldsOf and UploadTags turn a batch item into the
 * strings the upload call takes. After each new upload, JoinSets puts the photo into the item's
 * sets and creates any set not yet in the shared TPhotosetList; a replace sends title, description
 * and tags again instead. The run stops at the last photo, a cancel, a refused sign-in, a set that
 * cannot be created, or a failure the user does not retry.
 */
#include "saveupload/uploadrun.h"

#include <QFileInfo>

#include "app/batch.h"
#include "app/thumbstrip.h"
#include "flickr/dFlickr.h"

TUploadFields UploadFieldsOf(const TBatchItem& item) {
    TUploadFields f;
    // Without the item's own options, every field stays default-constructed.
    if (!item.HasOwnOptions) {
        return f;
    }
    const QString one = QStringLiteral("1");
    const QString zero = QStringLiteral("0");
    // Case 1 and the default set only IsPublic and leave the other flags as constructed; cases 2
    // to 5 replace the whole struct.
    switch (item.Privacy) {
        case 1:
            f.IsPublic = one;
            break;
        case 2:
            f = {zero, one, zero, {}, {}, {}};
            break;
        case 3:
            f = {zero, zero, one, {}, {}, {}};
            break;
        case 4:
            f = {zero, one, one, {}, {}, {}};
            break;
        case 5:
            f = {zero, zero, zero, {}, {}, {}};
            break;
        default:
            f.IsPublic = zero;
            break;
    }
    f.SafetyLevel = QString::number(item.SafetyLevel);
    f.ContentType = QString::number(item.ContentType);
    f.Hidden = QString::number(item.Hidden);
    return f;
}

QString UploadTags(const QString& tags) {
    // Only line feeds become spaces, so "sunset\nbeach" becomes "sunset beach"; a carriage return
    // stays.
    QString out = tags;
    return out.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

TFlickrUploadThread::TFlickrUploadThread() = default;

// Waiting here lets RunUpload keep the worker on its stack, because leaving the loop body never
// destroys a thread that is still running.
TFlickrUploadThread::~TFlickrUploadThread() {
    wait();
}

void TFlickrUploadThread::run() {
    // Result starts as a failure so that an exception from either call leaves it at 1; only an
    // answer that names a photo sets 0.
    Result = 1;
    ErrorCode.clear();
    try {
        Photo = IsReplace ? Flickr->Replace(FileName, PhotoId)
                          : Flickr->Upload(FileName, Title, Description, Tags, IsPublic, IsFriend,
                                           IsFamily, SafetyLevel, ContentType, Hidden);
        // An answer that names no photo is no upload: the photo may be missing on Flickr.
        Result = Photo && !Photo->Id.isEmpty() ? 0 : 1;
    } catch (const EFlickrError& e) {
        // The service's error code lets RunUpload tell a refused sign-in from a failure worth
        // retrying; other exceptions leave ErrorCode empty.
        ErrorCode = e.Error.Code;
        Photo.reset();
    } catch (const std::exception&) {
        Photo.reset();
    }
}

namespace {

// These are the answers of hooks.AskRetry; any other value ends the run as cancelled.
enum { kTryAgain = 1, kNotNow = 2 };

// Invalid signature, missing signature, invalid token, insufficient permissions: no retry
// helps until the account is signed in again.
bool IsSignInRefusal(const QString& code) {
    // Text that is not a number, or is empty, is no refusal: "97" gives true, while "100" and
    // "abc" give false.
    bool number = false;
    const int value = code.toInt(&number);
    return number && value >= 96 && value <= 99;
}

TPhotosetEntry& SetNamed(TPhotosetList& sets, const QString& title) {
    for (TPhotosetEntry& s : sets) {
        if (s.Title.compare(title, Qt::CaseInsensitive) == 0) {
            return s;
        }
    }
    // An unknown title is added with an empty Id, which JoinSets treats as a set still to create;
    // the returned reference holds only until the next push_back.
    sets.push_back({title, QString()});
    return sets.back();
}

// Adds a new upload to each of the item's sets; false when a set could not be created.
bool JoinSets(TFlickr& flickr, TFlickrPhoto& photo, const TBatchItem& item, TPhotosetList& sets,
              const TUploadRunHooks& hooks) {
    for (QString title : item.Sets.split(QLatin1Char('\n'))) {
        title.remove(QLatin1Char('\r'));
        if (title.trimmed().isEmpty()) {
            continue;
        }
        TPhotosetEntry& set = SetNamed(sets, title);
        if (!set.Id.isEmpty()) {
            try {
                photo.PhotosetAddPhoto(set.Id);
            } catch (const std::exception&) {
                hooks.Message(QStringLiteral("FlickrPhoto.PhotosetAddPhoto() failed"));
            }
        } else {
            try {
                // Creating the set names this photo as its first, so it needs no separate add, and
                // the stored Id lets later photos of the run join it.
                set.Id = flickr.PhotosetsCreate(title, QString(), photo.Id)->Id;
            } catch (const std::exception& e) {
                hooks.Message(QStringLiteral("The set \"%1\" could not be created: %2")
                                  .arg(title, QString::fromUtf8(e.what())));
                // A set that cannot be created stops JoinSets, and RunUpload then ends the run as
                // cancelled.
                return false;
            }
        }
        hooks.ProcessEvents();
    }
    return true;
}

}  // namespace

TUploadRunResult RunUpload(TFlickr& flickr, TBatch& batch, TThumbStrip& strip, TPhotosetList& sets,
                           bool replace, const TUploadRunHooks& hooks) {
    TUploadRunResult result;
    // With nothing to upload, the result keeps its defaults: nothing sent and not cancelled.
    if (strip.Count() == 0) {
        return result;
    }
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    // The worker's progress reaches the window through this count, read between waits.
    std::atomic<qint64> written{0};
    qint64 sizeKb = 0;
    auto previousWork = flickr.OnWork;
    // This runs on the worker thread; mode 1 carries the bytes sent so far, which the polling loop
    // reads.
    flickr.OnWork = [&written](TFlickr*, int mode, qint64 count) {
        if (mode == 1) {
            written = count;
        }
    };
    QStringList ids;
    const std::function<bool()> abortRequested =
        hooks.AbortRequested ? hooks.AbortRequested : hooks.Cancelled;
    const std::vector<int> order = strip.SelectionOrder();
    hooks.TotalProgress(0, static_cast<qint64>(order.size()));
    // i advances only at the end of a step, so a retry runs the same photo again.
    for (size_t i = 0; i < order.size();) {
        TBatchItem* item = batch.Item(strip.ImageId(order[i]));
        if (!item) {
            ++i;
            continue;
        }
        const QString tags = UploadTags(item->Tags);
        // Kilobytes are rounded down: a file of 2,500,000 bytes gives 2441, so the total shown is
        // 2,499,584; a file under 1 KB shows no file progress.
        sizeKb = QFileInfo(item->CurrentPath).size() / 1024;
        written = 0;
        TFlickrUploadThread worker;
        worker.Flickr = &flickr;
        worker.FileName = item->CurrentPath;
        if (replace) {
            worker.IsReplace = true;
            worker.PhotoId = item->FlickrId;
        } else {
            const TUploadFields f = UploadFieldsOf(*item);
            worker.Title = item->Title;
            worker.Description = item->Description;
            worker.Tags = tags;
            worker.IsPublic = f.IsPublic;
            worker.IsFriend = f.IsFriend;
            worker.IsFamily = f.IsFamily;
            worker.SafetyLevel = f.SafetyLevel;
            worker.ContentType = f.ContentType;
            worker.Hidden = f.Hidden;
        }
        worker.start();
        bool aborted = false;
        // The abort is sent only once, and the loop still waits for the worker to return.
        while (!worker.wait(100)) {
            if (sizeKb > 0) {
                hooks.FileProgress(written, sizeKb * 1024);
            }
            hooks.ProcessEvents();
            if (!aborted && abortRequested()) {
                aborted = true;
                flickr.Http->Abort();  // the request ends now, not when the server answers
            }
        }
        sizeKb = 0;
        // The abort flag is cleared before the next request, which would otherwise end at once.
        flickr.Http->ClearAbort();
        // An abort that came too late to stop a successful upload counts as sent, and the run goes
        // on.
        if (worker.Result != 0 && aborted) {
            result.Cancelled = true;
            break;
        }
        if (worker.Result != 0 && IsSignInRefusal(worker.ErrorCode)) {
            hooks.Message(
                QStringLiteral("Flickr did not accept this account's sign-in (error %1). The "
                               "upload stops here: sign in to Flickr again with \"Switch "
                               "user/Logout\", then upload the photos that were not sent.")
                    .arg(worker.ErrorCode));
            result.Cancelled = true;
            result.SignInNeeded = true;
            break;
        }
        if (worker.Result != 0) {
            const int answer = hooks.AskRetry(item->CurrentPath);
            if (answer == kTryAgain) {
                continue;
            }
            if (answer == kNotNow) {
                ++i;
                continue;
            }
            result.Cancelled = true;
            break;
        }
        // The photo is counted before the cancel check, so a photo already on Flickr counts even
        // when the run stops right after.
        ++result.Sent;
        hooks.TotalProgress(static_cast<qint64>(i + 1), static_cast<qint64>(order.size()));
        hooks.FileProgress(0, 0);
        hooks.ProcessEvents();
        if (hooks.Cancelled()) {
            result.Cancelled = true;
            break;
        }
        if (TFlickrPhoto* photo = worker.Photo.get()) {
            if (!photo->Id.isEmpty()) {
                ids << photo->Id;
            }
            if (replace) {
                try {
                    photo->MetaSet(item->Title, item->Description);
                    hooks.ProcessEvents();
                    photo->TagsSet(tags);
                    hooks.ProcessEvents();
                } catch (const std::exception&) {
                    hooks.Message(
                        QStringLiteral("FlickrPhoto.MetaSet() or FlickrPhoto.TagsSet() failed"));
                }
            } else if (!JoinSets(flickr, *photo, *item, sets, hooks)) {
                result.Cancelled = true;
                break;
            }
        }
        ++i;
    }
    // The Ids of the photos sent are joined with commas, for example "123,456".
    flickr.OnWork = previousWork;
    result.Ids = ids.join(QLatin1Char(','));
    return result;
}
