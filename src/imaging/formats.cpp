#include "imaging/formats.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <limits>

#include <QtEndian>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <vips/vips8>

#include "core/fsutil.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

namespace {

struct TFormatInfo {
    TPicFormat Format;
    const char* Name;
    std::initializer_list<const char*> Extensions;  // the first is the one files get
};

// Every format the program reads; the order is the order dialogs and messages give them.
const TFormatInfo kFormats[] = {
    {TPicFormat::Jpeg, "JPEG", {"jpg", "jpeg", "jpe", "jfif"}},
    {TPicFormat::Gif, "GIF", {"gif"}},
    {TPicFormat::Png, "PNG", {"png"}},
    {TPicFormat::Bmp, "BMP", {"bmp", "dib"}},
    {TPicFormat::Tiff, "TIFF", {"tif", "tiff"}},
    {TPicFormat::Webp, "WebP", {"webp"}},
    {TPicFormat::Heif, "HEIF", {"heic", "heif", "hif", "avif"}},
};

// The extensions a file dialog offers: the usual ones, not every alias a loader knows.
const char* const kDialogExtensions[] = {"jpg",  "jpeg", "gif",  "png",  "bmp", "tif",
                                         "tiff", "webp", "heic", "heif", "avif"};

// The brands of an ISO media file ("ftyp" box) whose primary item is a HEIF still picture.
bool IsHeifBrand(const QByteArray& brand) {
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                         "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    return std::any_of(std::begin(brands), std::end(brands),
                       [&](const char* b) { return brand == b; });
}

}  // namespace

QString KnownPicturePatterns() {
    QStringList patterns;
    for (const char* ext : kDialogExtensions) {
        patterns << QStringLiteral("*.") + QLatin1String(ext);
    }
    return patterns.join(QLatin1Char(';'));
}

QString KnownPictureFilter() {
    // Qt separates a filter's patterns with spaces.
    return QStringLiteral("Known graphic files (") +
           KnownPicturePatterns().replace(QLatin1Char(';'), QLatin1Char(' ')) + QStringLiteral(")");
}

QString KnownFormatNames() {
    QStringList names;
    for (const TFormatInfo& f : kFormats) {
        names << QLatin1String(f.Name);
    }
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString FormatExtension(TPicFormat format) {
    for (const TFormatInfo& f : kFormats) {
        if (f.Format == format) {
            return QLatin1Char('.') + QLatin1String(*f.Extensions.begin());
        }
    }
    return QString();
}

TPicFormat FormatFromExtension(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    for (const TFormatInfo& f : kFormats) {
        for (const char* e : f.Extensions) {
            if (ext == QLatin1String(e)) {
                return f.Format;
            }
        }
    }
    return TPicFormat::Unknown;
}

TPicFormat FormatFromContent(const QString& path) {
    QFile file;
    if (PathKind(path) != TPathKind::File || !OpenForReading(file, path)) {
        return TPicFormat::Unknown;
    }
    return FormatFromBytes(file.read(kFormatHeadBytes));
}

TPicFormat FormatFromBytes(const QByteArray& head) {
    if (head.startsWith("\xFF\xD8\xFF")) {
        return TPicFormat::Jpeg;
    }
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        return TPicFormat::Png;
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return TPicFormat::Gif;
    }
    if (head.startsWith("BM") && head.size() >= 6) {
        return TPicFormat::Bmp;
    }
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))) {
        return TPicFormat::Tiff;
    }
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        return TPicFormat::Webp;
    }
    if (head.mid(4, 4) == "ftyp" && IsHeifBrand(head.mid(8, 4))) {
        return TPicFormat::Heif;
    }
    return TPicFormat::Unknown;
}

bool IsLosslessWebp(const QString& path) {
    QFile file;
    if (!OpenForReading(file, path) || FormatFromBytes(file.read(12)) != TPicFormat::Webp) {
        return false;
    }
    // The chunks after the RIFF header: the picture is "VP8L" (lossless) or "VP8 " (lossy),
    // possibly after an extended header, a colour profile or an alpha plane. A few chunks
    // are enough; a file that says nothing within them counts as lossy.
    for (int chunk = 0; chunk < 16; ++chunk) {
        const QByteArray header = file.read(8);
        if (header.size() < 8) {
            return false;
        }
        const QByteArray fourcc = header.left(4);
        if (fourcc == "VP8L") {
            return true;
        }
        if (fourcc == "VP8 " || fourcc == "ANMF") {
            return false;
        }
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        if (!file.seek(file.pos() + size + (size & 1))) {
            return false;
        }
    }
    return false;
}

namespace {
std::atomic<qint64> gPixelLimit{kDefaultPixelLimit};
}

qint64 PixelLimit() {
    return gPixelLimit.load(std::memory_order_relaxed);
}

void SetPixelLimit(qint64 pixels) {
    gPixelLimit.store(pixels > 0 ? pixels : kDefaultPixelLimit, std::memory_order_relaxed);
}

QString PixelLimitProblem(QSize size, const QString& subject) {
    const qint64 pixels = qint64(size.width()) * size.height();
    const qint64 limit = PixelLimit();
    if (pixels <= limit) {
        return QString();
    }
    return QStringLiteral("%1 is %2x%3, more than the %4 megapixels this program takes")
        .arg(subject)
        .arg(size.width())
        .arg(size.height())
        .arg(QString::number(double(limit) / 1e6, 'g', 6));
}

namespace {

// The size a BMP's header states, read here rather than by the decoder, which refuses to
// say the size of a picture too large for it, so the reason would not name the size. The
// header after the 14 bytes of the file header is either the old 12-byte one (16-bit sizes)
// or one of 40 bytes and more (32-bit sizes, a negative height for rows stored top down).
std::optional<QSize> ReadBmpSize(const QString& path) {
    QFile file;
    if (!OpenForReading(file, path)) {
        return std::nullopt;
    }
    const QByteArray head = file.read(26);
    if (head.size() < 26 || !head.startsWith("BM")) {
        return std::nullopt;
    }
    const char* info = head.constData() + 14;
    const quint32 headerSize = qFromLittleEndian<quint32>(info);
    qint64 width = 0;
    qint64 height = 0;
    if (headerSize == 12) {
        width = qFromLittleEndian<quint16>(info + 4);
        height = qFromLittleEndian<quint16>(info + 6);
    } else if (headerSize >= 40) {
        width = qFromLittleEndian<qint32>(info + 4);
        height = qAbs(qint64(qFromLittleEndian<qint32>(info + 8)));
    }
    if (width <= 0 || height <= 0 || height > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

std::optional<QSize> ReadPictureSize(const QString& path) {
    const TPicFormat format = FormatFromContent(path);
    if (format == TPicFormat::Bmp) {
        return ReadBmpSize(path);
    }
    if (format == TPicFormat::Unknown) {
        return std::nullopt;
    }
    EnsureStarted();
    const QByteArray name = NativePath(path);
    try {
        // Loaders read the header only; pixels are decoded when first asked for.
        const vips::VImage image = OpenWithVips(format, name);
        QSize size(image.width(), image.height());
        if (ExifOrientation(image) >= 5) {
            size.transpose();  // a quarter turn upright
        }
        return size;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace imaging

namespace {

// The offset just past the first start-of-scan marker's header, or -1. Only the segment
// headers before it are walked: the data of a scan comes after.
qint64 FirstScanData(const uchar* data, qint64 size) {
    qint64 at = 2;  // past the start-of-image marker
    while (at + 4 <= size) {
        if (data[at] != 0xFF) {
            return -1;
        }
        const uchar marker = data[at + 1];
        if (marker == 0xFF) {  // fill bytes before a marker
            ++at;
            continue;
        }
        const qint64 length = (qint64(data[at + 2]) << 8) | data[at + 3];
        if (length < 2) {
            return -1;
        }
        if (marker == 0xDA) {
            return at + 2 + length;
        }
        at += 2 + length;
    }
    return -1;
}

}  // namespace

bool imaging::JpegHasEnd(const QString& path) {
    QFile file;
    if (!OpenForReading(file, path)) {
        return false;
    }
    const qint64 size = file.size();
    const uchar* data = size >= 4 ? file.map(0, size) : nullptr;
    if (!data || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    // Inside scan data a 0xFF byte is followed by 0x00 or a restart marker, never 0xD9: the
    // first 0xFF 0xD9 after the first scan is the end of the picture.
    const qint64 scan = FirstScanData(data, size);
    for (qint64 at = scan; scan >= 0 && at + 1 < size; ++at) {
        const void* ff = std::memchr(data + at, 0xFF, static_cast<size_t>(size - at - 1));
        if (!ff) {
            break;
        }
        at = static_cast<const uchar*>(ff) - data;
        if (data[at + 1] == 0xD9) {
            return true;
        }
    }
    return false;
}
