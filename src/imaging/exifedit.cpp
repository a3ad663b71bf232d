#include "imaging/exifedit.h"

#include <QFile>
#include <QLoggingCategory>
#include <exiv2/exiv2.hpp>

#include <functional>
#include <mutex>

// What the EXIF library says about damaged blocks. Such blocks are already reported through
// the results of our own calls, so its words are details for a developer: shown with
// QT_LOGGING_RULES="brontail.exif.info=true", never on standard error by themselves.
Q_LOGGING_CATEGORY(lcExif, "brontail.exif", QtWarningMsg)

namespace imaging {
namespace {

void RouteLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler([](int level, const char* text) {
            const QString line = QString::fromUtf8(text).trimmed();
            if (level >= Exiv2::LogMsg::warn) {
                qCInfo(lcExif).noquote() << line;
            } else {
                qCDebug(lcExif).noquote() << line;
            }
        });
    });
}

const QByteArray kExifHeader("Exif\0\0", 6);

// Parses the TIFF part of a block into `data`: its byte order, invalidByteOrder when it holds
// no EXIF. The library may throw on damaged entries.
Exiv2::ByteOrder Decode(const QByteArray& tiff, Exiv2::ExifData& data) {
    RouteLibraryLog();
    const auto* bytes = reinterpret_cast<const Exiv2::byte*>(tiff.constData());
    return Exiv2::ExifParser::decode(data, bytes, static_cast<uint32_t>(tiff.size()));
}

// Reads `tiff` into `data`; false where it holds no EXIF or the reader gives up on it.
bool Readable(const QByteArray& tiff, Exiv2::ExifData& data) {
    try {
        return !tiff.isEmpty() && Decode(tiff, data) != Exiv2::invalidByteOrder;
    } catch (const std::exception&) {
        return false;  // what the reader throws on a damaged block means just that
    }
}

// Whether `tiff` reads back as exactly the entries of `data`.
bool ReadsBackAs(const QByteArray& tiff, const Exiv2::ExifData& data) {
    Exiv2::ExifData check;
    if (!Readable(tiff, check) || check.count() != data.count()) {
        return false;
    }
    for (const Exiv2::Exifdatum& datum : data) {
        const auto it = check.findKey(Exiv2::ExifKey(datum.key()));
        if (it == check.end() || it->toString() != datum.toString()) {
            return false;
        }
    }
    return true;
}

QByteArray FromBlob(const Exiv2::Blob& blob) {
    return QByteArray(reinterpret_cast<const char*>(blob.data()),
                      static_cast<qsizetype>(blob.size()));
}

// `data` as the TIFF part of a block, `tiff` being the one it was read from; nullopt when no
// block that can be read again holds it. The encoder either writes a new block, or, when the
// edit fits, changes the old block in place. In place is trusted only when the result reads
// back: a damaged block may keep a value where its own header or directory is, and a write
// there leaves a block nothing can read. Such a block is written anew instead.
std::optional<QByteArray> Encode(QByteArray tiff, Exiv2::ByteOrder order,
                                 const Exiv2::ExifData& data) {
    Exiv2::Blob out;
    auto* writable = reinterpret_cast<Exiv2::byte*>(tiff.data());
    Exiv2::ExifParser::encode(out, writable, static_cast<uint32_t>(tiff.size()), order, data);
    if (!out.empty()) {
        return FromBlob(out);
    }
    if (ReadsBackAs(tiff, data)) {
        return tiff;
    }
    out.clear();
    Exiv2::ExifParser::encode(out, order, data);
    const QByteArray anew = FromBlob(out);
    // Written anew, entries that only made sense in the old layout may go; what is left of
    // the old block in place is the next best.
    for (const QByteArray& candidate : {anew, tiff}) {
        Exiv2::ExifData check;
        if (Readable(candidate, check)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> EditBlock(const QByteArray& block,
                                    const std::function<void(Exiv2::ExifData&)>& edit) {
    const bool prefixed = block.startsWith(kExifHeader);
    const QByteArray tiff = prefixed ? block.mid(kExifHeader.size()) : block;
    if (tiff.isEmpty()) {
        return std::nullopt;
    }
    try {
        Exiv2::ExifData data;
        const Exiv2::ByteOrder order = Decode(tiff, data);
        if (order == Exiv2::invalidByteOrder) {
            return std::nullopt;
        }
        edit(data);
        const std::optional<QByteArray> encoded = Encode(tiff, order, data);
        if (!encoded) {
            return std::nullopt;
        }
        return (prefixed ? kExifHeader : QByteArray()) + *encoded;
    } catch (const std::exception&) {
        // The library's own errors and what its readers throw on damaged entries
        // (std::out_of_range and the like) all mean the same here: the block stays as it was.
        return std::nullopt;
    }
}

}  // namespace

std::optional<TExifTexts> ExifReadTexts(const QByteArray& block) {
    const QByteArray tiff = block.startsWith(kExifHeader) ? block.mid(kExifHeader.size()) : block;
    if (tiff.isEmpty()) {
        return std::nullopt;
    }
    try {
        Exiv2::ExifData data;
        if (Decode(tiff, data) == Exiv2::invalidByteOrder) {
            return std::nullopt;
        }
        auto text = [&data](const char* key) {
            const auto it = data.findKey(Exiv2::ExifKey(key));
            return it == data.end() || it->count() == 0 ? QString()
                                                        : QString::fromStdString(it->toString());
        };
        TExifTexts texts;
        texts.DateTimeOriginal = text("Exif.Photo.DateTimeOriginal");
        if (texts.DateTimeOriginal.isEmpty()) {
            texts.DateTimeOriginal = text("Exif.Image.DateTime");
        }
        texts.Make = text("Exif.Image.Make");
        texts.Model = text("Exif.Image.Model");
        texts.Artist = text("Exif.Image.Artist");
        texts.Copyright = text("Exif.Image.Copyright");
        return texts;
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged block quotes nothing
    }
}

std::optional<QByteArray> ExifSetOrientation(const QByteArray& block, int orientation) {
    return EditBlock(block, [orientation](Exiv2::ExifData& data) {
        data["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    });
}

std::optional<QByteArray> ExifSwapPixelDimensions(const QByteArray& block) {
    return EditBlock(block, [](Exiv2::ExifData& data) {
        const Exiv2::ExifKey widthKey("Exif.Photo.PixelXDimension");
        const Exiv2::ExifKey heightKey("Exif.Photo.PixelYDimension");
        auto w = data.findKey(widthKey);
        auto h = data.findKey(heightKey);
        // An entry may be there without a value in it.
        if (w == data.end() || h == data.end() || w->count() == 0 || h->count() == 0) {
            return;
        }
        const auto width = static_cast<uint32_t>(w->toLong());
        const auto height = static_cast<uint32_t>(h->toLong());
        data[widthKey.key()] = height;
        data[heightKey.key()] = width;
    });
}

std::optional<QByteArray> ExifSetPixelDimensions(const QByteArray& block, QSize size) {
    return EditBlock(block, [size](Exiv2::ExifData& data) {
        const Exiv2::ExifKey widthKey("Exif.Photo.PixelXDimension");
        const Exiv2::ExifKey heightKey("Exif.Photo.PixelYDimension");
        auto w = data.findKey(widthKey);
        auto h = data.findKey(heightKey);
        if (w == data.end() || h == data.end() || w->count() == 0 || h->count() == 0) {
            return;
        }
        data[widthKey.key()] = static_cast<uint32_t>(size.width());
        data[heightKey.key()] = static_cast<uint32_t>(size.height());
    });
}

std::optional<TResolutionTag> ExifReadResolution(const QByteArray& block) {
    const QByteArray tiff = block.startsWith(kExifHeader) ? block.mid(kExifHeader.size()) : block;
    if (tiff.isEmpty()) {
        return std::nullopt;
    }
    try {
        Exiv2::ExifData data;
        if (Decode(tiff, data) == Exiv2::invalidByteOrder) {
            return std::nullopt;
        }
        const auto x = data.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        const auto y = data.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        if (x == data.end() || y == data.end() || x->count() == 0 || y->count() == 0) {
            return std::nullopt;
        }
        const Exiv2::Rational xr = x->toRational(0);
        const Exiv2::Rational yr = y->toRational(0);
        if (xr.first <= 0 || xr.second <= 0 || yr.first <= 0 || yr.second <= 0) {
            return std::nullopt;  // nothing a writer could carry on
        }
        TResolutionTag tag;
        tag.XNum = static_cast<uint32_t>(xr.first);
        tag.XDen = static_cast<uint32_t>(xr.second);
        tag.YNum = static_cast<uint32_t>(yr.first);
        tag.YDen = static_cast<uint32_t>(yr.second);
        const auto unit = data.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        if (unit != data.end() && unit->count() > 0) {
            tag.Unit = static_cast<int>(unit->toLong());
        }
        return tag;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<TResolutionTag> JfifReadResolution(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // SOI, then APP0: length, "JFIF\0", version, units, X density, Y density.
    const QByteArray head = file.read(18);
    if (head.size() < 18 || !head.startsWith(QByteArray("\xFF\xD8\xFF\xE0", 4)) ||
        head.mid(6, 5) != QByteArray("JFIF\0", 5)) {
        return std::nullopt;
    }
    const auto byte = [&head](int i) { return static_cast<uint8_t>(head.at(i)); };
    const int units = byte(13);
    const uint32_t x = (byte(14) << 8) | byte(15);
    const uint32_t y = (byte(16) << 8) | byte(17);
    if (units > 2 || x == 0 || y == 0) {
        return std::nullopt;
    }
    return TResolutionTag{x, 1, y, 1, units + 1};
}

namespace {

bool WriteTagInto(Exiv2::Image& image, const TResolutionTag& tag, QString* error) {
    try {
        image.readMetadata();
        Exiv2::ExifData& data = image.exifData();
        data["Exif.Image.XResolution"] = Exiv2::URational(tag.XNum, tag.XDen);
        data["Exif.Image.YResolution"] = Exiv2::URational(tag.YNum, tag.YDen);
        data["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(tag.Unit);
        image.writeMetadata();
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = QStringLiteral("its resolution could not be written: %1")
                         .arg(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }
}

}  // namespace

bool WriteResolutionTag(const QString& path, const TResolutionTag& tag, QString* error) {
    RouteLibraryLog();
    try {
        const auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        return WriteTagInto(*image, tag, error);
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromLocal8Bit(e.what());
        }
        return false;
    }
}

bool WriteResolutionTag(QByteArray& bytes, const TResolutionTag& tag, QString* error) {
    RouteLibraryLog();
    try {
        const auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                      static_cast<long>(bytes.size()));
        if (!WriteTagInto(*image, tag, error)) {
            return false;
        }
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        bytes = QByteArray(reinterpret_cast<const char*>(written.pData_),
                           static_cast<qsizetype>(written.size_));
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = QString::fromLocal8Bit(e.what());
        }
        return false;
    }
}

}  // namespace imaging
