#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

// What one request carries with it besides its content: who hears its progress, how it is
// called off, and how long it may take. The options travel with the call down to the
// transport and are gone when it returns, so that two requests on one client never share a
// progress bar or a Cancel.
struct TFlickrRequestOptions {
    // Progress of this request: mode 1 (writing) with the bytes of the body sent so far, then
    // mode 0 (reading) with the bytes of the answer received so far. Raised on the thread that
    // makes the request.
    std::function<void(int mode, qint64 count)> OnWork;
    // Owned by the caller, who may set it from any thread: the request ends at once with an
    // EHttpError of cause Cancelled. Unset: only the transport's own abort ends it.
    std::shared_ptr<std::atomic<bool>> Cancel;
    // Seconds the whole request may take; 0 for no limit beyond the stall rule, below 0 for
    // the client's own limit for that kind of request.
    long TimeoutSeconds = -1;

    bool Cancelled() const { return Cancel && Cancel->load(); }
    // A fresh flag, not yet set.
    static std::shared_ptr<std::atomic<bool>> NewCancelFlag() {
        return std::make_shared<std::atomic<bool>>(false);
    }
};
