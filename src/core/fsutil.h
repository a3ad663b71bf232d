#pragma once

#include <QString>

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
