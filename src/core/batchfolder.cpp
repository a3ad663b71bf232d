#include "core/batchfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/batchrecord.h"
#include "core/datafolder.h"
#include "core/fsutil.h"

namespace {

// Folders being made carry this prefix until they are locked and moved into place.
const QString kMakingPrefix = QStringLiteral(".making-");

// A folder that is only being made has no lock file for a moment; one older than this was
// left by a program that died while making it.
constexpr qint64 kMakingGraceSecs = 60;

QByteArray LockPath(const QString& folder) {
    return QFile::encodeName(IncludeTrailingPathDelimiter(folder) +
                             QString::fromLatin1(kBatchLockName));
}

bool MoveWithoutReplacing(const QString& from, const QString& to) {
    return renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                     QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0;
}

QString RandomTag() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// The lock of a folder being swept; nullptr when a live program holds it. A folder without a
// lock file is held by no one (older versions made none), except one still being made.
std::unique_ptr<TBatchLock> LockForSweep(const QFileInfo& entry) {
    const bool making = entry.fileName().startsWith(kMakingPrefix);
    const bool hasLockFile = QFileInfo::exists(QString::fromLocal8Bit(LockPath(entry.filePath())));
    if (making && !hasLockFile &&
        entry.lastModified().secsTo(QDateTime::currentDateTime()) < kMakingGraceSecs) {
        return nullptr;
    }
    return TBatchLock::Take(entry.filePath(), true);
}

}  // namespace

std::unique_ptr<TBatchLock> TBatchLock::Take(const QString& folder, bool create) {
    const int fd = ::open(LockPath(folder).constData(),
                          O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TBatchLock>(new TBatchLock(fd));
}

TBatchLock::~TBatchLock() {
    ::close(FFd);  // closing the only descriptor drops the lock
}

QString MakeLockedBatchFolder(const QString& batchesFolder, const QString& name,
                              std::unique_ptr<TBatchLock>* lock) {
    const QString root = IncludeTrailingPathDelimiter(batchesFolder);
    if (root.isEmpty() || !QDir().mkpath(root)) {
        return QString();
    }
    const QString making = root + kMakingPrefix + RandomTag();
    if (!QDir().mkdir(making)) {
        return QString();
    }
    std::unique_ptr<TBatchLock> held = TBatchLock::Take(making, true);
    if (!held) {
        QDir(making).removeRecursively();
        return QString();
    }
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = n == 1 ? name : name + QString::number(n);
        if (MoveWithoutReplacing(making, root + candidate)) {
            *lock = std::move(held);
            return candidate;
        }
        if (errno != EEXIST && errno != ENOTEMPTY) {
            break;
        }
    }
    DeleteBatchFolder(making);
    return QString();
}

bool DeleteBatchFolder(const QString& folder) {
    const QString dir = IncludeTrailingPathDelimiter(folder);
    const QFileInfo info(QDir::cleanPath(dir));
    if (info.isSymLink() || !info.isDir()) {
        return !info.exists() && !info.isSymLink();
    }
    QFile::remove(dir + QString::fromLatin1(kBatchRecordName));
    const bool emptied = DeleteFolderContents(dir);
    return emptied && QDir().rmdir(QDir::cleanPath(dir));
}

std::vector<TLeftBatch> SweepBatchFolders(const QString& batchesFolder) {
    std::vector<TLeftBatch> left;
    const QString root = IncludeTrailingPathDelimiter(batchesFolder);
    const QFileInfo rootInfo(QDir::cleanPath(root));
    if (root.isEmpty() || rootInfo.isSymLink() || !rootInfo.isDir()) {
        return left;
    }
    const QFileInfoList entries = QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(entry.filePath());  // loose files and links: no program's batch
            continue;
        }
        const std::unique_ptr<TBatchLock> lock = LockForSweep(entry);
        if (!lock) {
            continue;  // a live program's batch, or one it is making right now
        }
        const QString folder = IncludeTrailingPathDelimiter(entry.filePath());
        const TBatchRecordSummary summary = ReadBatchRecordSummary(folder);
        if (entry.fileName().startsWith(QLatin1Char('.')) || !summary.Ok || summary.Photos == 0) {
            DeleteBatchFolder(folder);
            continue;
        }
        left.push_back({folder, summary.Saved, summary.Photos, summary.Watermarked});
    }
    std::sort(left.begin(), left.end(),
              [](const TLeftBatch& a, const TLeftBatch& b) { return a.Saved > b.Saved; });
    return left;
}

bool DiscardLeftBatch(const QString& folder) {
    const std::unique_ptr<TBatchLock> lock = TBatchLock::Take(folder, false);
    return lock && DeleteBatchFolder(folder);
}
