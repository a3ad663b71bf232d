#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

// The desktop's shared thumbnail cache, where file managers and viewers keep the thumbnails
// they made ($XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails): one PNG per file, named by
// the MD5 of the file's URI, in a folder per size (normal 128, large 256, x-large 512,
// xx-large 1024 pixels). A thumbnail there counts only while its URI and modification time
// are the file's own, so a stale or foreign one is never taken.

// The longer side of the cache's smallest thumbnails ("normal").
constexpr int SmallestSharedSize() {
    return 128;
}

// The folder of the cache, as the environment names it now.
QString SharedThumbnailFolder();

// The file URI the cache keys a file by: "file://" and the path's own bytes, escaped as the
// desktop's libraries escape them.
QByteArray ThumbnailUri(const QString& path);

// The cached thumbnail of the file at `path` that is at least `box` pixels on its longer
// side (the smallest such size), or nullopt when there is none or it does not belong to the
// file as it is now. A cached picture larger than the biggest size the cache knows, or a
// file over a few megabytes, is refused as foreign.
std::optional<QImage> ReadSharedThumbnail(const QString& path, int box);

// Puts a thumbnail that had to be made into the cache, in every size folder whose size it can
// fill (scaled down to it): written whole beside its place, readable by the user alone, then
// renamed into place. Nothing happens, quietly, when the cache cannot be written.
void WriteSharedThumbnail(const QString& path, const QImage& thumbnail, QSize original);

// The program's own note in the cache's fail/ folder that the file could not be read as it is
// now, with the reason; and the reason of such a note, when one matches the file.
void WriteThumbnailFailure(const QString& path, const QString& reason);
std::optional<QString> ThumbnailFailure(const QString& path);

}  // namespace imaging
