#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A photo a run left as it was, and why.
struct TSkippedPhoto {
    QString File;    // the photo's current file
    QString Reason;  // what went wrong, in words a user can act on
};
using TSkippedPhotos = QList<TSkippedPhoto>;

// One line per photo, "file - reason" (or the reason alone when it names the file), for the
// message that ends a run.
QStringList SkippedLines(const TSkippedPhotos& skipped);

// Runs one photo's share of a run. `step` returns false with a reason when the photo cannot be
// done; an exception from anywhere below it is caught here and becomes that photo's reason, so
// one bad file never ends the run, let alone the program.
bool GuardedPhotoStep(const std::function<bool(QString* reason)>& step, QString* reason) noexcept;
