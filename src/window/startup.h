#pragma once

#include <QString>
#include <QStringList>

#include "core/appname.h"

// The text shown when the data folder cannot be made.
QString DataFolderFailureText(const QString& dataFolder);

// The photos named on the command line (`brontail FILES...`, what a file manager's "Open
// with" passes): every argument that is not an option, and all after "--", as absolute paths
// from the current folder. Whether they are photos is for the add run to judge.
QStringList OpenedFiles(const QStringList& arguments);

// The start-up sequence: title, data folder (or its message and the end), the image
// library's temporary folder, the main window, the event loop. Returns the exit code.
// Photos named on the command line join the batch once the window shows; when another
// window already runs, they are handed to it and this start ends at once.
int RunApplication(int argc, char** argv);
