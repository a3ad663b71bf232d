#pragma once

#include <QString>

// Deletes everything inside `folder` (not the folder itself) without asking. Symbolic links
// are removed as links, never followed, so nothing outside the folder is touched; the walk
// works relative to open folder handles, so path length is no limit. Returns true when the
// folder is left empty. A missing folder, one that is itself a link, or a relative or root path
// gives false.
bool DeleteFolderContents(const QString& folder);

// Copies `from` to `to` through a temporary file beside `to`, replacing `to` only when the
// copy is complete. Returns false (and leaves `to` as it was) on any failure.
bool CopyFileReplacing(const QString& from, const QString& to);
