#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// Ends an upload run from any thread: the request under way at once, through the cancel flag
// it carries, and the run after it. Each request gets a flag of its own, so that an abort
// reaches this run's request and no other request on the same client.
class TUploadAbort {
public:
    void Abort();
    bool Aborted() const { return FAborted; }
    // The flag the next request carries; already set when the run was aborted.
    std::shared_ptr<std::atomic<bool>> RequestFlag();
    // Waits `ms` milliseconds, or less when the run is aborted meanwhile; false then.
    bool Wait(int ms);

private:
    std::mutex FLock;
    std::condition_variable FWake;
    std::atomic<bool> FAborted{false};
    std::shared_ptr<std::atomic<bool>> FRequest;
};
