#include "core/fsutil.h"

#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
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

namespace {

QString SystemText(int code) {
    return QString::fromLocal8Bit(strerror(code));
}

bool Fail(QString* error, int code) {
    if (error) {
        *error = SystemText(code);
    }
    return false;
}

// Writes all of `size` bytes, or says why not: a short write is retried until the system
// gives an error (a full disk shows up as ENOSPC here, never as a silently shorter file).
bool WriteAll(int fd, const char* data, qint64 size, int* code) {
    while (size > 0) {
        const ssize_t n = write(fd, data, static_cast<size_t>(std::min<qint64>(size, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *code = errno;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A new file beside `path`, named so it is never taken for a photo or settings file.
int CreateTempBeside(const QString& path, QByteArray* tempName) {
    const QFileInfo info(path);
    *tempName = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                  QStringLiteral(".XXXXXX"));
    return mkostemp(tempName->data(), O_CLOEXEC);
}

enum class TPlace { Replace, NewOnly };

// Fills a temporary file with `fill`, then gives it the name `to`. On any failure the
// temporary file goes and `to` is as it was.
bool WriteThroughTemp(const QString& to, TPlace place, bool sync, bool privateFile,
                      const std::function<bool(int fd, int* code)>& fill, QString* error) {
    QByteArray temp;
    const int fd = CreateTempBeside(to, &temp);
    if (fd < 0) {
        return Fail(error, errno);
    }
    int code = 0;
    bool ok = fill(fd, &code);
    if (ok && sync && fsync(fd) != 0) {
        ok = false;
        code = errno;
    }
    if (ok) {
        // The new file keeps the old one's access rights; private files are the owner's alone.
        struct stat old {};
        const bool replacing = stat(QFile::encodeName(to).constData(), &old) == 0;
        fchmod(fd, privateFile ? 0600 : replacing ? (old.st_mode & 07777) : 0644);
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    const QByteArray target = QFile::encodeName(to);
    if (ok && place == TPlace::Replace) {
        if (rename(temp.constData(), target.constData()) != 0) {
            ok = false;
            code = errno;
        }
    } else if (ok) {
        // A hard link never replaces what is there; where the file system has no links, a
        // check just before the rename is the best there is.
        if (link(temp.constData(), target.constData()) == 0) {
            unlink(temp.constData());
        } else if (errno == EEXIST || access(target.constData(), F_OK) == 0) {
            ok = false;
            code = EEXIST;
        } else if (rename(temp.constData(), target.constData()) != 0) {
            ok = false;
            code = errno;
        }
    }
    if (!ok) {
        unlink(temp.constData());
        return Fail(error, code);
    }
    return true;
}

bool CopyFile(const QString& from, const QString& to, TPlace place, bool sync, QString* error) {
    const int in = open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return Fail(error, errno);
    }
    const bool ok = WriteThroughTemp(
        to, place, sync, false,
        [in](int out, int* code) {
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const ssize_t n = read(in, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n < 0) {
                    *code = errno;
                    return false;
                }
                if (n == 0) {
                    return true;
                }
                if (!WriteAll(out, buffer.data(), n, code)) {
                    return false;
                }
            }
        },
        error);
    close(in);
    return ok;
}

bool WriteBytes(const QString& path, TPlace place, bool sync, bool privateFile,
                const QByteArray& bytes, QString* error) {
    return WriteThroughTemp(
        path, place, sync, privateFile,
        [&bytes](int fd, int* code) { return WriteAll(fd, bytes.constData(), bytes.size(), code); },
        error);
}

}  // namespace

QString FileKey(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        if (const QString resolved = info.canonicalFilePath(); !resolved.isEmpty()) {
            return resolved;
        }
    }
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

bool CopyFileReplacing(const QString& from, const QString& to, QString* error) {
    // The old file is worth more than the new copy's speed: it is on disk before the swap.
    return CopyFile(from, to, TPlace::Replace, true, error);
}

bool CopyFileNew(const QString& from, const QString& to, QString* error) {
    return CopyFile(from, to, TPlace::NewOnly, false, error);
}

bool WriteFileNew(const QString& path, const QByteArray& bytes, QString* error) {
    return WriteBytes(path, TPlace::NewOnly, false, false, bytes, error);
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error,
                        bool privateFile) {
    return WriteBytes(path, TPlace::Replace, true, privateFile, bytes, error);
}
