#include "support/runfakes.h"

#include <QDirIterator>
#include <QFile>

#include "core/batchfolder.h"
#include "core/photopool.h"

// Null items are skipped, so strip positions count only the batch's non-null items, and each
// position maps to its item's Index.
TListStrip::TListStrip(const TBatch& batch) {
    for (const auto& item : batch.Items) {
        if (item) {
            FIds.push_back(item->Index);
        }
    }
}

void TListStrip::SelectAll() {
    for (int k = 0; k < Count(); ++k) {
        FSelected.insert(k);
    }
}

TWorkersScope::TWorkersScope(int workers) {
    SetPhotoWorkers(workers);
}

TWorkersScope::~TWorkersScope() {
    // Sets the worker count back to 0 when the scope ends, including when a failed assertion
    // returns early.
    SetPhotoWorkers(0);
}

TBatchFiles ReadBatchFiles(const TBatch& batch) {
    TBatchFiles files;
    for (const auto& item : batch.Items) {
        if (!item) {
            continue;
        }
        QString name = item->CurrentPath;
        if (name.startsWith(batch.BatchFolder)) {
            // A file at BatchFolder + "x.jpg" is named "x.jpg"; a file outside the folder keeps
            // its full path.
            name = name.mid(batch.BatchFolder.size());
        }
        files.Names << name;
        QFile file(item->CurrentPath);
        // An unreadable file still gets an empty entry, so Names and Bytes stay paired by
        // position.
        files.Bytes.push_back(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

QStringList StrayBatchFiles(const TBatch& batch) {
    QStringList stray;
    // The walk also covers subfolders and hidden files.
    QDirIterator it(batch.BatchFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The batch's own lock and record are not photos' files.
        const bool own = path == batch.BatchFolder + QString::fromLatin1(kBatchLockName) ||
                         path == batch.BatchFolder + QString::fromLatin1(kBatchRecordName);
        const bool used =
            own || std::any_of(batch.Items.begin(), batch.Items.end(),
                               [&](const auto& i) { return i && i->CurrentPath == path; });
        if (!used) {
            stray << path;
        }
    }
    return stray;
}
