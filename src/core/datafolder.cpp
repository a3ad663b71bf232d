/*
 * Works out, creates and remembers the per-user data folder, and picks fallback folders for
 * pictures and file dialogs. PrepareDataFolder, called at start-up, builds the path from the
 * system's generic data location or the program's folder, creates it with its "batches" subfolder,
 * and stores it in a file-local string that DataFolder() returns from then on. Until that call
 * DataFolder() gives an empty string. The picture-folder helpers check the disk on every call, so
 * a folder removed while the program runs is no longer offered.
 */
#include "core/datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString gDataFolder;
}

const QString& DataFolder() {
    return gDataFolder;
}

void SetDataFolder(const QString& folder) {
    // Normalising here lets callers append a file name such as "brontail.ini" directly.
    gDataFolder = IncludeTrailingPathDelimiter(folder);
}

QString IncludeTrailingPathDelimiter(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) {
        return path;
    }
    return path + QLatin1Char('/');
}

QString DataFolderAt(const QString& localAppData, const QString& programFolder) {
    // For example, "/home/u/.local/share" gives "/home/u/.local/share/Brontail/BrontailPro/",
    // while an empty value with program folder "/opt/bt" gives "/opt/bt/Data/".
    if (!localAppData.isEmpty()) {
        return IncludeTrailingPathDelimiter(localAppData) + QStringLiteral("Brontail/BrontailPro/");
    }
    return IncludeTrailingPathDelimiter(programFolder) + QStringLiteral("Data/");
}

QString SystemDataFolder() {
    return DataFolderAt(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                        QCoreApplication::applicationDirPath());
}

TDataFolderResult PrepareDataFolderAt(const QString& localAppData, const QString& programFolder) {
    TDataFolderResult result;
    result.Folder = DataFolderAt(localAppData, programFolder);

    QDir dir;
    // Ok stays false, but Folder is already filled in.
    if (!dir.mkpath(result.Folder)) {
        return result;
    }
    const QString batches = result.Folder + QStringLiteral("batches/");
    // mkpath reports success for an existing folder even when it cannot be written to;
    // the data folder is of no use then, so check that too.
    result.Ok = dir.mkpath(batches) && QFileInfo(result.Folder).isWritable() &&
                QFileInfo(batches).isWritable();
    return result;
}

bool PrepareDataFolder() {
    const TDataFolderResult result =
        PrepareDataFolderAt(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                            QCoreApplication::applicationDirPath());
    // This is stored even when Ok is false.
    SetDataFolder(result.Folder);
    return result.Ok;
}

QString PickPictureFolder(const QString& pictures, const QString& documents) {
    for (const QString& candidate : {pictures, documents}) {
        // A candidate that names a file rather than a folder is passed over, as is an empty
        // location.
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
            return IncludeTrailingPathDelimiter(candidate);
        }
    }
    return {};
}

QString DefaultPictureFolder() {
    return PickPictureFolder(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                             QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString DialogStartFolder(const QString& folder) {
    const QString start = ExistingFolderOrDefault(folder);
    // ExistingFolderOrDefault gives "" only when neither Pictures nor Documents exists.
    return start.isEmpty() ? IncludeTrailingPathDelimiter(QDir::homePath()) : start;
}

QString ExistingFolderOrDefault(const QString& folder) {
    // The stored string is returned unchanged, without a trailing '/' being added.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        return folder;
    }
    return DefaultPictureFolder();
}
