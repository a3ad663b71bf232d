#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "flickr/requestoptions.h"
#include "flickr/uploadrequest.h"

class TBatch;
class TFlickr;
class TFlickrPhoto;
struct TBatchItem;
class TThumbStrip;
class TUploadRecord;

// The six option fields of an upload; all empty for an item without options of its own.
struct TUploadFields {
    QString IsPublic;
    QString IsFriend;
    QString IsFamily;
    QString SafetyLevel;
    QString ContentType;
    QString Hidden;
};
TUploadFields UploadFieldsOf(const TBatchItem& item);

// The tags as sent: each line feed becomes a space (carriage returns stay).
QString UploadTags(const QString& tags);

// One of the user's sets by title; a set named but not yet on Flickr has no id.
struct TPhotosetEntry {
    QString Title;
    QString Id;
};
using TPhotosetList = std::vector<TPhotosetEntry>;

// Sends one photo, away from the window: a new upload, or a replacement of the Flickr photo.
class TFlickrUploadThread : public QThread {
    Q_OBJECT
public:
    TFlickrUploadThread();
    ~TFlickrUploadThread() override;

    TFlickrUploadRequest Request;
    // This request's progress, cancel flag and time limit; the client keeps none of them.
    TFlickrRequestOptions Options;
    TFlickr* Flickr = nullptr;
    std::unique_ptr<TFlickrPhoto> Photo;
    int Result = 1;          // 0 sent, 1 failed
    QString ErrorCode;       // Flickr's code when it refused the photo
    QString DuplicateId;     // with error 9: the photo Flickr already holds
    int HttpStatus = 0;      // a transport failure's status, 0 when there was no answer
    int RetryAfter = 0;      // seconds the server asked to wait
    bool Transport = false;  // no usable answer came

protected:
    void run() override;
};

// What the run needs of the page while it goes.
struct TUploadRunHooks {
    std::function<void()> ProcessEvents;
    // A failed photo: TErrorDlg's answer (1 "Try again", 2 "Not now...", anything else ends).
    std::function<int(const QString& file)> AskRetry;
    std::function<void(qint64 position, qint64 total)> FileProgress;
    std::function<void(qint64 position, qint64 total)> TotalProgress;
    std::function<bool()> Cancelled;  // the progress dialog's Cancel was pressed
    // Asked while a request is under way: true ends the request at once. Cancel, by default.
    std::function<bool()> AbortRequested;
    // Flickr asked to slow down or failed for a moment: the run waits that many seconds
    // before it tries again, Cancel still working. The first pause, doubled each time up to
    // a minute, for at most so many pauses; then the retry question comes.
    std::function<void(int seconds)> Waiting;
    int BackoffBaseMs = 1000;
    int BackoffTries = 5;
    // What this account already holds from earlier runs, and whether to skip those photos.
    TUploadRecord* Record = nullptr;
    std::function<bool(int count)> AskSkipUploaded;
    std::function<void(const QString& message)> Message;
};

struct TUploadRunResult {
    bool Cancelled = false;
    bool SignInNeeded = false;  // Flickr refused the account's token or permission
    QString Ids;                // the uploaded photos' ids, comma-separated
    int Sent = 0;               // uploaded (or replaced) now
    int Skipped = 0;            // already on Flickr from an earlier run
    int PutOff = 0;             // "Not now..."
    int Failed = 0;             // not sent because the run ended on a refusal or the limit
    bool LimitReached = false;  // Flickr's error 6
};

// What a run did, for the end dialog: "Uploaded: 2. Already on Flickr, skipped: 1. ..."
QString UploadSummary(const TUploadRunResult& result, bool replace);
// "Photo 3 of 18", with the time left once a photo has gone: "Photo 3 of 18, about 2 min left".
QString PhotoOfText(qint64 done, qint64 total, qint64 elapsedMs);

// Uploads (or replaces) the selected photos, all when none is selected, in the order they
// were selected; adds new uploads to their sets, creating the sets that do not exist yet.
// The window is kept alive through hooks.ProcessEvents while each request runs.
TUploadRunResult RunUpload(TFlickr& flickr, TBatch& batch, TThumbStrip& strip, TPhotosetList& sets,
                           bool replace, const TUploadRunHooks& hooks);
