#pragma once

#include <QStringList>

// Adds `files` to a real Import/Edit page in one run, as a user's dialog would; returns the
// whole run's time in ms, or a negative figure when not every file became a thumbnail.
double AddFilesToPage(const QStringList& files, const QString& workFolder);

// Paints one full viewport (800 x 600) of a view holding `count` thumbnails, drawn by the
// Import/Edit page's own drawing; returns the time of one paint in ms.
double PaintFullViewport(int count);
