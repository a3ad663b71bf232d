#include "core/fsutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    const QByteArray path = NativePath(clean);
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

// Writers kept from finishing (killed, a power cut) can leave a named temporary file behind.
// Every such name starts with this, so a later write into the folder knows it for ours.
constexpr char kPartPrefix[] = ".brontail-part-";

bool IsAbandonedPart(int dirFd, const char* name) {
    struct stat st {};
    return std::strncmp(name, kPartPrefix, sizeof kPartPrefix - 1) == 0 &&
           fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The folder a file is written into, held open with a shared lock for as long as the write
// may have a temporary name there. A writer that finds the folder free of other writers (in
// this program or another) first removes what killed writers left: with nobody holding the
// lock, no temporary name in it is in use.
class TWriteFolder {
public:
    explicit TWriteFolder(const QString& folder)
        : FFd(open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (FFd < 0) {
            return;
        }
        if (flock(FFd, LOCK_EX | LOCK_NB) == 0) {
            for (const std::string& name : ListEntries(FFd)) {
                if (IsAbandonedPart(FFd, name.c_str())) {
                    unlinkat(FFd, name.c_str(), 0);
                }
            }
        }
        // Another writer's sweep takes a moment; one that never ends (a stopped program)
        // does not stop this write, which then merely goes on unguarded.
        for (int attempt = 0; attempt < 200 && flock(FFd, LOCK_SH | LOCK_NB) != 0; ++attempt) {
            usleep(5000);
        }
    }
    ~TWriteFolder() {
        if (FFd >= 0) {
            close(FFd);  // and with it the lock
        }
    }
    TWriteFolder(const TWriteFolder&) = delete;
    TWriteFolder& operator=(const TWriteFolder&) = delete;

    int Fd() const { return FFd; }

private:
    int FFd;
};

// A temporary file being filled: unnamed where the file system has them, so a writer that
// dies leaves nothing; otherwise under a name that starts with kPartPrefix.
struct TTempFile {
    int Fd = -1;
    QByteArray Name;  // the full path while it has one
};

// A name template for mkostemp in `folder`.
QByteArray PartTemplate(const QString& folder) {
    return NativePath(folder) + '/' + kPartPrefix + "XXXXXX";
}

bool CreateTemp(const QString& folder, int dirFd, TTempFile* temp) {
    temp->Fd = dirFd < 0 ? -1 : openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (temp->Fd >= 0) {
        return true;
    }
    temp->Name = PartTemplate(folder);
    temp->Fd = mkostemp(temp->Name.data(), O_CLOEXEC);
    return temp->Fd >= 0;
}

// Gives the unnamed file `fd` the name `to`; false with errno set (EEXIST when `to` is there).
bool LinkUnnamed(int fd, const QByteArray& to) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
}

QByteArray PartName(const QString& folder) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = NativePath(folder) + '/' + kPartPrefix;
    for (int i = 0; i < 8; ++i) {
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    }
    return name;
}

// Gives an unnamed temporary file a temporary name, for a rename that replaces a file or for
// a file system where an unnamed file cannot be linked.
bool NameTemp(const QString& folder, TTempFile* temp, int* code) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = PartName(folder);
        if (LinkUnnamed(temp->Fd, name)) {
            temp->Name = name;
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    *code = errno;
    return false;
}

// Gives the filled temporary file the name `to`, never replacing a file that is there.
bool PlaceNew(const QString& folder, TTempFile* temp, const QByteArray& target, int* code) {
    if (temp->Name.isEmpty()) {
        if (LinkUnnamed(temp->Fd, target)) {
            return true;
        }
        if (errno == EEXIST) {
            *code = EEXIST;
            return false;
        }
        if (!NameTemp(folder, temp, code)) {
            return false;
        }
    }
    // A hard link never replaces what is there; where the file system has no links, a
    // check just before the rename is the best there is.
    if (link(temp->Name.constData(), target.constData()) == 0) {
        return true;  // the caller removes the temporary name
    }
    if (errno == EEXIST || access(target.constData(), F_OK) == 0) {
        *code = EEXIST;
        return false;
    }
    if (rename(temp->Name.constData(), target.constData()) != 0) {
        *code = errno;
        return false;
    }
    temp->Name.clear();
    return true;
}

// Gives the filled temporary file the name `to`, replacing what is there in one step.
bool PlaceReplacing(const QString& folder, TTempFile* temp, const QByteArray& target, int* code) {
    if (temp->Name.isEmpty() && !NameTemp(folder, temp, code)) {
        return false;
    }
    if (rename(temp->Name.constData(), target.constData()) != 0) {
        *code = errno;
        return false;
    }
    temp->Name.clear();
    return true;
}

enum class TPlace { Replace, NewOnly };

// Fills a temporary file with `fill`, then gives it the name `to`. On any failure, and if
// this program dies meanwhile, no temporary file stays and `to` is as it was.
bool WriteThroughTemp(const QString& to, TPlace place, bool sync, bool privateFile,
                      const std::function<bool(int fd, int* code)>& fill, QString* error) {
    const QString folder = QFileInfo(to).absolutePath();
    const TWriteFolder guard(folder);
    TTempFile temp;
    if (!CreateTemp(folder, guard.Fd(), &temp)) {
        return Fail(error, errno);
    }
    int code = 0;
    bool ok = fill(temp.Fd, &code);
    if (ok && sync && fsync(temp.Fd) != 0) {
        ok = false;
        code = errno;
    }
    const QByteArray target = NativePath(to);
    if (ok) {
        // The new file keeps the old one's access rights; private files are the owner's alone.
        struct stat old {};
        const bool replacing = stat(target.constData(), &old) == 0;
        fchmod(temp.Fd, privateFile ? 0600 : replacing ? (old.st_mode & 07777) : 0644);
        ok = place == TPlace::Replace ? PlaceReplacing(folder, &temp, target, &code)
                                      : PlaceNew(folder, &temp, target, &code);
    }
    if (close(temp.Fd) != 0 && ok && place == TPlace::NewOnly) {
        // Written, but the system could not keep it all: the new name goes again. A
        // replacing write knows its file is whole, from the sync before the rename.
        ok = false;
        code = errno;
        unlink(target.constData());
    }
    if (!temp.Name.isEmpty()) {
        unlink(temp.Name.constData());
    }
    return ok || Fail(error, code);
}

bool CopyFile(const QString& from, const QString& to, TPlace place, bool sync, QString* error) {
    const int in = open(NativePath(from).constData(), O_RDONLY | O_CLOEXEC);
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

namespace {

constexpr char16_t kKeptByteBase = 0xEF00;  // U+EF80..U+EFFF hold the bytes 0x80..0xFF

bool IsKeptByte(QChar c) {
    return c.unicode() >= kKeptByteBase + 0x80 && c.unicode() <= kKeptByteBase + 0xFF;
}

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), or 0.
int Utf8Length(const unsigned char* p, qsizetype left) {
    const unsigned char b = p[0];
    int n = b < 0x80             ? 1
            : (b & 0xE0) == 0xC0 ? 2
            : (b & 0xF0) == 0xE0 ? 3
            : (b & 0xF8) == 0xF0 ? 4
                                 : 0;
    if (n == 0 || n > left) {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either; the
    // decoder checks those, so a sequence passes only when it gives exactly one character.
    const QString one = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
    if (one.contains(QChar::ReplacementCharacter) &&
        !(n == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD)) {
        return 0;
    }
    if (one.size() == 1 && IsKeptByte(one[0])) {
        return 0;  // our own range: kept byte by byte, so it cannot be mistaken for a byte
    }
    return n;
}

}  // namespace

QString PathFromNative(const QByteArray& bytes) {
    QString path;
    path.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (const int n = Utf8Length(p + i, size - i); n > 0) {
            path += QString::fromUtf8(reinterpret_cast<const char*>(p + i), n);
            i += n;
        } else {
            path += QChar(char16_t(kKeptByteBase + p[i]));
            ++i;
        }
    }
    return path;
}

QByteArray NativePath(const QString& path) {
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i == path.size() || IsKeptByte(path[i])) {
            bytes += QStringView(path).mid(start, i - start).toUtf8();
            if (i < path.size()) {
                bytes += static_cast<char>(path[i].unicode() - kKeptByteBase);
            }
            start = i + 1;
        }
    }
    return bytes;
}

QString DisplayPath(const QString& path) {
    QString shown = path;
    for (QChar& c : shown) {
        if (IsKeptByte(c)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

QString RecoverPath(const QString& decoded) {
    if (PathExists(decoded)) {
        return decoded;
    }
    // Qt's own decoding of a UTF-8 name that holds characters of the range kept bytes use.
    if (const QByteArray utf8 = decoded.toUtf8(); PathExists(PathFromNative(utf8))) {
        return PathFromNative(utf8);
    }
    if (!decoded.contains(QChar::ReplacementCharacter)) {
        return decoded;
    }
    const qsizetype slash = decoded.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return decoded;
    }
    const QString folder = slash == 0 ? QStringLiteral("/") : RecoverPath(decoded.left(slash));
    const QString name = decoded.mid(slash + 1);
    const int fd = open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return decoded;
    }
    QString found;
    int matches = 0;
    for (const std::string& entry : ListEntries(fd)) {
        const QByteArray bytes(entry.data(), static_cast<qsizetype>(entry.size()));
        if (QString::fromUtf8(bytes) == name || DisplayPath(PathFromNative(bytes)) == name) {
            found = PathFromNative(bytes);
            ++matches;
        }
    }
    close(fd);
    if (matches != 1) {
        return decoded;  // none, or no telling which
    }
    return (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + found;
}

TPathKind PathKind(const QString& path) {
    struct stat st {};
    if (stat(NativePath(path).constData(), &st) != 0) {
        return TPathKind::Missing;
    }
    return S_ISREG(st.st_mode)   ? TPathKind::File
           : S_ISDIR(st.st_mode) ? TPathKind::Folder
                                 : TPathKind::Other;
}

qint64 FileSizeOf(const QString& path) {
    struct stat st {};
    return stat(NativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

bool RemoveFile(const QString& path) {
    return unlink(NativePath(path).constData()) == 0;
}

bool OpenForReading(QFile& file, const QString& path, QString* error) {
    const int fd = open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) {
            *error = QString::fromLocal8Bit(strerror(errno));
        }
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

QString FileKey(const QString& path) {
    const QByteArray native = NativePath(path);
    if (char* resolved = realpath(native.constData(), nullptr)) {
        const QString key = PathFromNative(QByteArray(resolved));
        free(resolved);
        return key;
    }
    // Not there (yet): its folder resolved, and its name.
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    const QString folder = absolute.left(std::max<qsizetype>(slash, 1));
    const QString name = absolute.mid(slash + 1);
    if (char* resolved = realpath(NativePath(folder).constData(), nullptr)) {
        QString key = PathFromNative(QByteArray(resolved));
        free(resolved);
        return (key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/')) + name;
    }
    return QDir::cleanPath(folder) + QLatin1Char('/') + name;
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
