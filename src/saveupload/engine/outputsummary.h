#pragma once

#include <QString>

#include "imaging/outputsettings.h"

// The output settings in one short line, as the page shows them beside its output format:
// "sRGB · long edge 2048 · no location". It names the colour and the size always, and of the
// rest only what takes something out or changes the photo.
QString OutputSummary(const imaging::TOutputSettings& settings);
