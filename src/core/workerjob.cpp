#include "core/workerjob.h"

#include <QMetaObject>

TWorkerJob::TWorkerJob(QObject* parent) : QObject(parent) {}

TWorkerJob::~TWorkerJob() {
    if (FThread.joinable()) {
        Stop();
        Join();
    }
}

bool TWorkerJob::Start(std::function<void()> work, std::function<void()> finished) {
    if (FRunning) {
        return false;
    }
    Join();  // a run whose end is still queued
    FStop = false;
    FRunning = true;
    // The end is kept here, not in the worker: what it holds (dialogs too) is let go on this
    // thread.
    FFinished = std::move(finished);
    FThread = std::thread([this, work = std::move(work)]() mutable {
        work();
        work = nullptr;
        Post([this] {
            Join();
            FRunning = false;
            const std::function<void()> finished = std::move(FFinished);
            FFinished = nullptr;
            finished();
        });
    });
    return true;
}

void TWorkerJob::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TWorkerJob::Stop() {
    if (FStop.exchange(true) || !FThread.joinable()) {
        return;
    }
    if (OnStop) {
        OnStop();
    }
}

void TWorkerJob::Join() {
    if (FThread.joinable()) {
        FThread.join();
    }
}
