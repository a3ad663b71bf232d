#pragma once

#include <QString>

namespace imaging {

// Points the image library's temporary files into `folder`. Call before any other use of
// the image layer; later calls have no effect on a library already started.
void SetTempFolder(const QString& folder);

// Starts the image library once per process; every entry point of the layer calls it.
void EnsureStarted();

}  // namespace imaging

namespace imaging {

// While it lives, each picture pipeline runs on one thread when `workers` photos are done at
// once (two or more): the photos themselves keep the cores busy, and a pipeline's extra
// threads would only compete with them. One worker keeps the library's own threads.
class TPipelineThreads {
public:
    explicit TPipelineThreads(int workers);
    ~TPipelineThreads();
    TPipelineThreads(const TPipelineThreads&) = delete;
    TPipelineThreads& operator=(const TPipelineThreads&) = delete;

private:
    int FSaved = -1;
};

}  // namespace imaging
