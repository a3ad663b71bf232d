#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// File names are bytes to the system, and any bytes but '/' and NUL make one. A name that is
// not UTF-8 keeps each byte that cannot be decoded as the private-use character U+EF80 plus
// that byte (bytes 0x80..0xFF only), so it turns back into the very same bytes. UTF-8 that
// would decode into that range is kept the same way, byte by byte. Paths enter the program
// through PathFromNative (arguments, folder listings, or RecoverPath for what a dialog or a
// drop gives) and reach the system through NativePath; Qt's file classes must not see them,
// as Qt would write a kept byte as three other bytes.
QString PathFromNative(const QByteArray& bytes);
QByteArray NativePath(const QString& path);

// The path as it is shown: each kept byte as the replacement character U+FFFD.
QString DisplayPath(const QString& path);

// The path a file dialog or a drop gives, as Qt decoded it: with replacement characters where
// the name is not UTF-8 (the one file whose name decodes to it is read from its folder), and
// with UTF-8 that falls in the range of kept bytes as those characters. The path as it was
// when no file, or more than one, fits.
QString RecoverPath(const QString& decoded);

// What is at `path`, by its own bytes; links are followed.
enum class TPathKind { Missing, File, Folder, Other };
TPathKind PathKind(const QString& path);
inline bool PathExists(const QString& path) {
    return PathKind(path) != TPathKind::Missing;
}

// The size of the file at `path` in bytes, -1 when there is no file.
qint64 FileSizeOf(const QString& path);

// Removes the file (or link) at `path`, by its own bytes.
bool RemoveFile(const QString& path);

// Opens `path` for reading into `file` by its own bytes; false with the system's words in
// `error` when it cannot be opened.
bool OpenForReading(QFile& file, const QString& path, QString* error = nullptr);

// Deletes everything inside `folder` (not the folder itself) without asking. Symbolic links
// are removed as links, never followed, so nothing outside the folder is touched; the walk
// works relative to open folder handles, so path length is no limit. Returns true when the
// folder is left empty. A missing folder, one that is itself a link, or a relative or root path
// gives false.
bool DeleteFolderContents(const QString& folder);

// Which file `path` reaches, whatever way it takes there: its folder with every symbolic link
// resolved, and its name; for a file that exists, the file itself resolved. Two paths with
// one key write to one file, so a user's photo is found behind a linked folder or name.
QString FileKey(const QString& path);

// The writers below fill a temporary file beside the target and name it only when it is
// complete. The temporary file has no name where the file system allows it, so a program
// killed while it writes leaves nothing; elsewhere, or in the moment before a replacing
// rename, its name starts with ".brontail-part-", and the next write into that folder removes
// such files once no writer of this program is at work there.

// Copies `from` to `to` through a temporary file beside `to`, replacing `to` only when the
// copy is complete and on disk. Returns false (and leaves `to` as it was) on any failure, with
// the system's words for it in `error` ("No space left on device").
bool CopyFileReplacing(const QString& from, const QString& to, QString* error = nullptr);

// The same for a `to` that must not exist yet: an existing file, even one that appears while
// the copy is made, is never replaced ("File exists").
bool CopyFileNew(const QString& from, const QString& to, QString* error = nullptr);

// Writes `bytes` as a new file `path`, the way CopyFileNew copies: an existing file is never
// replaced ("File exists"), and a failure leaves nothing behind.
bool WriteFileNew(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes `bytes` as the whole new content of `path` the same way: a full disk or any other
// failure leaves the old file whole and says why. The file keeps its access rights; a
// `privateFile` is readable by its owner only.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                        bool privateFile = false);
