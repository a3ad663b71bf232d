#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/photopool.h"

namespace {

// Waits (bounded) until `flag` is set, so a job can hold back until another one is over.
void AwaitFlag(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
}

// What a run looked like from the calling thread and from the jobs.
struct TRunLog {
    std::mutex Mutex;
    std::vector<int> Prepared;
    std::vector<int> Finished;
    std::vector<std::thread::id> JobThreads;
    std::atomic<int> Busy{0};  // jobs prepared and not yet done
    std::atomic<int> MostBusy{0};
    int BusyAtPrepare = 0;  // the most jobs under way when another was prepared
    int Idles = 0;
};

TPhotoPool::THooks Hooks(TRunLog& log, std::function<void(int)> work) {
    TPhotoPool::THooks hooks;
    hooks.Prepare = [&log, work](int i) -> TPhotoPool::TJob {
        log.Prepared.push_back(i);
        log.BusyAtPrepare = std::max(log.BusyAtPrepare, log.Busy.load());
        const int busy = ++log.Busy;
        log.MostBusy = std::max(log.MostBusy.load(), busy);
        return [&log, work, i] {
            {
                const std::lock_guard lock(log.Mutex);
                log.JobThreads.push_back(std::this_thread::get_id());
            }
            work(i);
            --log.Busy;
        };
    };
    hooks.Finish = [&log](int i) { log.Finished.push_back(i); };
    hooks.Idle = [&log] { ++log.Idles; };
    return hooks;
}

std::vector<int> Range(int n) {
    std::vector<int> r;
    for (int i = 0; i < n; ++i) {
        r.push_back(i);
    }
    return r;
}

}  // namespace

TEST(PhotoPoolTest, FinishesInOrderWhateverOrderTheJobsEndIn) {
    // Photo 0 waits for photo 3 to end: the jobs end out of order, yet every photo is
    // finished in the batch's order, on the calling thread, with at most 3 jobs at once.
    TRunLog log;
    std::atomic<bool> thirdDone{false};
    const TPhotoPool pool(3);
    const int handed = pool.Run(8, Hooks(log, [&](int i) {
                                    if (i == 0) {
                                        AwaitFlag(thirdDone);
                                    }
                                    if (i == 3) {
                                        thirdDone = true;
                                    }
                                }));
    EXPECT_EQ(handed, 8);
    EXPECT_EQ(log.Prepared, Range(8));
    EXPECT_EQ(log.Finished, Range(8));
    EXPECT_TRUE(thirdDone.load());
    EXPECT_GE(log.MostBusy.load(), 2) << "jobs ran side by side";
    EXPECT_LE(log.BusyAtPrepare, 2) << "a photo is prepared only when a worker is free for it";
    for (const std::thread::id id : log.JobThreads) {
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(PhotoPoolTest, OneWorkerRunsEverythingOnTheCallingThread) {
    TRunLog log;
    const TPhotoPool pool(1);
    EXPECT_EQ(pool.Run(4, Hooks(log, [](int) {})), 4);
    EXPECT_EQ(log.Finished, Range(4));
    ASSERT_EQ(log.JobThreads.size(), 4u);
    for (const std::thread::id id : log.JobThreads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_EQ(log.MostBusy.load(), 1);
    EXPECT_GE(TPhotoPool(0).Workers(), 1) << "below one means one per core";
}

TEST(PhotoPoolTest, StopHandsOutNoMoreAndFinishesWhatIsUnderWay) {
    for (const int workers : {1, 2, 4}) {
        TRunLog log;
        TPhotoPool::THooks hooks = Hooks(log, [](int) {});
        size_t preparedAtStop = 0;
        hooks.Stop = [&] {
            const bool stop = log.Finished.size() >= 2;
            if (stop && preparedAtStop == 0) {
                preparedAtStop = log.Prepared.size();
            }
            return stop;
        };
        const int handed = TPhotoPool(workers).Run(10, hooks);
        EXPECT_EQ(log.Finished, Range(handed)) << "every photo handed out is finished";
        EXPECT_EQ(log.Busy.load(), 0) << workers;
        if (preparedAtStop > 0) {
            EXPECT_EQ(log.Prepared.size(), preparedAtStop) << "nothing handed out after Stop";
        }
        if (workers == 1) {
            EXPECT_EQ(handed, 2);
        }
    }
}

TEST(PhotoPoolTest, AThrowingJobIsFinishedAndAPhotoWithoutJobHoldsBackTheNext) {
    TRunLog log;
    std::atomic<bool> released{false};
    TPhotoPool::THooks hooks = Hooks(log, [&](int i) {
        AwaitFlag(released);  // photos 0 and 1 are still under way when photo 2 is prepared
        if (i == 1) {
            throw std::runtime_error("a bad photo");
        }
    });
    const auto prepare = hooks.Prepare;
    bool waitedForTheOneWithoutJob = false;
    hooks.Prepare = [&](int i) -> TPhotoPool::TJob {
        if (i == 2) {
            released = true;
            prepare(i);
            --log.Busy;
            return {};
        }
        if (i == 3) {
            // What photo 2 did on the calling thread may change what photo 3 needs.
            waitedForTheOneWithoutJob = log.Finished.size() == 3;
        }
        return prepare(i);
    };
    EXPECT_EQ(TPhotoPool(3).Run(5, hooks), 5);
    EXPECT_EQ(log.Finished, Range(5));
    EXPECT_EQ(log.JobThreads.size(), 4u);
    EXPECT_TRUE(waitedForTheOneWithoutJob);
}
