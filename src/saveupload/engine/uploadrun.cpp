#include "saveupload/engine/uploadrun.h"

#include <QBuffer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "core/batch.h"
#include "core/thumbstrip.h"
#include "flickr/dFlickr.h"
#include "imaging/export.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "saveupload/engine/uploadabort.h"
#include "saveupload/engine/uploadmeta.h"
#include "saveupload/engine/uploadrecord.h"
#include "watermark/engine/metadatafields.h"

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

std::vector<TUploadPhoto> UploadPhotosOf(const TBatch& batch, TThumbStrip& strip) {
    std::vector<TUploadPhoto> photos;
    if (strip.Count() == 0) {
        return photos;
    }
    if (strip.SelectedCount() == 0) {
        strip.SelectAll();
    }
    for (int k : strip.SelectionOrder()) {
        const TBatchItem* item = batch.Item(strip.ImageId(k));
        if (!item) {
            continue;
        }
        const TUploadTexts texts = UploadTextsOf(*item);
        photos.push_back({.Item = item->Index,
                          .Path = item->CurrentPath,
                          .FlickrId = item->FlickrId,
                          .Title = texts.Title,
                          .Description = texts.Description,
                          .Tags = texts.Tags,
                          .Sets = item->Sets,
                          .Fields = UploadFieldsOf(*item),
                          .Marks = item->MarkedFrom,
                          .MetadataFrom = item->SourcePath});
    }
    return photos;
}

namespace {

enum { kTryAgain = 1, kNotNow = 2 };

// ---------------------------------------------------------------- the run's requests

// The run's requests go through the client's one REST routine so that each carries the run's
// cancel flag; the client's members would send them without options.
void Call(TFlickr& flickr, const char* method, const TFlickrParamArray& params,
          TFlickrAuthLevel level, const TFlickrRequestOptions& options, TFlickrXml& target) {
    flickr.Evaluate(flickr.DoRequest(QLatin1String(method), params, level, options), target);
}

TFlickrParam P(const char* name, const QString& value) {
    return {QLatin1String(name), value};
}

void AddToSet(TFlickr& flickr, const QString& setId, const QString& photoId,
              const TFlickrRequestOptions& options) {
    Call(flickr, "flickr.photosets.addPhoto", {P("photoset_id", setId), P("photo_id", photoId)},
         alDelete, options, flickr);
}

// The new set's id; an answer without one made no set we could use.
QString CreateSet(TFlickr& flickr, const QString& title, const QString& primaryPhotoId,
                  const TFlickrRequestOptions& options) {
    TFlickrPhotoset set(&flickr, NotLoadedMark);
    Call(flickr, "flickr.photosets.create",
         {P("title", title), P("description", QString()), P("primary_photo_id", primaryPhotoId)},
         alDelete, options, set);
    if (IsNotLoaded(set.Id) || set.Id.isEmpty()) {
        throw EFlickrBase(QStringLiteral("Flickr's answer named no new set"));
    }
    return set.Id;
}

void SetTexts(TFlickr& flickr, const TUploadPhoto& photo, const QString& photoId,
              const TFlickrRequestOptions& options) {
    Call(flickr, "flickr.photos.setMeta",
         {P("photo_id", photoId), P("title", photo.Title), P("description", photo.Description)},
         alOptionalRead, options, flickr);
    Call(flickr, "flickr.photos.setTags",
         {P("photo_id", photoId), P("tags", UploadTags(photo.Tags))}, alOptionalRead, options,
         flickr);
}

// How one upload or replace request ended.
struct TSent {
    QString Id;              // the photo on Flickr; empty when it did not go
    QString ErrorCode;       // Flickr's code when it refused the photo
    QString DuplicateId;     // with error 9: the photo Flickr already holds
    int HttpStatus = 0;      // a transport failure's status, 0 when there was no answer
    int RetryAfter = 0;      // seconds the server asked to wait
    bool Transport = false;  // no usable answer came
};

TSent Send(TFlickr& flickr, const TFlickrUploadRequest& request,
           const TFlickrRequestOptions& options) {
    TSent sent;
    try {
        // An answer that names no photo is no upload: the photo may be missing on Flickr.
        if (const auto photo = flickr.Send(request, options)) {
            sent.Id = photo->Id;
        }
    } catch (const EFlickrError& e) {
        sent.ErrorCode = e.Error.Code;
        // Already there: Flickr names the photo it holds.
        static const QRegularExpression duplicate(
            QStringLiteral("duplicate_photo_id(?:=\"|>)([0-9]+)"));
        sent.DuplicateId = duplicate.match(e.Error.Response).captured(1);
    } catch (const EHttpError& e) {
        sent.HttpStatus = e.Status;
        sent.RetryAfter = e.RetryAfter;
        sent.Transport = true;
    } catch (const std::exception&) {
        // an answer that could not be read: the person decides
    }
    return sent;
}

// ---------------------------------------------------------------- the photo sent

// What goes to Flickr for one photo: its file as it is, or the bytes the export made of it.
struct TPrepared {
    bool Exported = false;
    QByteArray Bytes;
    QString Name;   // the name the bytes go out under
    QString Error;  // why the photo could not be made
};

// A photo changed on its way to Flickr keeps its own format where that keeps its pixels
// (JPEG at about the quality it has, PNG); the other lossless formats become PNG, and WebP
// and HEIF, which Flickr may not take, JPEG.
void UploadFormat(const QString& path, imaging::TPicFormat& format, int& quality) {
    const imaging::TPicFormat has = imaging::FormatFromContent(path);
    quality = 92;
    if (has == imaging::TPicFormat::Jpeg) {
        format = has;
        const int estimate = imaging::EstimateJpegQuality(path);
        quality = estimate > 0 ? estimate : quality;
    } else if (has == imaging::TPicFormat::Webp || has == imaging::TPicFormat::Heif) {
        format = imaging::TPicFormat::Jpeg;
    } else {
        format = imaging::TPicFormat::Png;
    }
}

TPrepared Prepare(const TUploadPhoto& photo, const imaging::TOutputSettings& output) {
    TPrepared prepared;
    imaging::TExportRequest request;
    request.Path = photo.Path;
    UploadFormat(photo.Path, request.Format, request.Quality);
    if (!imaging::OutputChanges(photo.Path, request.Format, output)) {
        return prepared;
    }
    request.Marks = photo.Marks;
    request.Output = output;
    request.Output.Metadata =
        FillMetadataFieldsFor(output.Metadata, photo.MetadataFrom, photo.Item + 1);
    request.MetadataFrom = photo.MetadataFrom;
    imaging::TExportResult result = imaging::ExportPhoto(request);
    prepared.Exported = true;
    prepared.Bytes = std::move(result.Bytes);
    prepared.Error = result.Error;
    prepared.Name =
        QFileInfo(photo.Path).completeBaseName() + imaging::FormatExtension(request.Format);
    return prepared;
}

// ---------------------------------------------------------------- the run's decisions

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
bool IsPassing(const TSent& w) {
    return w.HttpStatus == 429 || w.HttpStatus >= 500 || w.ErrorCode == QLatin1String("105") ||
           (w.Transport && w.HttpStatus == 0);
}

// What one attempt at a photo leads to.
enum class TStep {
    Sent,   // the photo is on Flickr
    Again,  // the same photo once more
    Skip,   // on to the next photo, this one left out
    Stop,   // the run ends
};

// One run over the photos, one by one; the state the steps share.
class TUploadRun {
public:
    TUploadRun(TFlickr& flickr, const std::vector<TUploadPhoto>& photos, TPhotosetList& sets,
               bool replace, const TUploadRunHooks& hooks)
        : FFlickr(flickr),
          FPhotos(photos),
          FSets(sets),
          FReplace(replace),
          FHooks(hooks),
          FTotal(static_cast<qint64>(photos.size())) {}

    TUploadRunResult Go();

private:
    void LookUpKnown();
    TStep SendPhoto(const TUploadPhoto& photo, size_t i, QString& id);
    const TPrepared& PreparedFor(const TUploadPhoto& photo, size_t i);
    TFlickrUploadRequest RequestFor(const TUploadPhoto& photo) const;
    TFlickrRequestOptions Options() const;
    bool Aborted() const { return FHooks.Abort && FHooks.Abort->Aborted(); }
    TStep OnFailure(const TSent& sent, const TUploadPhoto& photo, size_t i);
    bool RefusalEndsRun(const TSent& sent, int remaining);
    bool BackOff(const TSent& sent);
    void Remember(size_t i, const TUploadPhoto& photo, const QString& id);
    bool FinishPhoto(const TUploadPhoto& photo, const QString& id);
    bool JoinSets(const TUploadPhoto& photo, const QString& id);
    void SetMetadata(const TUploadPhoto& photo, const QString& id);

    TFlickr& FFlickr;
    const std::vector<TUploadPhoto>& FPhotos;
    TPhotosetList& FSets;
    const bool FReplace;
    const TUploadRunHooks& FHooks;
    const qint64 FTotal;
    TUploadRunResult FResult;
    // Photos this account already holds from an earlier run may be skipped.
    std::vector<QString> FHashes;
    std::vector<QString> FKnown;
    bool FSkipKnown = false;
    int FTries = 0;   // attempts at the current photo
    int FPauses = 0;  // back-off pauses for the current photo
    QStringList FIds;
    // The current photo as it goes out, made once for all its attempts.
    size_t FPreparedIndex = static_cast<size_t>(-1);
    TPrepared FPrepared;
};

TUploadRunResult TUploadRun::Go() {
    LookUpKnown();
    FHooks.TotalProgress(0, FTotal);
    for (size_t i = 0; i < FPhotos.size();) {
        const TUploadPhoto& photo = FPhotos[i];
        QString id;
        if (FSkipKnown && !FKnown[i].isEmpty()) {
            id = FKnown[i];
            ++FResult.Skipped;
        } else {
            const TStep step = SendPhoto(photo, i, id);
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
        if (FHooks.PhotoSent) {
            FHooks.PhotoSent(photo.Item);
        }
        FHooks.TotalProgress(static_cast<qint64>(i) + 1, FTotal);
        if (!FinishPhoto(photo, id)) {
            break;
        }
        ++i;
    }
    FResult.Ids = FIds.join(QLatin1Char(','));
    return FResult;
}

void TUploadRun::LookUpKnown() {
    FHashes.assign(FPhotos.size(), QString());
    FKnown.assign(FPhotos.size(), QString());
    int knownCount = 0;
    for (size_t k = 0; k < FPhotos.size() && FHooks.Record && !FReplace; ++k) {
        FHashes[k] = TUploadRecord::HashOf(FPhotos[k].Path);
        FKnown[k] = FHooks.Record->Find(FHashes[k]);
        knownCount += !FKnown[k].isEmpty();
    }
    FSkipKnown = knownCount > 0 && FHooks.AskSkipUploaded && FHooks.AskSkipUploaded(knownCount);
}

// The request's own options: its progress and its cancel flag, which the run's abort sets.
TFlickrRequestOptions TUploadRun::Options() const {
    TFlickrRequestOptions options;
    options.Cancel =
        FHooks.Abort ? FHooks.Abort->RequestFlag() : TFlickrRequestOptions::NewCancelFlag();
    return options;
}

const TPrepared& TUploadRun::PreparedFor(const TUploadPhoto& photo, size_t i) {
    if (FPreparedIndex != i) {
        FPrepared = TPrepared();  // one photo's bytes in memory at a time
        FPrepared = Prepare(photo, FHooks.Output);
        FPreparedIndex = i;
    }
    return FPrepared;
}

// One attempt at sending the photo; on success its Flickr id is in hand.
TStep TUploadRun::SendPhoto(const TUploadPhoto& photo, size_t i, QString& id) {
    const TPrepared& prepared = PreparedFor(photo, i);
    if (prepared.Exported && prepared.Bytes.isEmpty()) {
        // No attempt would make it: the person is told why, and the run goes on.
        FHooks.Message(QStringLiteral("%1 was not uploaded: %2")
                           .arg(QFileInfo(photo.Path).fileName(), prepared.Error));
        ++FResult.Failed;
        return TStep::Skip;
    }
    TFlickrRequestOptions options = Options();
    const qint64 size =
        (prepared.Exported ? prepared.Bytes.size() : QFileInfo(photo.Path).size()) / 1024 * 1024;
    if (size > 0) {
        options.OnWork = [this, size](int mode, qint64 count) {
            if (mode == 1) {
                FHooks.FileProgress(count, size);
            }
        };
    }
    TFlickrUploadRequest request = RequestFor(photo);
    QByteArray bytes = prepared.Bytes;  // shared, not copied; the buffer reads its own handle
    QBuffer buffer(&bytes);
    if (prepared.Exported) {
        buffer.open(QIODevice::ReadOnly);
        request.Stream = &buffer;
        request.FileName = prepared.Name;
    }
    TSent sent = Send(FFlickr, request, options);
    ++FTries;
    if (sent.Id.isEmpty() && sent.ErrorCode == QLatin1String("9") && !sent.DuplicateId.isEmpty()) {
        // It reached Flickr on an earlier attempt: that photo is this one.
        sent.Id = sent.DuplicateId;
    }
    if (sent.Id.isEmpty()) {
        return OnFailure(sent, photo, i);
    }
    id = sent.Id;
    Remember(i, photo, id);
    ++FResult.Sent;
    return TStep::Sent;
}

TFlickrUploadRequest TUploadRun::RequestFor(const TUploadPhoto& photo) const {
    TFlickrUploadRequest r;
    r.FileName = photo.Path;
    if (FReplace) {
        r.IsReplace = true;
        r.PhotoId = photo.FlickrId;
        return r;
    }
    // A second attempt may follow one that reached Flickr after all.
    r.DedupCheck = FTries > 0 ? QStringLiteral("1") : QString();
    const TUploadFields& f = photo.Fields;
    r.Title = photo.Title;
    r.Description = photo.Description;
    r.Tags = UploadTags(photo.Tags);
    r.IsPublic = f.IsPublic;
    r.IsFriend = f.IsFriend;
    r.IsFamily = f.IsFamily;
    r.SafetyLevel = f.SafetyLevel;
    r.ContentType = f.ContentType;
    r.Hidden = f.Hidden;
    return r;
}

// A photo that did not go: the run stops, waits and tries again, or asks the person.
TStep TUploadRun::OnFailure(const TSent& sent, const TUploadPhoto& photo, size_t i) {
    if (Aborted()) {
        FResult.Cancelled = true;
        return TStep::Stop;
    }
    if (RefusalEndsRun(sent, static_cast<int>(FPhotos.size() - i))) {
        return TStep::Stop;
    }
    if (IsPassing(sent) && FPauses < FHooks.BackoffTries) {
        if (!BackOff(sent)) {
            FResult.Cancelled = true;
            return TStep::Stop;
        }
        return TStep::Again;
    }
    FPauses = 0;
    const int answer = FHooks.AskRetry(photo.Path);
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
bool TUploadRun::RefusalEndsRun(const TSent& sent, int remaining) {
    if (IsSignInRefusal(sent.ErrorCode)) {
        FHooks.Message(QStringLiteral("Flickr did not accept this account's sign-in (error %1). "
                                      "The upload stops here: sign in to Flickr again with "
                                      "\"Switch user/Logout\", then upload the photos that were "
                                      "not sent.")
                           .arg(sent.ErrorCode));
        FResult.Cancelled = true;
        FResult.SignInNeeded = true;
        FResult.Failed += remaining;
        return true;
    }
    if (sent.ErrorCode == QLatin1String("6")) {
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
    if (sent.ErrorCode == QLatin1String("1") && FReplace) {
        FHooks.Message(
            QStringLiteral("Flickr replaces photos only for pro accounts "
                           "(error 1): no photo was replaced from here "
                           "on."));
        FResult.Failed += remaining;
        return true;
    }
    return false;
}

// Waits before the next attempt, longer each time; false when the run was aborted meanwhile.
bool TUploadRun::BackOff(const TSent& sent) {
    const int ms =
        std::max(sent.RetryAfter * 1000, std::min(FHooks.BackoffBaseMs << FPauses, 60000));
    ++FPauses;
    if (FHooks.Waiting) {
        FHooks.Waiting((ms + 999) / 1000);
    }
    if (FHooks.Abort) {
        return FHooks.Abort->Wait(ms);
    }
    QThread::msleep(static_cast<unsigned long>(ms));
    return true;
}

// A new upload goes into the account's record, so that a later run may skip it.
void TUploadRun::Remember(size_t i, const TUploadPhoto& photo, const QString& id) {
    if (!FHooks.Record || FReplace) {
        return;
    }
    if (FHashes[i].isEmpty()) {
        FHashes[i] = TUploadRecord::HashOf(photo.Path);
    }
    FHooks.Record->Add(FHashes[i], id);
}

// After a photo is on Flickr: its texts (replacing) or its sets (uploading); false when the run
// ends here.
bool TUploadRun::FinishPhoto(const TUploadPhoto& photo, const QString& id) {
    FTries = 0;
    FPauses = 0;
    FHooks.FileProgress(0, 0);
    if (FHooks.Cancelled()) {
        FResult.Cancelled = true;
        return false;
    }
    FIds << id;
    if (FReplace) {
        SetMetadata(photo, id);
    } else if (!JoinSets(photo, id)) {
        FResult.Cancelled = true;
        return false;
    }
    return true;
}

// Adds a new upload to each of its sets; false when a set could not be created.
bool TUploadRun::JoinSets(const TUploadPhoto& photo, const QString& id) {
    for (QString title : photo.Sets.split(QLatin1Char('\n'))) {
        title.remove(QLatin1Char('\r'));
        if (title.trimmed().isEmpty()) {
            continue;
        }
        TPhotosetEntry& set = SetNamed(FSets, title);
        if (!set.Id.isEmpty()) {
            try {
                AddToSet(FFlickr, set.Id, id, Options());
            } catch (const std::exception&) {
                if (Aborted()) {
                    return false;  // Cancel ended the request: no failure to report
                }
                FHooks.Message(QStringLiteral("FlickrPhoto.PhotosetAddPhoto() failed"));
            }
        } else {
            try {
                set.Id = CreateSet(FFlickr, title, id, Options());
            } catch (const std::exception& e) {
                if (!Aborted()) {
                    FHooks.Message(QStringLiteral("The set \"%1\" could not be created: %2")
                                       .arg(title, QString::fromUtf8(e.what())));
                }
                return false;
            }
        }
    }
    return true;
}

void TUploadRun::SetMetadata(const TUploadPhoto& photo, const QString& id) {
    try {
        SetTexts(FFlickr, photo, id, Options());
    } catch (const std::exception&) {
        if (!Aborted()) {
            FHooks.Message(QStringLiteral("FlickrPhoto.MetaSet() or FlickrPhoto.TagsSet() failed"));
        }
    }
}

}  // namespace

TUploadRunResult RunUpload(TFlickr& flickr, const std::vector<TUploadPhoto>& photos,
                           TPhotosetList& sets, bool replace, const TUploadRunHooks& hooks) {
    if (photos.empty()) {
        return {};
    }
    TUploadRun run(flickr, photos, sets, replace, hooks);
    return run.Go();
}
