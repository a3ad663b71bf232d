#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "saveupload/engine/uploadrun.h"

class TFlickr;
class TUploadAbort;
class TUploadRecord;
class TWorkerJob;

// The upload run as a job: the whole run (each upload or replace request, the set, title and
// tag requests after it, the waits between attempts) goes on a worker, so that the thread
// that starts it never waits on Flickr. What the run reports and asks reaches the hooks on the
// starting thread as queued calls: progress is posted and not waited for; a question (retry,
// "not now", skip what was uploaded before, a message) is posted and the worker waits for its
// answer. Abort ends the request under way at once and the run after it.
class TFlickrUploadThread {
public:
    TFlickrUploadThread();
    // Aborts a run still going and waits for its worker; what it had still to report is
    // dropped.
    ~TFlickrUploadThread();
    TFlickrUploadThread(const TFlickrUploadThread&) = delete;
    TFlickrUploadThread& operator=(const TFlickrUploadThread&) = delete;

    using TFinished =
        std::function<void(const TUploadRunResult& result, const TPhotosetList& sets)>;
    // Starts the run; `hooks` (their Abort aside, which is the job's own) are called on this
    // thread, and `finished` comes last with the result and the sets as the run left them
    // (new sets with their ids). The client is used on the worker until then; the record goes
    // with the run. False, and nothing started, while a run goes.
    bool Start(TFlickr& flickr, std::vector<TUploadPhoto> photos, TPhotosetList sets, bool replace,
               std::unique_ptr<TUploadRecord> record, const TUploadRunHooks& hooks,
               TFinished finished);
    bool Running() const;
    void Abort();

private:
    struct TShared;
    TUploadRunHooks WorkerHooks(const TUploadRunHooks& hooks);

    std::unique_ptr<TWorkerJob> FJob;
    std::shared_ptr<TShared> FShared;
};
