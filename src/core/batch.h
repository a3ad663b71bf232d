#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/floatwtm.h"
#include "core/photostep.h"

class TBatchLock;

struct TMarkedFrom;  // imaging/overlay.h

// One photo of the batch (or, while Flickr is browsed, one listed set or photo).
struct TBatchItem {
    int Index = 0;
    QString SourcePath;
    QString WorkPath;
    QString CurrentPath;
    bool Watermarked = false;  // a watermark has been applied to its working copy
    // How a watermarked working copy was made, for a save that starts again from the pixels
    // before its encode or its marks; kept for this session only.
    std::shared_ptr<const TMarkedFrom> MarkedFrom;
    // Quarter turns counter-clockwise (0 to 3) between the source and the working copy, so
    // that a resize can start again from the source the way the user turned it.
    int Turns = 0;
    // Edited or watermarked since it was last saved or uploaded: closing would lose work.
    bool Changed = false;
    bool Marked = false;
    std::unique_ptr<TFloatWTMList> FloatWTM;
    bool IsSet = false;
    QString PrimaryPhotoId;
    QString FlickrId;
    QString Title;
    QString SetId;
    QString SetTitle;
    QString DownloadUrl;
    QString ThumbUrl;
    int Page = 0;
    int PageCount = 0;
    QString Description;
    QString Tags;
    QString Sets;
    // What the photo's own metadata says, read from its source when it was added: each goes
    // up to Flickr where the user typed nothing in its place.
    QString OwnTitle;
    QString OwnDescription;
    QStringList OwnKeywords;
    bool Uploaded = false;
    bool HasOwnOptions = false;
    int ContentType = 0;
    int SafetyLevel = 0;
    int Privacy = 0;
    int Hidden = 0;
};

// The one working set of photos all pages share. Changed pictures go to working copies in
// the batch folder; the user's files are never written. Removing an item leaves an empty
// slot so that every other item keeps its Index (its thumbnail's image id) until Pack().
class TBatch {
public:
    QString Name;
    QString BatchesFolder;
    QString BatchFolder;
    std::vector<std::unique_ptr<TBatchItem>> Items;
    bool FlickrBrowsing = false;
    bool FromFlickr = false;
    QString FlickrOwnerId;
    // The clock batch folders are named by; tests set their own moments.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    TBatch();
    ~TBatch();  // the folder stays (CloseBatch deletes it); its lock goes
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

    // Starts a new batch in a folder of its own, named after the local time Now() gives (a
    // number follows when another batch has that name), and holds its lock; the batch this
    // object held before is deleted with its folder. Returns the name, or "" when no folder
    // can be made. `root`, when given, becomes BatchesFolder.
    QString NewBatch(const QString& root = QString());

    // Writes the batch record when the batch changed since it was last written, so that a
    // crash loses nothing. True when the record on disk is up to date.
    bool SaveRecord();

    // Ends the batch as the program closes normally: its folder is deleted and let go.
    void CloseBatch();

    // Takes over a batch folder a program left behind (see SweepBatchFolders): its lock, and
    // its photos from its record. `lost` names photos that could not come back whole. False,
    // with the reason, when another program holds the folder or its record cannot be read;
    // this batch is then as it was.
    bool Restore(const QString& folder, TSkippedPhotos* lost, QString* why);

    // Whether this batch holds a folder of its own.
    bool HoldsFolder() const { return FLock != nullptr; }

    TBatchItem* AddFile(const QString& path);
    TBatchItem* AddDownload(const QString& fileName);

    TBatchItem* Item(int index) const;
    int Count() const { return static_cast<int>(Items.size()); }
    bool IsBadIndex(int index) const { return index < 0 || index > Count() - 1; }
    bool IsEmpty() const { return Items.empty(); }

    bool Remove(int index);
    void Pack();
    void Clear();
    int MarkedCount() const;
    // Photos edited or watermarked and not saved or uploaded since.
    int ChangedCount() const;

    bool HasWorkCopy(int index) const;
    bool EnsureWorkCopy(int index, bool copy);

    // Brings the item back to its source: the working copy is dropped (its file deleted
    // unless another item uses it or it is a source), and the turns, the watermark mark and
    // the layers placed by hand go with it. False when the item has no working copy.
    bool RevertToSource(int index);

    // Gives the item's working copy the extension `ext` (".jpg"), keeping the path unique
    // within the batch folder; CurrentPath follows. False when the item has no working copy.
    bool ChangeWorkExtension(int index, const QString& ext);

    // A path in the batch folder for a working copy named `fileName` that no other item
    // uses, that is not the item's source, and that no stray file occupies. The plain
    // BatchFolder + fileName when that is free, else the same name in a numbered subfolder,
    // so that the file name itself (which output names and titles are made from) stays.
    QString UniqueWorkPath(int index, const QString& fileName) const;

    static int FileSizeKb(const QString& path);
    // The bytes of every photo's current file (sets and missing files count nothing).
    qint64 TotalSizeBytes() const;

    int FindListingStart(int page, const QString& setId) const;

private:
    void LetFolderGo();
    TBatchItem* Append();
    std::unique_ptr<TBatchLock> FLock;
    QByteArray FRecorded;  // the record last written, without its time stamp
    bool PathTaken(int index, const QString& path) const;
};
