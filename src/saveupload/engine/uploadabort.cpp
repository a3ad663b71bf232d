/*
 * One mutex orders Abort against RequestFlag and Wait: an abort sets the current request's flag,
 * or the next flag starts out set.
 */
#include "saveupload/engine/uploadabort.h"

#include <chrono>

void TUploadAbort::Abort() {
    {
        const std::lock_guard lock(FLock);
        FAborted = true;
        if (FRequest) {
            FRequest->store(true);
        }
    }
    FWake.notify_all();
}

std::shared_ptr<std::atomic<bool>> TUploadAbort::RequestFlag() {
    const std::lock_guard lock(FLock);
    FRequest = std::make_shared<std::atomic<bool>>(FAborted.load());
    return FRequest;
}

bool TUploadAbort::Wait(int ms) {
    std::unique_lock lock(FLock);
    // wait_for gives the predicate's value, so it is true once aborted.
    return !FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FAborted.load(); });
}
