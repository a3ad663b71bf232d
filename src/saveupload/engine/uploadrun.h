#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/outputsettings.h"

class TBatch;
class TFlickr;
struct TBatchItem;
class TThumbStrip;
class TUploadAbort;
class TUploadRecord;
struct TMarkedFrom;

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

// One photo of a run as the batch held it when the run started: the run works on these
// copies, away from the batch, which belongs to the window's thread.
struct TUploadPhoto {
    int Item = -1;  // the batch item's index
    QString Path;   // its current file
    QString FlickrId;
    QString Title;
    QString Description;
    QString Tags;
    QString Sets;  // set titles, one a line
    TUploadFields Fields;
    std::shared_ptr<const TMarkedFrom> Marks;  // how a watermarked copy was made
    QString MetadataFrom;                      // the photo's own file, whose metadata goes out
};
// The selected photos in the order they were selected; all (selected now) when none was.
std::vector<TUploadPhoto> UploadPhotosOf(const TBatch& batch, TThumbStrip& strip);

// What the run needs while it goes; each is called on the thread that runs it.
struct TUploadRunHooks {
    // A failed photo: TErrorDlg's answer (1 "Try again", 2 "Not now...", anything else ends).
    std::function<int(const QString& file)> AskRetry;
    std::function<void(qint64 position, qint64 total)> FileProgress;
    std::function<void(qint64 position, qint64 total)> TotalProgress;
    std::function<bool()> Cancelled;  // asked between photos: the run ends there
    // Ends the request under way at once and the run after it, from any thread.
    TUploadAbort* Abort = nullptr;
    // Flickr asked to slow down or failed for a moment: the run waits that many seconds
    // before it tries again, the abort still working. The first pause, doubled each time up
    // to a minute, for at most so many pauses; then the retry question comes.
    std::function<void(int seconds)> Waiting;
    int BackoffBaseMs = 1000;
    int BackoffTries = 5;
    // What this account already holds from earlier runs, and whether to skip those photos.
    TUploadRecord* Record = nullptr;
    std::function<bool(int count)> AskSkipUploaded;
    std::function<void(const QString& message)> Message;
    // The batch item is on Flickr now: nothing of it is lost when the program closes.
    std::function<void(int item)> PhotoSent;
    // What each photo takes on its way to Flickr. A photo they change is sent as the export
    // makes it, on the run's thread; any other as its file is.
    imaging::TOutputSettings Output = imaging::UploadOutputDefaults();
};

struct TUploadRunResult {
    bool Cancelled = false;
    bool SignInNeeded = false;  // Flickr refused the account's token or permission
    QString Ids;                // the uploaded photos' ids, comma-separated
    int Sent = 0;               // uploaded (or replaced) now
    int Skipped = 0;            // already on Flickr from an earlier run
    int PutOff = 0;             // "Not now..."
    int Failed = 0;  // not sent: the run ended on a refusal or the limit, or it could not be made
    bool LimitReached = false;  // Flickr's error 6
};

// What a run did, for the end dialog: "Uploaded: 2. Already on Flickr, skipped: 1. ..."
QString UploadSummary(const TUploadRunResult& result, bool replace);
// "Photo 3 of 18", with the time left once a photo has gone: "Photo 3 of 18, about 2 min left".
QString PhotoOfText(qint64 done, qint64 total, qint64 elapsedMs);

// Uploads (or replaces) the photos in their order; adds new uploads to their sets, creating
// the sets that do not exist yet (their ids go into `sets`). Runs whole on the calling thread,
// a worker's: it waits on Flickr and on the hooks' answers.
TUploadRunResult RunUpload(TFlickr& flickr, const std::vector<TUploadPhoto>& photos,
                           TPhotosetList& sets, bool replace, const TUploadRunHooks& hooks);
