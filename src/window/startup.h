#pragma once

#include <QString>

#include "core/appname.h"

// The text shown when the data folder cannot be made.
QString DataFolderFailureText(const QString& dataFolder);

// The start-up sequence: title, data folder (or its message and the end), the image
// library's temporary folder, the main window, the event loop. Returns the exit code.
int RunApplication(int argc, char** argv);
