#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

// Batch folders and who holds them. A running program keeps an exclusive lock (flock) on a
// file inside its batch folder for as long as the folder is its batch; the system drops the
// lock when the program ends, however it ends. So "held" always means "a live program works
// in it", and a folder no one holds was left behind.

// The lock file's and the batch record's names inside a batch folder.
inline constexpr char kBatchLockName[] = ".batch.lock";
inline constexpr char kBatchRecordName[] = ".batch.json";

class TBatchLock {
public:
    // Takes the lock of `folder` (made if missing when `create`); nullptr when another program
    // (or another batch of this one) holds it, or the file cannot be opened.
    static std::unique_ptr<TBatchLock> Take(const QString& folder, bool create = true);
    ~TBatchLock();
    TBatchLock(const TBatchLock&) = delete;
    TBatchLock& operator=(const TBatchLock&) = delete;

private:
    explicit TBatchLock(int fd) : FFd(fd) {}
    int FFd;
};

// Makes a new batch folder `batchesFolder` + `name` (or `name` plus "2", "3", ... when that is
// taken), already locked: the folder is made and locked under a hidden name and then moved
// into place, so no other program ever sees it unlocked. Returns the name used, or "".
QString MakeLockedBatchFolder(const QString& batchesFolder, const QString& name,
                              std::unique_ptr<TBatchLock>* lock);

// Deletes a batch folder whole: the record first, so that a folder half deleted by a crash is
// never offered back, then everything else, links as links. False when something stays.
bool DeleteBatchFolder(const QString& folder);

// A batch folder a program left without closing (a crash, a kill, a power cut).
struct TLeftBatch {
    QString Folder;  // with a trailing '/'
    QDateTime Saved;
    int Photos = 0;
    int Watermarked = 0;
};

// Goes through `batchesFolder` at start-up. Folders another program holds are left alone;
// folders no one holds that have nothing to give back (no record, no photos) are deleted, as
// are loose files; the rest are returned, newest first, to be offered back to the user.
std::vector<TLeftBatch> SweepBatchFolders(const QString& batchesFolder);

// Deletes a folder SweepBatchFolders returned, unless a program has taken it since. True when
// it is gone.
bool DiscardLeftBatch(const QString& folder);
