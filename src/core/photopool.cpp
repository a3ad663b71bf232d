#include "core/photopool.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

std::atomic<int> gPhotoWorkers{0};

// The jobs handed out and the ones done, shared by the calling thread and the workers.
class TJobBoard {
public:
    explicit TJobBoard(int count) : FDone(static_cast<size_t>(count), 0) {}

    void Post(int i, TPhotoPool::TJob job) {
        {
            const std::lock_guard lock(FMutex);
            FQueue.emplace_back(i, std::move(job));
        }
        FWorkAvailable.notify_one();
    }
    void MarkDone(int i) {
        {
            const std::lock_guard lock(FMutex);
            FDone[static_cast<size_t>(i)] = 1;
            --FRunning;
        }
        FJobDone.notify_one();
    }
    // A worker's loop: takes jobs until Close().
    void Serve() {
        for (;;) {
            std::pair<int, TPhotoPool::TJob> next;
            {
                std::unique_lock lock(FMutex);
                FWorkAvailable.wait(lock, [this] { return FClosed || !FQueue.empty(); });
                if (FQueue.empty()) {
                    return;
                }
                next = std::move(FQueue.front());
                FQueue.pop_front();
            }
            try {
                next.second();
            } catch (...) {
                // A job reports its own failures; nothing may escape onto a worker thread.
            }
            next.second = nullptr;  // let the photo's data go before it is finished
            MarkDone(next.first);
        }
    }
    void Close() {
        {
            const std::lock_guard lock(FMutex);
            FClosed = true;
        }
        FWorkAvailable.notify_all();
    }
    void AddRunning() {
        const std::lock_guard lock(FMutex);
        ++FRunning;
    }
    int Running() {
        const std::lock_guard lock(FMutex);
        return FRunning;
    }
    bool IsDone(int i) {
        const std::lock_guard lock(FMutex);
        return FDone[static_cast<size_t>(i)] != 0;
    }
    // Waits a little for a job to end; the caller looks again either way.
    void WaitForAny() {
        std::unique_lock lock(FMutex);
        FJobDone.wait_for(lock, std::chrono::milliseconds(15));
    }
    void SetDone(int i) {
        const std::lock_guard lock(FMutex);
        FDone[static_cast<size_t>(i)] = 1;
    }

private:
    std::mutex FMutex;
    std::condition_variable FWorkAvailable;
    std::condition_variable FJobDone;
    std::deque<std::pair<int, TPhotoPool::TJob>> FQueue;
    std::vector<char> FDone;
    int FRunning = 0;
    bool FClosed = false;
};

// The workers live as long as one run; joined on every way out, exceptions included.
class TWorkerThreads {
public:
    TWorkerThreads(TJobBoard& board, int count) : FBoard(board) {
        for (int n = 0; n < count; ++n) {
            FThreads.emplace_back([&board] { board.Serve(); });
        }
    }
    ~TWorkerThreads() {
        FBoard.Close();
        for (std::thread& t : FThreads) {
            t.join();
        }
    }
    TWorkerThreads(const TWorkerThreads&) = delete;
    TWorkerThreads& operator=(const TWorkerThreads&) = delete;

private:
    TJobBoard& FBoard;
    std::vector<std::thread> FThreads;
};

}  // namespace

TPhotoPool::TPhotoPool(int workers) : FWorkers(workers < 1 ? CoreCount() : workers) {}

int TPhotoPool::CoreCount() {
    return std::max(1, QThread::idealThreadCount());
}

int TPhotoPool::RunInline(int count, const THooks& hooks) const {
    int handed = 0;
    for (; handed < count; ++handed) {
        if (hooks.Stop && hooks.Stop()) {
            break;
        }
        if (const TJob job = hooks.Prepare(handed)) {
            job();
        }
        hooks.Finish(handed);
    }
    return handed;
}

int TPhotoPool::Run(int count, const THooks& hooks) const {
    if (FWorkers <= 1 || count <= 1) {
        return RunInline(count, hooks);
    }
    TJobBoard board(count);
    int handed = 0;
    int finished = 0;
    bool stopped = false;
    int inlineAt = -1;  // the last photo handed out without a job
    // Finishing waits for the workers: on an exception from a hook, the threads are joined
    // (their jobs done) before anything they use goes away.
    const TWorkerThreads threads(board, std::min(FWorkers, count));
    for (;;) {
        // Whatever is done is finished first, so the user sees it, and may stop the run, as
        // early as possible.
        while (finished < handed && board.IsDone(finished)) {
            hooks.Finish(finished++);
        }
        // A photo without a job is done on this thread when its turn comes, and nothing after
        // it is prepared before that: what it does (asking the user, say) may change what the
        // next photos need.
        const bool waitingForInline = inlineAt >= finished;
        if (!stopped && !waitingForInline && handed < count && board.Running() < FWorkers) {
            if (hooks.Stop && hooks.Stop()) {
                stopped = true;
                continue;
            }
            TJob job = hooks.Prepare(handed);
            if (job) {
                board.AddRunning();
                board.Post(handed, std::move(job));
            } else {
                board.SetDone(handed);
                inlineAt = handed;
            }
            ++handed;
            continue;
        }
        if (finished == handed && (stopped || handed == count)) {
            return handed;
        }
        board.WaitForAny();
        if (hooks.Idle) {
            hooks.Idle();
        }
    }
}

int PhotoWorkers() {
    const int set = gPhotoWorkers.load();
    return set > 0 ? set : TPhotoPool::CoreCount();
}

void SetPhotoWorkers(int workers) {
    gPhotoWorkers.store(std::max(0, workers));
}
