#include "saveupload/engine/uploadthread.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/workerjob.h"
#include "saveupload/engine/uploadabort.h"
#include "saveupload/engine/uploadrecord.h"

// What one run shares between its worker and the starting thread.
struct TFlickrUploadThread::TShared {
    TUploadAbort Abort;
    std::mutex Lock;
    std::condition_variable Answered;  // a question was answered, or the run aborted
};

namespace {

// Asks `question` on the job's thread and waits here, on the worker, for the answer; an
// aborted run stops waiting and takes `whenAborted`.
template <typename T, typename S>
T Ask(TWorkerJob* job, const std::shared_ptr<S>& shared, std::function<T()> question,
      T whenAborted) {
    if (shared->Abort.Aborted()) {
        return whenAborted;  // nobody is asked after Cancel
    }
    auto answer = std::make_shared<std::optional<T>>();
    job->Post([shared, answer, question = std::move(question)] {
        T value = question();
        {
            const std::lock_guard lock(shared->Lock);
            *answer = value;
        }
        shared->Answered.notify_all();
    });
    std::unique_lock lock(shared->Lock);
    shared->Answered.wait(lock, [&] { return answer->has_value() || shared->Abort.Aborted(); });
    return answer->has_value() ? **answer : whenAborted;
}

// A bar moves in thousandths: a report that would not move it is not posted.
bool MovesBar(qint64 position, qint64 total, int& shown) {
    const int permille =
        total > 0 ? static_cast<int>(std::min<qint64>(position * 1000 / total, 1000)) : -1;
    if (permille == shown && position != 0) {
        return false;
    }
    shown = permille;
    return true;
}

}  // namespace

TFlickrUploadThread::TFlickrUploadThread() : FJob(std::make_unique<TWorkerJob>()) {}

TFlickrUploadThread::~TFlickrUploadThread() {
    Abort();
    FJob.reset();
}

bool TFlickrUploadThread::Running() const {
    return FJob->Running();
}

void TFlickrUploadThread::Abort() {
    if (!FShared) {
        return;
    }
    FShared->Abort.Abort();
    {
        const std::lock_guard lock(FShared->Lock);  // a worker about to wait sees the abort
    }
    FShared->Answered.notify_all();
}

TUploadRunHooks TFlickrUploadThread::WorkerHooks(const TUploadRunHooks& hooks) {
    TWorkerJob* job = FJob.get();
    const std::shared_ptr<TShared> shared = FShared;
    TUploadRunHooks w;
    w.Abort = &shared->Abort;
    w.Cancelled = [shared] { return shared->Abort.Aborted(); };
    w.BackoffBaseMs = hooks.BackoffBaseMs;
    w.BackoffTries = hooks.BackoffTries;
    w.Output = hooks.Output;
    w.AskRetry = [job, shared, ask = hooks.AskRetry](const QString& file) {
        return Ask<int>(
            job, shared, [ask, file] { return ask ? ask(file) : 5; }, 5);
    };
    if (hooks.AskSkipUploaded) {
        w.AskSkipUploaded = [job, shared, ask = hooks.AskSkipUploaded](int count) {
            return Ask<bool>(
                job, shared, [ask, count] { return ask(count); }, false);
        };
    }
    // A message holds the run until it has been read, as a question does.
    w.Message = [job, shared, show = hooks.Message](const QString& message) {
        Ask<bool>(
            job, shared,
            [show, message] {
                if (show) {
                    show(message);
                }
                return true;
            },
            true);
    };
    w.FileProgress = [job, report = hooks.FileProgress, shown = -1](qint64 p, qint64 t) mutable {
        if (report && MovesBar(p, t, shown)) {
            job->Post([report, p, t] { report(p, t); });
        }
    };
    w.TotalProgress = [job, report = hooks.TotalProgress](qint64 p, qint64 t) {
        if (report) {
            job->Post([report, p, t] { report(p, t); });
        }
    };
    if (hooks.Waiting) {
        w.Waiting = [job, report = hooks.Waiting](int seconds) {
            job->Post([report, seconds] { report(seconds); });
        };
    }
    if (hooks.PhotoSent) {
        w.PhotoSent = [job, report = hooks.PhotoSent](int item) {
            job->Post([report, item] { report(item); });
        };
    }
    return w;
}

bool TFlickrUploadThread::Start(TFlickr& flickr, std::vector<TUploadPhoto> photos,
                                TPhotosetList sets, bool replace,
                                std::unique_ptr<TUploadRecord> record, const TUploadRunHooks& hooks,
                                TFinished finished) {
    if (Running()) {
        return false;
    }
    FShared = std::make_shared<TShared>();  // a new run: the last one's abort is not its
    struct TRun {
        std::vector<TUploadPhoto> Photos;
        TPhotosetList Sets;
        std::unique_ptr<TUploadRecord> Record;
        TUploadRunResult Result;
    };
    auto run = std::make_shared<TRun>(
        TRun{std::move(photos), std::move(sets), std::move(record), TUploadRunResult()});
    TUploadRunHooks worker = WorkerHooks(hooks);
    worker.Record = run->Record.get();
    return FJob->Start(
        [&flickr, run, replace, worker = std::move(worker)] {
            run->Result = RunUpload(flickr, run->Photos, run->Sets, replace, worker);
        },
        [run, finished = std::move(finished)] { finished(run->Result, run->Sets); });
}
