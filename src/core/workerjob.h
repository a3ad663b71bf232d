#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

// One piece of slow work (a Flickr request, downloads, decodes) on a thread of its own. What
// the work reports comes back to the thread that owns the job as queued calls, so that thread
// never waits on the work; `finished` comes last, once the work has returned. A job whose owner
// goes first is stopped and joined, and its pending calls are dropped.
class TWorkerJob : public QObject {
    Q_OBJECT
public:
    explicit TWorkerJob(QObject* parent = nullptr);
    ~TWorkerJob() override;
    TWorkerJob(const TWorkerJob&) = delete;
    TWorkerJob& operator=(const TWorkerJob&) = delete;

    // Starts `work` on a worker; `finished` then runs on this job's thread. One run at a time:
    // false (and nothing started) while one is under way.
    bool Start(std::function<void()> work, std::function<void()> finished);
    bool Running() const { return FRunning; }

    // From the worker: runs `call` on this job's thread, after every call posted before it.
    void Post(std::function<void()> call);

    // Asks the work under way to end early: StopRequested turns true and OnStop runs (it
    // aborts the request the work waits on). From the job's thread.
    void Stop();
    bool StopRequested() const { return FStop; }
    std::function<void()> OnStop;

private:
    void Join();

    std::thread FThread;
    std::function<void()> FFinished;
    std::atomic<bool> FStop{false};
    bool FRunning = false;
};
