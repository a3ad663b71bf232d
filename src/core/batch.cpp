/*
 * Keeps the batch's list of photos and its folder on disk in step. NewBatch or Restore gives the
 * object a locked batch folder, and the folder held before is deleted through LetFolderGo. AddFile
 * and AddDownload append items, and EnsureWorkCopy, ChangeWorkExtension and RevertToSource move an
 * item's CurrentPath between its source and a working copy inside that folder. Remove empties a
 * slot so that indices stay fixed until Pack renumbers them. SaveRecord writes the batch record
 * only while the lock is held and the record's content has changed.
 */
#include "core/batch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/batchfolder.h"
#include "core/batchrecord.h"
#include "core/datafolder.h"
#include "core/fsutil.h"

TBatch::TBatch() = default;
TBatch::~TBatch() = default;

QString TBatch::NewBatch(const QString& root) {
    // Deletes the previous batch's folder and clears FRecorded, so the first SaveRecord below
    // always writes.
    LetFolderGo();
    if (!root.isEmpty()) {
        BatchesFolder = root;
    }
    BatchesFolder = IncludeTrailingPathDelimiter(BatchesFolder);
    Items.clear();
    FlickrBrowsing = false;
    FromFlickr = false;
    FlickrOwnerId.clear();
    // An empty BatchesFolder would put the batch in the working folder: refuse it.
    Name = BatchesFolder.isEmpty()
               ? QString()
               : MakeLockedBatchFolder(BatchesFolder,
                                       Now().toString(QStringLiteral("yyyyMMdd_HHmmss_")), &FLock);
    // The name is the time stamp with a trailing '_'. When that name is taken,
    // MakeLockedBatchFolder appends 2, 3 and so on after it.
    BatchFolder = Name.isEmpty() ? QString() : BatchesFolder + Name + QLatin1Char('/');
    if (!Name.isEmpty()) {
        SaveRecord();  // the record's name is taken before any working copy could take it
    }
    return Name;
}

void TBatch::LetFolderGo() {
    if (FLock) {
        DeleteBatchFolder(BatchFolder);
        FLock.reset();
    }
    FRecorded.clear();
}

void TBatch::CloseBatch() {
    LetFolderGo();
    Items.clear();
}

bool TBatch::SaveRecord() {
    if (!FLock) {
        return false;
    }
    // Bytes without a time stamp are compared with FRecorded, so an unchanged batch is not
    // rewritten just because the clock moved. The stamped bytes are the ones written, and
    // FRecorded keeps the unstamped form.
    QByteArray bytes = BatchRecordBytes(*this, QDateTime());
    if (bytes == FRecorded) {
        return true;
    }
    if (!WriteFileReplacing(BatchFolder + QString::fromLatin1(kBatchRecordName),
                            BatchRecordBytes(*this, QDateTime::currentDateTime()), nullptr, true)) {
        return false;
    }
    FRecorded = std::move(bytes);
    return true;
}

bool TBatch::Restore(const QString& folder, TSkippedPhotos* lost, QString* why) {
    const QString dir = IncludeTrailingPathDelimiter(folder);
    // create is false, so a folder without a lock file is refused here. `why` is written through
    // without a null check.
    std::unique_ptr<TBatchLock> lock = TBatchLock::Take(dir, false);
    if (!lock) {
        *why = QStringLiteral("the batch is open in another window");
        return false;
    }
    // Loading into a separate batch leaves this one untouched when the record cannot be read.
    // restored never holds a lock, so destroying it deletes nothing.
    TBatch restored;
    restored.BatchFolder = dir;
    if (!LoadBatchRecord(restored, lost, why)) {
        return false;
    }
    LetFolderGo();
    Items = std::move(restored.Items);
    FromFlickr = restored.FromFlickr;
    FlickrOwnerId = restored.FlickrOwnerId;
    FlickrBrowsing = false;
    BatchFolder = dir;
    // BatchesFolder becomes dir's parent and Name its last part. For "/b/x/", cleanPath gives
    // "/b/x", so the parent is "/b" and Name is "x".
    BatchesFolder = IncludeTrailingPathDelimiter(QFileInfo(QDir::cleanPath(dir)).absolutePath());
    Name = QFileInfo(QDir::cleanPath(dir)).fileName();
    FLock = std::move(lock);
    SaveRecord();
    return true;
}

TBatchItem* TBatch::Append() {
    Items.push_back(std::make_unique<TBatchItem>());
    TBatchItem* item = Items.back().get();
    item->Index = Count() - 1;
    return item;
}

TBatchItem* TBatch::AddFile(const QString& path) {
    if (path.isEmpty()) {
        return nullptr;
    }
    TBatchItem* item = Append();
    item->SourcePath = path;
    // Trailing slashes go, but at least one character stays: "/a/b//" becomes "/a/b", and "/"
    // stays "/".
    while (item->SourcePath.size() > 1 && item->SourcePath.endsWith(QLatin1Char('/'))) {
        item->SourcePath.chop(1);
    }
    item->CurrentPath = item->SourcePath;
    return item;
}

TBatchItem* TBatch::AddDownload(const QString& fileName) {
    TBatchItem* item = Append();
    QString name =
        fileName.isEmpty() ? QString::number(item->Index) + QStringLiteral(".imp") : fileName;
    // Names come from Flickr ids and address extensions: keep them inside the batch folder,
    // and escape rather than replace, so that two different names never share one file.
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    // Because '%' was escaped first, a literal "a%2Fb" becomes "a%252Fb" and never meets "a/b",
    // which becomes "a%2Fb".
    name.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    name.replace(QChar(0), QStringLiteral("%00"));
    if (name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QString::number(item->Index) + QStringLiteral(".imp");
    }
    item->WorkPath = BatchFolder + name;
    item->CurrentPath = item->WorkPath;
    return item;
}

TBatchItem* TBatch::Item(int index) const {
    return IsBadIndex(index) ? nullptr : Items[static_cast<size_t>(index)].get();
}

bool TBatch::Remove(int index) {
    TBatchItem* item = Item(index);
    if (!item) {
        return false;
    }
    if (!item->WorkPath.isEmpty()) {
        RemoveFile(item->WorkPath);
    }
    Items[static_cast<size_t>(index)].reset();
    return true;
}

void TBatch::Pack() {
    // Drops empty slots and renumbers the rest. With slots 0, 1 and 2 and slot 1 removed, the old
    // item 2 becomes Index 1, so any index held from before is stale.
    std::erase_if(Items, [](const auto& item) { return !item; });
    Items.shrink_to_fit();
    for (int i = 0; i < Count(); ++i) {
        Items[static_cast<size_t>(i)]->Index = i;
    }
}

void TBatch::Clear() {
    Items.clear();
    FlickrBrowsing = false;
    FromFlickr = false;
}

int TBatch::MarkedCount() const {
    return static_cast<int>(
        std::count_if(Items.begin(), Items.end(), [](const auto& i) { return i && i->Marked; }));
}

int TBatch::ChangedCount() const {
    int count = 0;
    for (const auto& item : Items) {
        count += item && item->Changed ? 1 : 0;
    }
    return count;
}

bool TBatch::HasWorkCopy(int index) const {
    const TBatchItem* item = Item(index);
    return item && !item->WorkPath.isEmpty();
}

bool TBatch::PathTaken(int index, const QString& path) const {
    for (const auto& other : Items) {
        if (!other) {
            continue;
        }
        if (other->SourcePath == path) {
            return true;  // never write over a source, the item's own included
        }
        if (other->Index != index && (other->WorkPath == path || other->CurrentPath == path)) {
            return true;
        }
    }
    const TBatchItem* self = Item(index);
    const bool own = self && self->WorkPath == path;
    return !own && PathExists(path);
}

QString TBatch::UniqueWorkPath(int index, const QString& fileName) const {
    // Tries BatchFolder first, then the subfolders copy-2, copy-3 and so on; copy-1 is never used.
    // If "a.jpg" is taken at the top, it goes to "copy-2/a.jpg". The loop ends only when a free
    // path is found.
    for (int n = 1;; ++n) {
        const QString folder =
            n == 1 ? BatchFolder : BatchFolder + QStringLiteral("copy-%1/").arg(n);
        if (n > 1) {
            const QFileInfo info(folder);
            if (info.exists() && !info.isDir()) {
                continue;
            }
        }
        QString candidate = folder + fileName;
        if (!PathTaken(index, candidate)) {
            return candidate;
        }
    }
}

bool TBatch::EnsureWorkCopy(int index, bool copy) {
    TBatchItem* item = Item(index);
    if (!item) {
        return false;
    }
    if (HasWorkCopy(index)) {
        return true;
    }
    const QString path = UniqueWorkPath(index, QFileInfo(item->SourcePath).fileName());
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // With copy false, only the path is assigned and no file is written here.
    if (copy && !CopyFileReplacing(item->SourcePath, path)) {
        return false;
    }
    item->WorkPath = path;
    item->CurrentPath = item->WorkPath;
    return true;
}

bool TBatch::RevertToSource(int index) {
    TBatchItem* item = Item(index);
    if (!item || item->WorkPath.isEmpty() || item->SourcePath.isEmpty()) {
        return false;
    }
    // PathTaken is false when the file is only this item's own working copy, so that file is
    // deleted. It stays when a source or another item still points at it.
    if (!PathTaken(index, item->WorkPath)) {
        RemoveFile(item->WorkPath);
    }
    item->WorkPath.clear();
    item->CurrentPath = item->SourcePath;
    item->Turns = 0;
    item->Watermarked = false;
    item->Changed = false;  // back to the source: nothing is left to lose
    item->FloatWTM.reset();
    return true;
}

bool TBatch::ChangeWorkExtension(int index, const QString& ext) {
    TBatchItem* item = Item(index);
    if (!item || item->WorkPath.isEmpty()) {
        return false;
    }
    const QFileInfo info(item->WorkPath);
    const QString name = info.fileName();
    // The base keeps everything before the last dot: "a.b.png" with ".jpg" wants "a.b.jpg". A name
    // without a dot keeps all of it.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    const QString wanted = info.absolutePath() + QLatin1Char('/') + base + ext;
    // The present path is kept when it already matches. Otherwise UniqueWorkPath searches again
    // from the top of BatchFolder, so a copy in a numbered subfolder may move up. Only the paths
    // change; no file is renamed here.
    const QString path = wanted == item->WorkPath ? wanted : UniqueWorkPath(index, base + ext);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    item->WorkPath = path;
    item->CurrentPath = path;
    return true;
}

int TBatch::FileSizeKb(const QString& path) {
    const qint64 size = FileSizeOf(path);
    // Whole kilobytes rounded down, so 1500 bytes give 1.
    return size < 0 ? -1 : static_cast<int>(size / 1024);
}

qint64 TBatch::TotalSizeBytes() const {
    qint64 total = 0;
    for (const auto& item : Items) {
        if (item && !item->IsSet) {
            total += std::max<qint64>(FileSizeOf(item->CurrentPath), 0);
        }
    }
    return total;
}

int TBatch::FindListingStart(int page, const QString& setId) const {
    for (const auto& item : Items) {
        if (item && item->Page == page && item->SetId == setId) {
            return item->Index;
        }
    }
    return -1;
}
