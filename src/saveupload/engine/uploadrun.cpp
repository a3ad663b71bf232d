#include "saveupload/engine/uploadrun.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "core/batch.h"
#include "core/thumbstrip.h"
#include "flickr/dFlickr.h"
#include "saveupload/engine/uploadrecord.h"

TUploadFields UploadFieldsOf(const TBatchItem& item) {
    TUploadFields f;
    if (!item.HasOwnOptions) {
        return f;
    }
    const QString one = QStringLiteral("1");
    const QString zero = QStringLiteral("0");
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
    QString out = tags;
    return out.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString UploadSummary(const TUploadRunResult& r, bool replace) {
    QStringList parts{
        (replace ? QStringLiteral("Replaced: %1") : QStringLiteral("Uploaded: %1")).arg(r.Sent)};
    if (r.Skipped > 0) {
        parts << QStringLiteral("already on Flickr, skipped: %1").arg(r.Skipped);
    }
    if (r.PutOff > 0) {
        parts << QStringLiteral("put off with \"Not now\": %1").arg(r.PutOff);
    }
    if (r.Failed > 0) {
        parts << QStringLiteral("not sent: %1").arg(r.Failed);
    }
    return parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString PhotoOfText(qint64 done, qint64 total, qint64 elapsedMs) {
    QString text = QStringLiteral("Photo %1 of %2").arg(std::min(done + 1, total)).arg(total);
    if (done > 0 && done < total) {
        const qint64 left = elapsedMs / done * (total - done) / 1000;
        text += left < 60 ? QStringLiteral(", about %1 s left").arg(std::max<qint64>(left, 1))
                          : QStringLiteral(", about %1 min left").arg((left + 30) / 60);
    }
    return text;
}

TFlickrUploadThread::TFlickrUploadThread() = default;

TFlickrUploadThread::~TFlickrUploadThread() {
    wait();
}

void TFlickrUploadThread::run() {
    Result = 1;
    ErrorCode.clear();
    DuplicateId.clear();
    HttpStatus = 0;
    RetryAfter = 0;
    Transport = false;
    try {
        Photo = Flickr->Send(Request, Options);
        // An answer that names no photo is no upload: the photo may be missing on Flickr.
        Result = Photo && !Photo->Id.isEmpty() ? 0 : 1;
    } catch (const EFlickrError& e) {
        ErrorCode = e.Error.Code;
        // Already there: Flickr names the photo it holds.
        static const QRegularExpression duplicate(
            QStringLiteral("duplicate_photo_id(?:=\"|>)([0-9]+)"));
        DuplicateId = duplicate.match(e.Error.Response).captured(1);
        Photo.reset();
    } catch (const EHttpError& e) {
        HttpStatus = e.Status;
        RetryAfter = e.RetryAfter;
        Transport = true;
        Photo.reset();
    } catch (const std::exception&) {
        Photo.reset();  // an answer that could not be read: the person decides
    }
}

namespace {

enum { kTryAgain = 1, kNotNow = 2 };

// Invalid signature, missing signature, invalid token, insufficient permissions: no retry
// helps until the account is signed in again.
bool IsSignInRefusal(const QString& code) {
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
    sets.push_back({title, QString()});
    return sets.back();
}

// A failure that goes away by itself: too many requests, a server error, Flickr's 105
// "service unavailable", or an answer that never came.
bool IsPassing(const TFlickrUploadThread& w) {
    return w.HttpStatus == 429 || w.HttpStatus >= 500 || w.ErrorCode == QLatin1String("105") ||
           (w.Transport && w.HttpStatus == 0);
}

// Waits, keeping the window alive; false when Cancel came meanwhile.
bool Pause(int ms, const std::function<bool()>& cancelled, const TUploadRunHooks& hooks) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) {
        hooks.ProcessEvents();
        if (cancelled()) {
            return false;
        }
        QThread::msleep(
            static_cast<unsigned long>(std::clamp<qint64>(until.remainingTime(), 0, 50)));
    }
    return true;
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
                set.Id = flickr.PhotosetsCreate(title, QString(), photo.Id)->Id;
            } catch (const std::exception& e) {
                hooks.Message(QStringLiteral("The set \"%1\" could not be created: %2")
                                  .arg(title, QString::fromUtf8(e.what())));
                return false;
            }
        }
        hooks.ProcessEvents();
    }
    return true;
}

// What one attempt at a photo leads to.
enum class TStep {
    Sent,   // the photo is on Flickr
    Again,  // the same photo once more
    Skip,   // on to the next photo, this one left out
    Stop,   // the run ends
};

// One run over the selection, photo by photo; the state the steps share.
class TUploadRun {
public:
    TUploadRun(TFlickr& flickr, TBatch& batch, TThumbStrip& strip, TPhotosetList& sets,
               bool replace, const TUploadRunHooks& hooks)
        : FFlickr(flickr),
          FBatch(batch),
          FStrip(strip),
          FSets(sets),
          FReplace(replace),
          FHooks(hooks),
          FAbortRequested(hooks.AbortRequested ? hooks.AbortRequested : hooks.Cancelled),
          FOrder(strip.SelectionOrder()),
          FTotal(static_cast<qint64>(FOrder.size())) {}

    TUploadRunResult Go();

private:
    void LookUpKnown();
    TStep SendPhoto(const TBatchItem& item, size_t i, std::unique_ptr<TFlickrPhoto>& photo);
    void FillWorker(TFlickrUploadThread& worker, const TBatchItem& item);
    bool AwaitWorker(TFlickrUploadThread& worker, const TBatchItem& item);
    TStep OnFailure(const TFlickrUploadThread& worker, bool aborted, const TBatchItem& item,
                    size_t i);
    bool RefusalEndsRun(const TFlickrUploadThread& worker, int remaining);
    bool BackOff(const TFlickrUploadThread& worker);
    void Remember(size_t i, const TBatchItem& item, const QString& id);
    bool FinishPhoto(const TBatchItem& item, TFlickrPhoto& photo);
    void SetMetadata(TFlickrPhoto& photo, const TBatchItem& item);

    TFlickr& FFlickr;
    TBatch& FBatch;
    TThumbStrip& FStrip;
    TPhotosetList& FSets;
    const bool FReplace;
    const TUploadRunHooks& FHooks;
    const std::function<bool()> FAbortRequested;
    const std::vector<int> FOrder;
    const qint64 FTotal;
    TUploadRunResult FResult;
    // The worker's progress reaches the window through this count, read between waits.
    std::atomic<qint64> FWritten{0};
    // Photos this account already holds from an earlier run may be skipped.
    std::vector<QString> FHashes;
    std::vector<QString> FKnown;
    bool FSkipKnown = false;
    int FTries = 0;   // attempts at the current photo
    int FPauses = 0;  // back-off pauses for the current photo
    QStringList FIds;
};

TUploadRunResult TUploadRun::Go() {
    LookUpKnown();
    FHooks.TotalProgress(0, FTotal);
    for (size_t i = 0; i < FOrder.size();) {
        TBatchItem* item = FBatch.Item(FStrip.ImageId(FOrder[i]));
        if (!item) {
            ++i;
            continue;
        }
        std::unique_ptr<TFlickrPhoto> photo;
        if (FSkipKnown && !FKnown[i].isEmpty()) {
            photo = std::make_unique<TFlickrPhoto>(&FFlickr, FKnown[i]);
            ++FResult.Skipped;
        } else {
            const TStep step = SendPhoto(*item, i, photo);
            if (step == TStep::Again) {
                continue;
            }
            if (step == TStep::Skip) {
                ++i;
                continue;
            }
            if (step == TStep::Stop) {
                break;
            }
        }
        item->Changed = false;  // the photo is on Flickr now
        FHooks.TotalProgress(static_cast<qint64>(i) + 1, FTotal);
        if (!FinishPhoto(*item, *photo)) {
            break;
        }
        ++i;
    }
    FResult.Ids = FIds.join(QLatin1Char(','));
    return FResult;
}

void TUploadRun::LookUpKnown() {
    FHashes.assign(FOrder.size(), QString());
    FKnown.assign(FOrder.size(), QString());
    int knownCount = 0;
    for (size_t k = 0; k < FOrder.size() && FHooks.Record && !FReplace; ++k) {
        if (const TBatchItem* item = FBatch.Item(FStrip.ImageId(FOrder[k]))) {
            FHashes[k] = TUploadRecord::HashOf(item->CurrentPath);
            FKnown[k] = FHooks.Record->Find(FHashes[k]);
            knownCount += !FKnown[k].isEmpty();
        }
    }
    FSkipKnown = knownCount > 0 && FHooks.AskSkipUploaded && FHooks.AskSkipUploaded(knownCount);
}

// One attempt at sending the photo; on success the photo is in hand.
TStep TUploadRun::SendPhoto(const TBatchItem& item, size_t i,
                            std::unique_ptr<TFlickrPhoto>& photo) {
    TFlickrUploadThread worker;
    FillWorker(worker, item);
    const bool aborted = AwaitWorker(worker, item);
    ++FTries;
    if (worker.Result != 0 && worker.ErrorCode == QLatin1String("9") &&
        !worker.DuplicateId.isEmpty()) {
        // It reached Flickr on an earlier attempt: that photo is this one.
        worker.Photo = std::make_unique<TFlickrPhoto>(&FFlickr, worker.DuplicateId);
        worker.Result = 0;
    }
    if (worker.Result != 0) {
        return OnFailure(worker, aborted, item, i);
    }
    photo = std::move(worker.Photo);
    Remember(i, item, photo->Id);
    ++FResult.Sent;
    return TStep::Sent;
}

void TUploadRun::FillWorker(TFlickrUploadThread& worker, const TBatchItem& item) {
    worker.Flickr = &FFlickr;
    worker.Options.OnWork = [this](int mode, qint64 count) {
        if (mode == 1) {
            FWritten = count;
        }
    };
    worker.Options.Cancel = TFlickrRequestOptions::NewCancelFlag();
    TFlickrUploadRequest& r = worker.Request;
    r.FileName = item.CurrentPath;
    if (FReplace) {
        r.IsReplace = true;
        r.PhotoId = item.FlickrId;
        return;
    }
    // A second attempt may follow one that reached Flickr after all.
    r.DedupCheck = FTries > 0 ? QStringLiteral("1") : QString();
    const TUploadFields f = UploadFieldsOf(item);
    r.Title = item.Title;
    r.Description = item.Description;
    r.Tags = UploadTags(item.Tags);
    r.IsPublic = f.IsPublic;
    r.IsFriend = f.IsFriend;
    r.IsFamily = f.IsFamily;
    r.SafetyLevel = f.SafetyLevel;
    r.ContentType = f.ContentType;
    r.Hidden = f.Hidden;
}

// Runs the worker, keeping the window alive; true when the request was aborted.
bool TUploadRun::AwaitWorker(TFlickrUploadThread& worker, const TBatchItem& item) {
    const qint64 sizeKb = QFileInfo(item.CurrentPath).size() / 1024;
    FWritten = 0;
    worker.start();
    bool aborted = false;
    while (!worker.wait(100)) {
        if (sizeKb > 0) {
            FHooks.FileProgress(FWritten, sizeKb * 1024);
        }
        FHooks.ProcessEvents();
        if (!aborted && FAbortRequested()) {
            aborted = true;
            // This request ends now, not when the server answers; others on the client go on.
            worker.Options.Cancel->store(true);
        }
    }
    return aborted;
}

// A photo that did not go: the run stops, waits and tries again, or asks the person.
TStep TUploadRun::OnFailure(const TFlickrUploadThread& worker, bool aborted, const TBatchItem& item,
                            size_t i) {
    if (aborted) {
        FResult.Cancelled = true;
        return TStep::Stop;
    }
    if (RefusalEndsRun(worker, static_cast<int>(FOrder.size() - i))) {
        return TStep::Stop;
    }
    if (IsPassing(worker) && FPauses < FHooks.BackoffTries) {
        if (!BackOff(worker)) {
            FResult.Cancelled = true;
            return TStep::Stop;
        }
        return TStep::Again;
    }
    FPauses = 0;
    const int answer = FHooks.AskRetry(item.CurrentPath);
    if (answer == kTryAgain) {
        return TStep::Again;
    }
    FTries = 0;
    if (answer == kNotNow) {
        ++FResult.PutOff;
        return TStep::Skip;
    }
    FResult.Cancelled = true;
    return TStep::Stop;
}

// A refusal no retry helps: says why and counts the photos not sent; true when it was one.
bool TUploadRun::RefusalEndsRun(const TFlickrUploadThread& worker, int remaining) {
    if (IsSignInRefusal(worker.ErrorCode)) {
        FHooks.Message(QStringLiteral("Flickr did not accept this account's sign-in (error %1). "
                                      "The upload stops here: sign in to Flickr again with "
                                      "\"Switch user/Logout\", then upload the photos that were "
                                      "not sent.")
                           .arg(worker.ErrorCode));
        FResult.Cancelled = true;
        FResult.SignInNeeded = true;
        FResult.Failed += remaining;
        return true;
    }
    if (worker.ErrorCode == QLatin1String("6")) {
        FHooks.Message(QStringLiteral("Flickr's upload limit for this account is reached "
                                      "(error 6): %1 of %2 photos were uploaded, the other %3 "
                                      "were not sent. A free account holds 1,000 photos, at "
                                      "most 50 of them not public.")
                           .arg(FResult.Sent + FResult.Skipped)
                           .arg(FTotal)
                           .arg(remaining));
        FResult.LimitReached = true;
        FResult.Failed += remaining;
        return true;
    }
    if (worker.ErrorCode == QLatin1String("1") && FReplace) {
        FHooks.Message(
            QStringLiteral("Flickr replaces photos only for pro accounts "
                           "(error 1): no photo was replaced from here "
                           "on."));
        FResult.Failed += remaining;
        return true;
    }
    return false;
}

// Waits before the next attempt, longer each time; false when Cancel came meanwhile.
bool TUploadRun::BackOff(const TFlickrUploadThread& worker) {
    const int ms =
        std::max(worker.RetryAfter * 1000, std::min(FHooks.BackoffBaseMs << FPauses, 60000));
    ++FPauses;
    if (FHooks.Waiting) {
        FHooks.Waiting((ms + 999) / 1000);
    }
    return Pause(ms, FAbortRequested, FHooks);
}

// A new upload goes into the account's record, so that a later run may skip it.
void TUploadRun::Remember(size_t i, const TBatchItem& item, const QString& id) {
    if (!FHooks.Record || FReplace) {
        return;
    }
    if (FHashes[i].isEmpty()) {
        FHashes[i] = TUploadRecord::HashOf(item.CurrentPath);
    }
    FHooks.Record->Add(FHashes[i], id);
}

// After a photo is on Flickr: its texts (replacing) or its sets (uploading); false when the run
// ends here.
bool TUploadRun::FinishPhoto(const TBatchItem& item, TFlickrPhoto& photo) {
    FTries = 0;
    FPauses = 0;
    FHooks.FileProgress(0, 0);
    FHooks.ProcessEvents();
    if (FHooks.Cancelled()) {
        FResult.Cancelled = true;
        return false;
    }
    FIds << photo.Id;
    if (FReplace) {
        SetMetadata(photo, item);
    } else if (!JoinSets(FFlickr, photo, item, FSets, FHooks)) {
        FResult.Cancelled = true;
        return false;
    }
    return true;
}

void TUploadRun::SetMetadata(TFlickrPhoto& photo, const TBatchItem& item) {
    try {
        photo.MetaSet(item.Title, item.Description);
        FHooks.ProcessEvents();
        photo.TagsSet(UploadTags(item.Tags));
        FHooks.ProcessEvents();
    } catch (const std::exception&) {
        FHooks.Message(QStringLiteral("FlickrPhoto.MetaSet() or FlickrPhoto.TagsSet() failed"));
    }
}

}  // namespace

TUploadRunResult RunUpload(TFlickr& flickr, TBatch& batch, TThumbStrip& strip, TPhotosetList& sets,
                           bool replace, const TUploadRunHooks& hooks) {
    if (strip.Count() == 0) {
        return {};
    }
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    TUploadRun run(flickr, batch, strip, sets, replace, hooks);
    return run.Go();
}
