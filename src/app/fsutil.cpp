#include "app/fsutil.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ListEntries(int dirFd) {
    std::vector<std::string> names;
    const int listFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        return names;
    }
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);  // closes listFd
    return names;
}

// Empties the folder open as `dirFd`; returns true when everything went.
bool EmptyFolderAt(int dirFd) {
    bool allGone = true;
    for (const std::string& name : ListEntries(dirFd)) {
        struct stat st {};
        if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            allGone = allGone && errno == ENOENT;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {  // files, links, sockets: remove the entry itself
            allGone = (unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) && allGone;
            continue;
        }
        // O_NOFOLLOW: should the entry have been swapped for a link meanwhile, do not enter it.
        const int childFd =
            openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd < 0) {
            allGone = false;
            continue;
        }
        const bool childEmpty = EmptyFolderAt(childFd);
        close(childFd);
        allGone = childEmpty && unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0 && allGone;
    }
    return allGone;
}

}  // namespace

bool DeleteFolderContents(const QString& folder) {
    // A trailing '/' would make the kernel resolve a final link, so it goes; and an empty,
    // relative or root path is never a batches folder.
    QString clean = folder;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) {
        clean.chop(1);
    }
    if (!clean.startsWith(QLatin1Char('/')) || clean == QLatin1String("/")) {
        return false;
    }
    const QByteArray path = QFile::encodeName(clean);
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = EmptyFolderAt(fd);
    close(fd);
    return ok;
}

bool CopyFileReplacing(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        return false;
    }
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = source.read(buffer, sizeof buffer);
        if (n < 0) {
            target.cancelWriting();
            return false;
        }
        if (n == 0) {
            break;
        }
        if (target.write(buffer, n) != n) {
            target.cancelWriting();
            return false;
        }
    }
    return target.commit();
}
