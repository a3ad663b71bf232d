#pragma once

#include <QString>

namespace imaging {

// Points the image library's temporary files into `folder`. Call before any other use of
// the image layer; later calls have no effect on a library already started.
void SetTempFolder(const QString& folder);

// Starts the image library once per process; every entry point of the layer calls it.
void EnsureStarted();

}  // namespace imaging
