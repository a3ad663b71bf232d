#pragma once

#include <QString>
#include <QStringList>

// One batch of photos taken through the steps a user runs on it, on the real pages and
// engines: added to the Import/Edit page (thumbnails shown), all selected, a corner text
// applied, saved as JPEG. Each step's time per photo, in ms, and the most memory the process
// held by the end.
struct TScaleFigures {
    double Add = 0;
    double Select = 0;
    double Apply = 0;
    double Save = 0;
    double PeakMegabytes = 0;
    bool Ok = false;
};
TScaleFigures RunScaleSteps(const QStringList& files, const QString& workFolder);
