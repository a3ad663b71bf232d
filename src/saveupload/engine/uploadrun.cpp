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
    Flickr->DedupCheck = IsReplace ? QString() : DedupCheck;
    try {
        Photo = IsReplace ? Flickr->Replace(FileName, PhotoId)
                          : Flickr->Upload(FileName, Title, Description, Tags, IsPublic, IsFriend,
                                           IsFamily, SafetyLevel, ContentType, Hidden);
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
    Flickr->DedupCheck.clear();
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

}  // namespace

TUploadRunResult RunUpload(TFlickr& flickr, TBatch& batch, TThumbStrip& strip, TPhotosetList& sets,
                           bool replace, const TUploadRunHooks& hooks) {
    TUploadRunResult result;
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
    flickr.OnWork = [&written](TFlickr*, int mode, qint64 count) {
        if (mode == 1) {
            written = count;
        }
    };
    QStringList ids;
    const std::function<bool()> abortRequested =
        hooks.AbortRequested ? hooks.AbortRequested : hooks.Cancelled;
    const std::vector<int> order = strip.SelectionOrder();
    const auto total = static_cast<qint64>(order.size());

    // Photos this account already holds from an earlier run may be skipped.
    std::vector<QString> hashes(order.size());
    std::vector<QString> known(order.size());
    int knownCount = 0;
    for (size_t k = 0; k < order.size() && hooks.Record && !replace; ++k) {
        if (const TBatchItem* item = batch.Item(strip.ImageId(order[k]))) {
            hashes[k] = TUploadRecord::HashOf(item->CurrentPath);
            known[k] = hooks.Record->Find(hashes[k]);
            knownCount += !known[k].isEmpty();
        }
    }
    const bool skipKnown =
        knownCount > 0 && hooks.AskSkipUploaded && hooks.AskSkipUploaded(knownCount);

    hooks.TotalProgress(0, total);
    int tries = 0;   // attempts at the current photo
    int pauses = 0;  // back-off pauses for the current photo
    for (size_t i = 0; i < order.size();) {
        TBatchItem* item = batch.Item(strip.ImageId(order[i]));
        if (!item) {
            ++i;
            continue;
        }
        const QString tags = UploadTags(item->Tags);
        std::unique_ptr<TFlickrPhoto> photo;
        if (skipKnown && !known[i].isEmpty()) {
            photo = std::make_unique<TFlickrPhoto>(&flickr, known[i]);
            ++result.Skipped;
        } else {
            sizeKb = QFileInfo(item->CurrentPath).size() / 1024;
            written = 0;
            TFlickrUploadThread worker;
            worker.Flickr = &flickr;
            worker.FileName = item->CurrentPath;
            // A second attempt may follow one that reached Flickr after all.
            worker.DedupCheck = tries > 0 ? QStringLiteral("1") : QString();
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
            flickr.Http->ClearAbort();
            ++tries;
            if (worker.Result != 0 && worker.ErrorCode == QLatin1String("9") &&
                !worker.DuplicateId.isEmpty()) {
                // It reached Flickr on an earlier attempt: that photo is this one.
                worker.Photo = std::make_unique<TFlickrPhoto>(&flickr, worker.DuplicateId);
                worker.Result = 0;
            }
            if (worker.Result != 0) {
                if (aborted) {
                    result.Cancelled = true;
                    break;
                }
                const int remaining = static_cast<int>(order.size() - i);
                if (IsSignInRefusal(worker.ErrorCode)) {
                    hooks.Message(
                        QStringLiteral("Flickr did not accept this account's sign-in (error %1). "
                                       "The upload stops here: sign in to Flickr again with "
                                       "\"Switch user/Logout\", then upload the photos that were "
                                       "not sent.")
                            .arg(worker.ErrorCode));
                    result.Cancelled = true;
                    result.SignInNeeded = true;
                    result.Failed += remaining;
                    break;
                }
                if (worker.ErrorCode == QLatin1String("6")) {
                    hooks.Message(
                        QStringLiteral("Flickr's upload limit for this account is reached "
                                       "(error 6): %1 of %2 photos were uploaded, the other %3 "
                                       "were not sent. A free account holds 1,000 photos, at "
                                       "most 50 of them not public.")
                            .arg(result.Sent + result.Skipped)
                            .arg(total)
                            .arg(remaining));
                    result.LimitReached = true;
                    result.Failed += remaining;
                    break;
                }
                if (worker.ErrorCode == QLatin1String("1") && replace) {
                    hooks.Message(
                        QStringLiteral("Flickr replaces photos only for pro accounts "
                                       "(error 1): no photo was replaced from here "
                                       "on."));
                    result.Failed += remaining;
                    break;
                }
                if (IsPassing(worker) && pauses < hooks.BackoffTries) {
                    const int ms = std::max(worker.RetryAfter * 1000,
                                            std::min(hooks.BackoffBaseMs << pauses, 60000));
                    ++pauses;
                    if (hooks.Waiting) {
                        hooks.Waiting((ms + 999) / 1000);
                    }
                    if (!Pause(ms, abortRequested, hooks)) {
                        result.Cancelled = true;
                        break;
                    }
                    continue;
                }
                pauses = 0;
                const int answer = hooks.AskRetry(item->CurrentPath);
                if (answer == kTryAgain) {
                    continue;
                }
                tries = 0;
                if (answer == kNotNow) {
                    ++result.PutOff;
                    ++i;
                    continue;
                }
                result.Cancelled = true;
                break;
            }
            photo = std::move(worker.Photo);
            if (hooks.Record && !replace) {
                if (hashes[i].isEmpty()) {
                    hashes[i] = TUploadRecord::HashOf(item->CurrentPath);
                }
                hooks.Record->Add(hashes[i], photo->Id);
            }
            ++result.Sent;
        }
        tries = 0;
        pauses = 0;
        hooks.TotalProgress(static_cast<qint64>(i) + 1, total);
        hooks.FileProgress(0, 0);
        hooks.ProcessEvents();
        if (hooks.Cancelled()) {
            result.Cancelled = true;
            break;
        }
        ids << photo->Id;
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
        ++i;
    }
    flickr.OnWork = previousWork;
    result.Ids = ids.join(QLatin1Char(','));
    return result;
}
