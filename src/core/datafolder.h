#pragma once

#include <QString>

// The per-user data folder and the folders the program falls back on.

// The application's data folder, always ending in '/'. Set once at start-up.
const QString& DataFolder();
void SetDataFolder(const QString& folder);

// Appends '/' unless the path already ends in one (an empty path stays empty).
QString IncludeTrailingPathDelimiter(const QString& path);

struct TDataFolderResult {
    bool Ok = false;
    QString Folder;  // with a trailing '/', also on failure so that it can be reported
};

// The data folder below `localAppData` (or, when that is empty, the program's own folder +
// "Data"), with a trailing '/'; nothing is made.
QString DataFolderAt(const QString& localAppData, const QString& programFolder);

// The same with the system's locations: where the program keeps its settings. For the
// command-line program, which reads them but makes no folder.
QString SystemDataFolder();

// Works out the data folder below `localAppData` (or, when that is empty, the
// program's own folder + "Data") and creates it with its "batches" subfolder.
TDataFolderResult PrepareDataFolderAt(const QString& localAppData, const QString& programFolder);

// The same with the system's locations; sets DataFolder() and returns whether it is usable.
bool PrepareDataFolder();

// The first of the two folders that exists, with a trailing '/', or "" when neither does.
QString PickPictureFolder(const QString& pictures, const QString& documents);

// The user's pictures folder, else documents folder, else "".
QString DefaultPictureFolder();

// `folder` when it names an existing folder, else DefaultPictureFolder().
QString ExistingFolderOrDefault(const QString& folder);

// Where a file dialog opens for `folder` (a folder remembered, or ""): that folder while it
// exists, else the Pictures (or Documents) folder, else the home folder; never the folder
// the program happens to be started from.
QString DialogStartFolder(const QString& folder);
