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
    FThread = std::thread([this, work = std::move(work), finished = std::move(finished)] {
        work();
        Post([this, finished] {
            Join();
            FRunning = false;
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
