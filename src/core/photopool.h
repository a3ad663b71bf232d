#pragma once

#include <functional>

// Spreads a run's photos over worker threads. The thread that calls Run() (the window's, in
// the program) prepares each photo and finishes it, one after another in the batch's order;
// only the heavy middle, the photo's job, runs on a worker. So everything the user sees and
// every decision about the batch's files stays on the calling thread, and the order of
// thumbnails, messages and progress is the same whatever the number of workers.
//
// At most `workers` jobs run at once, and a photo is prepared only when a worker is free for
// it, so no more than one decoded photo per worker is ever held. With one worker no thread
// is started: each photo is prepared, done and finished in turn on the calling thread.
class TPhotoPool {
public:
    // A photo's work, to run on a worker; it must touch nothing but what its photo owns.
    using TJob = std::function<void()>;

    struct THooks {
        // Prepares photo i; returns its job, or an empty job when there is nothing to do on a
        // worker. Such a photo is finished as soon as its turn comes, and the photos after it
        // are prepared only once it is finished.
        std::function<TJob(int i)> Prepare;
        // Photo i's job is done (or it had none): show and record the result.
        std::function<void(int i)> Finish;
        // Asked before each photo is handed out: true stops handing out; the photos under
        // way are waited for and finished.
        std::function<bool()> Stop;
        // Runs on the calling thread while it waits for a worker (lets window events in).
        std::function<void()> Idle;
    };

    // `workers` below 1 means one per core.
    explicit TPhotoPool(int workers);

    int Workers() const { return FWorkers; }

    // Runs photos 0..count-1 and returns how many were handed out (all of them, unless
    // Stop() said otherwise). Every photo handed out is finished before Run returns.
    int Run(int count, const THooks& hooks) const;

    // One per core, as the system reports it.
    static int CoreCount();

private:
    int RunInline(int count, const THooks& hooks) const;
    int FWorkers;
};

// The number of workers the program's runs use: the `Workers` setting once the program has
// read it, else one per core. Tests set it to compare runs.
int PhotoWorkers();
void SetPhotoWorkers(int workers);
