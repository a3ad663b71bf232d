#include "imaging/sharedthumbs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/fsutil.h"

namespace imaging {

namespace {

struct TCacheSize {
    const char* Folder;
    int Pixels;
};
constexpr std::array<TCacheSize, 4> kSizes{
    {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}}};

// A cached thumbnail is a few hundred kilobytes at the largest size; anything far bigger is
// no thumbnail, whoever put it there.
constexpr qint64 kMaxThumbnailBytes = 8 * 1024 * 1024;
constexpr qint64 kMaxFailureBytes = 64 * 1024;
constexpr int kMaxReasonLength = 500;

const char* const kFailFolder = "fail/brontail-pro-1";
const char* const kReasonKey = "X-BrontailPro-Reason";

// What the cache checks a thumbnail against: the file as it is now.
struct TFileFacts {
    QByteArray Uri;
    QString MTime;  // whole seconds, as the standard keeps them
    QString Size;
};

std::optional<TFileFacts> FactsOf(const QString& path) {
    struct stat st {};
    if (::stat(NativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return TFileFacts{ThumbnailUri(path), QString::number(static_cast<qint64>(st.st_mtime)),
                      QString::number(static_cast<qint64>(st.st_size))};
}

QString CacheName(const TFileFacts& facts) {
    return QString::fromLatin1(
               QCryptographicHash::hash(facts.Uri, QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// Whether the PNG's own notes say it is the thumbnail of the file as it is now. The size is
// optional in the standard, but checked where it is given.
bool BelongsTo(const QImage& image, const TFileFacts& facts) {
    if (image.text(QStringLiteral("Thumb::URI")).toUtf8() != facts.Uri ||
        image.text(QStringLiteral("Thumb::MTime")) != facts.MTime) {
        return false;
    }
    const QString size = image.text(QStringLiteral("Thumb::Size"));
    return size.isEmpty() || size == facts.Size;
}

// The PNG at `file`, when it is one of at most `maxBytes` and `maxSide` pixels a side.
std::optional<QImage> ReadBoundedPng(const QString& file, qint64 maxBytes, int maxSide) {
    const qint64 bytes = FileSizeOf(file);
    if (bytes <= 0 || bytes > maxBytes) {
        return std::nullopt;
    }
    QFile in;
    if (!OpenForReading(in, file)) {
        return std::nullopt;
    }
    QImageReader reader(&in, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide) {
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image)) {
        return std::nullopt;
    }
    return image;
}

bool MakeFolders(const QByteArray& folder) {
    // Each level as the standard asks: the user's alone.
    for (qsizetype from = 1;;) {
        const qsizetype slash = folder.indexOf('/', from);
        const QByteArray part = slash < 0 ? folder : folder.left(slash);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash < 0) {
            return true;
        }
        from = slash + 1;
    }
}

using TNotes = std::vector<std::pair<QByteArray, QString>>;

uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

QByteArray Chunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk;
    const auto put32 = [&chunk](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            chunk.append(static_cast<char>((v >> shift) & 0xFF));
        }
    };
    put32(static_cast<uint32_t>(data.size()));
    chunk.append(type + data);
    put32(Crc32(type + data));
    return chunk;
}

// The picture as a PNG with the notes in plain text chunks right after its header: readers of
// the cache look for them there, uncompressed (tEXt, or iTXt for text beyond Latin-1).
QByteArray PngWithNotes(const QImage& image, const TNotes& notes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return {};
    }
    constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;  // signature and IHDR
    QByteArray text;
    for (const auto& [key, value] : notes) {
        const bool latin1 =
            std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x100; });
        text += latin1 ? Chunk("tEXt", key + '\0' + value.toLatin1())
                       : Chunk("iTXt", key + QByteArray("\0\0\0\0\0", 5) + value.toUtf8());
    }
    return png.left(kAfterHeader) + text + png.mid(kAfterHeader);
}

// Writes the PNG whole to a temporary name beside `target`, mode 0600, and renames it into
// place, so a reader never meets half a thumbnail.
void WriteAtomically(const QString& folder, const QString& name, const QImage& image,
                     const TNotes& notes) {
    const QByteArray dir = NativePath(folder);
    if (!MakeFolders(dir)) {
        return;
    }
    const QByteArray png = PngWithNotes(image, notes);
    if (png.isEmpty()) {
        return;
    }
    QByteArray temp = dir + "/.brontail-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return;
    }
    bool ok = ::fchmod(fd, 0600) == 0;
    for (qsizetype done = 0; ok && done < png.size();) {
        const ssize_t n =
            ::write(fd, png.constData() + done, static_cast<size_t>(png.size() - done));
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ::close(fd) == 0 && ok;
    const QByteArray target = dir + '/' + NativePath(name);
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
        ::unlink(temp.constData());
    }
}

TNotes NotesOf(const TFileFacts& facts) {
    return {{"Thumb::URI", QString::fromLatin1(facts.Uri)},
            {"Thumb::MTime", facts.MTime},
            {"Thumb::Size", facts.Size},
            {"Software", QStringLiteral("Brontail Pro")}};
}

}  // namespace

QString SharedThumbnailFolder() {
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    // The standard takes only an absolute path from the variable.
    const QString base = cache.startsWith('/')
                             ? PathFromNative(cache)
                             : PathFromNative(qgetenv("HOME")) + QStringLiteral("/.cache");
    return base + QStringLiteral("/thumbnails");
}

QByteArray ThumbnailUri(const QString& path) {
    // The characters the desktop's libraries leave as they are in a file URI's path.
    return "file://" + NativePath(path).toPercentEncoding("!$&'()*+,/:=@");
}

std::optional<QImage> ReadSharedThumbnail(const QString& path, int box) {
    const std::optional<TFileFacts> facts = FactsOf(path);
    if (!facts) {
        return std::nullopt;
    }
    const QString folder = SharedThumbnailFolder();
    const QString name = CacheName(*facts);
    for (const TCacheSize& size : kSizes) {
        if (size.Pixels < box && size.Pixels != kSizes.back().Pixels) {
            continue;
        }
        const QString file =
            folder + QLatin1Char('/') + QLatin1String(size.Folder) + QLatin1Char('/') + name;
        std::optional<QImage> image = ReadBoundedPng(file, kMaxThumbnailBytes, size.Pixels);
        if (image && BelongsTo(*image, *facts)) {
            return image;
        }
    }
    return std::nullopt;
}

void WriteSharedThumbnail(const QString& path, const QImage& thumbnail, QSize original) {
    const std::optional<TFileFacts> facts = FactsOf(path);
    if (!facts || thumbnail.isNull() || original.isEmpty()) {
        return;
    }
    const int longest = std::max(thumbnail.width(), thumbnail.height());
    const bool whole = thumbnail.size() == original;
    const QString folder = SharedThumbnailFolder();
    for (const TCacheSize& size : kSizes) {
        // A photo smaller than the size is kept at its own size, in the smallest folder.
        if (longest < size.Pixels && !(whole && &size == &kSizes.front())) {
            break;
        }
        const QImage scaled = longest > size.Pixels
                                  ? thumbnail.scaled(size.Pixels, size.Pixels, Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation)
                                  : thumbnail;
        TNotes notes = NotesOf(*facts);
        notes.emplace_back("Thumb::Image::Width", QString::number(original.width()));
        notes.emplace_back("Thumb::Image::Height", QString::number(original.height()));
        WriteAtomically(folder + QLatin1Char('/') + QLatin1String(size.Folder), CacheName(*facts),
                        scaled, notes);
    }
}

void WriteThumbnailFailure(const QString& path, const QString& reason) {
    const std::optional<TFileFacts> facts = FactsOf(path);
    if (!facts) {
        return;
    }
    QImage marker(1, 1, QImage::Format_ARGB32);
    marker.fill(Qt::transparent);
    TNotes notes = NotesOf(*facts);
    notes.emplace_back(kReasonKey, reason.left(kMaxReasonLength));
    WriteAtomically(SharedThumbnailFolder() + QLatin1Char('/') + QLatin1String(kFailFolder),
                    CacheName(*facts), marker, notes);
}

std::optional<QString> ThumbnailFailure(const QString& path) {
    const std::optional<TFileFacts> facts = FactsOf(path);
    if (!facts) {
        return std::nullopt;
    }
    const QString file = SharedThumbnailFolder() + QLatin1Char('/') + QLatin1String(kFailFolder) +
                         QLatin1Char('/') + CacheName(*facts);
    const std::optional<QImage> marker = ReadBoundedPng(file, kMaxFailureBytes, 16);
    if (!marker || !BelongsTo(*marker, *facts)) {
        return std::nullopt;
    }
    const QString reason = marker->text(QLatin1String(kReasonKey)).left(kMaxReasonLength);
    if (reason.isEmpty()) {
        return std::nullopt;
    }
    return reason;
}

}  // namespace imaging
