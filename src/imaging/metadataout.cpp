#include "imaging/metadataout.h"

#include "core/fsutil.h"
#include "imaging/vipsinit.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUtf8StringView>
#include <exiv2/exiv2.hpp>
#include <exiv2/webpimage.hpp>
#include <vips/vips8>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <mutex>
#include <stdexcept>

// What the metadata library says while it writes an output: details for a developer, shown
// with QT_LOGGING_RULES="brontail.metadata.info=true".
Q_LOGGING_CATEGORY(lcMetadata, "brontail.metadata", QtWarningMsg)

namespace imaging {
namespace {

// A photo's XMP can hold years of edit history; more than this is no photo's own description.
constexpr size_t kMaxSourceXmp = 2 * 1024 * 1024;
// What one JPEG segment holds of an XMP packet, with room for the writer's own wrapping.
constexpr size_t kMaxJpegXmp = 64000;
// A typed field, filled, longer than this is cut: the fields are names and short notices.
constexpr qsizetype kMaxFieldLength = 1000;

void SetUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Several photos may go out at once, one per worker; the XMP toolkit wants its own lock
        // for that.
        static std::mutex xmpLock;
        Exiv2::XmpParser::initialize(
            [](void* data, bool lock) {
                auto* mutex = static_cast<std::mutex*>(data);
                lock ? mutex->lock() : mutex->unlock();
            },
            &xmpLock);
        // HEIF photos (every recent phone's) are read through the library's ISO media reader,
        // which is off unless asked for.
        Exiv2::enableBMFF(true);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler([](int, const char* text) {
            qCInfo(lcMetadata).noquote() << QString::fromUtf8(text).trimmed();
        });
    });
}

struct TMetadata {
    Exiv2::ExifData Exif;
    Exiv2::XmpData Xmp;
    Exiv2::IptcData Iptc;
    std::string Comment;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// `key` is one of `keys` or lies inside one (a struct field "K/ns:F" or an array item "K[1]").
bool KeyUnder(const std::string& key, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const std::string base(k);
        if (key.compare(0, base.size(), base) == 0 &&
            (key.size() == base.size() || key[base.size()] == '/' || key[base.size()] == '[')) {
            return true;
        }
    }
    return false;
}

// The top property of an XMP entry: "LocationShown" of "LocationShown[1]/Iptc4xmpExt:City".
std::string Property(const Exiv2::Xmpdatum& datum) {
    const std::string name = datum.tagName();
    return name.substr(0, name.find_first_of("/["));
}

template <class Data, class Predicate>
void EraseIf(Data& data, Predicate erase) {
    for (auto it = data.begin(); it != data.end();) {
        it = erase(*it) ? data.erase(it) : std::next(it);
    }
}

template <class Data>
void EraseKey(Data& data, const char* key) {
    EraseIf(data, [key](const auto& datum) { return datum.key() == key; });
}

// ---- what the photo had

void CheckXmpSize(size_t size) {
    if (size > kMaxSourceXmp) {
        throw std::length_error("its XMP metadata is larger than the 2 MB a photo may carry out");
    }
}

QByteArray Blob(const vips::VImage& image, const char* field) {
    if (image.get_typeof(field) == 0) {
        return QByteArray();
    }
    size_t size = 0;
    const void* data = image.get_blob(field, &size);
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The decoder names a HEIF's XMP as it names every item of a MIME type: heif-mime-1, ...
QByteArray XmpBlob(const vips::VImage& image) {
    QByteArray xmp = Blob(image, "xmp-data");
    char** fields = vips_image_get_fields(image.get_image());
    for (char** f = fields; xmp.isEmpty() && *f; ++f) {
        if (g_str_has_prefix(*f, "heif-mime-")) {
            const QByteArray item = Blob(image, *f);
            if (item.contains("<x:xmpmeta") || item.contains("<rdf:RDF")) {
                xmp = item;
            }
        }
    }
    g_strfreev(fields);
    return xmp;
}

// The EXIF and XMP of a HEIF photo as the picture decoder finds them. The metadata library
// opens HEIF files, but misses the EXIF and XMP items of many (libheif's among them).
void ReadThroughDecoder(const QString& path, TMetadata& meta) {
    EnsureStarted();
    const vips::VImage image =
        vips::VImage::new_from_file(NativePath(path).constData(),
                                    vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    QByteArray exif = Blob(image, "exif-data");
    if (exif.startsWith(QByteArray("Exif\0\0", 6))) {
        exif.remove(0, 6);
    }
    if (!exif.isEmpty()) {
        Exiv2::ExifParser::decode(meta.Exif, reinterpret_cast<const Exiv2::byte*>(exif.constData()),
                                  static_cast<uint32_t>(exif.size()));
    }
    const QByteArray xmp = XmpBlob(image);
    CheckXmpSize(static_cast<size_t>(xmp.size()));
    if (!xmp.isEmpty() && Exiv2::XmpParser::decode(meta.Xmp, xmp.toStdString()) != 0) {
        throw std::runtime_error("its XMP metadata cannot be read");
    }
}

TMetadata ReadPhoto(const QString& path) {
    const auto image = Exiv2::ImageFactory::open(NativePath(path).toStdString());
    image->readMetadata();
    CheckXmpSize(image->xmpPacket().size());
    TMetadata meta{image->exifData(), image->xmpData(), image->iptcData(), image->comment()};
    const std::string mime = image->mimeType();
    const bool heif = mime.rfind("image/hei", 0) == 0 || mime == "image/avif";
    if (heif && meta.Exif.empty() && meta.Xmp.empty()) {
        ReadThroughDecoder(path, meta);
    }
    return meta;
}

// ---- the user's choices

void KeepCopyrightOnly(TMetadata& meta) {
    EraseIf(meta.Exif, [](const Exiv2::Exifdatum& d) {
        return !KeyUnder(d.key(), {"Exif.Image.Artist", "Exif.Image.Copyright"});
    });
    EraseIf(meta.Xmp, [](const Exiv2::Xmpdatum& d) {
        return !KeyUnder(d.key(), {"Xmp.dc.creator", "Xmp.dc.rights", "Xmp.photoshop.Credit",
                                   "Xmp.iptc.CreatorContactInfo"}) &&
               d.groupName() != "xmpRights";
    });
    EraseIf(meta.Iptc, [](const Exiv2::Iptcdatum& d) {
        return !KeyUnder(d.key(), {"Iptc.Application2.Byline", "Iptc.Application2.Copyright",
                                   "Iptc.Application2.Credit", "Iptc.Application2.Contact",
                                   "Iptc.Envelope.CharacterSet"});
    });
    meta.Comment.clear();
}

// Makers' notes name their place fields freely: Panasonic's City and Landmark, Samsung's
// LocationName, Casio's HometownCity, Pentax' Location.
bool IsMakerPlace(const Exiv2::Exifdatum& datum) {
    if (!Exiv2::ExifTags::isMakerGroup(datum.groupName())) {
        return false;
    }
    const std::string name = Lower(datum.tagName());
    for (const char* word : {"gps", "location", "city", "country", "landmark"}) {
        if (Contains(name, word)) {
            return true;
        }
    }
    return name == "state";
}

void RemoveLocation(TMetadata& meta) {
    EraseIf(meta.Exif, [](const Exiv2::Exifdatum& d) {
        return d.groupName() == "GPSInfo" || d.key() == "Exif.Image.GPSTag" || IsMakerPlace(d);
    });
    // Every namespace writes its coordinates as GPS… (exif:, exifEX:, a drone maker's own) and
    // its places as …Location… (Iptc4xmpCore:Location, Iptc4xmpExt:LocationShown and
    // LocationCreated, xmpDM:shotLocation).
    EraseIf(meta.Xmp, [](const Exiv2::Xmpdatum& d) {
        const std::string property = Lower(Property(d));
        return property.rfind("gps", 0) == 0 || Contains(property, "location") ||
               KeyUnder(d.key(), {"Xmp.photoshop.City", "Xmp.photoshop.State",
                                  "Xmp.photoshop.Country", "Xmp.iptc.CountryCode"});
    });
    EraseIf(meta.Iptc, [](const Exiv2::Iptcdatum& d) {
        return KeyUnder(d.key(),
                        {"Iptc.Application2.City", "Iptc.Application2.SubLocation",
                         "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
                         "Iptc.Application2.CountryName", "Iptc.Application2.LocationCode",
                         "Iptc.Application2.LocationName"});
    });
}

bool IsSerialName(const std::string& name) {
    const std::string lower = Lower(name);
    return Contains(lower, "serialnumber") || EndsWith(lower, "serialno");
}

void RemoveSerials(TMetadata& meta) {
    // By name: the standard's BodySerialNumber and LensSerialNumber, DNG's CameraSerialNumber
    // and the makers' (Canon's SerialNumber and InternalSerialNumber, Nikon's SerialNO,
    // Olympus' SerialNumber2, ...).
    EraseIf(meta.Exif, [](const Exiv2::Exifdatum& d) { return IsSerialName(d.tagName()); });
    // And whatever else the library itself takes for the camera's serial number.
    for (auto it = Exiv2::serialNumber(meta.Exif); it != meta.Exif.end();
         it = Exiv2::serialNumber(meta.Exif)) {
        EraseKey(meta.Exif, it->key().c_str());
    }
    EraseIf(meta.Xmp, [](const Exiv2::Xmpdatum& d) { return IsSerialName(Property(d)); });
}

// Whether any entry of a maker note the library could read is left. Its "MakerNote" group
// (the note's offset and byte order) is the library's own bookkeeping, not an entry.
bool HasMakerEntries(const Exiv2::ExifData& exif) {
    return std::any_of(exif.begin(), exif.end(), [](const Exiv2::Exifdatum& d) {
        return d.groupName() != "MakerNote" && Exiv2::ExifTags::isMakerGroup(d.groupName());
    });
}

// The maker note as the camera wrote it. The library writes it anew from its entries while
// any is left; with none left, or none it could read, it writes this block back as it came,
// and nobody can tell which serial number or place it holds.
void RemoveMakerNoteBlock(Exiv2::ExifData& exif) {
    for (const char* key :
         {"Exif.Photo.MakerNote", "Exif.MakerNote.Offset", "Exif.MakerNote.ByteOrder"}) {
        EraseKey(exif, key);
    }
}

// ---- the user's own fields

std::string Utf8(const QString& text) {
    return text.left(kMaxFieldLength).toStdString();
}

// IPTC fields have a length limit in bytes; a cut never splits a character.
std::string Utf8Within(const QString& text, int maxBytes) {
    QString cut = text.left(kMaxFieldLength);
    while (cut.toUtf8().size() > maxBytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) {
            cut.chop(1);
        }
    }
    return cut.toStdString();
}

void SetIptcOnly(Exiv2::IptcData& iptc, const char* key, const std::string& value) {
    EraseKey(iptc, key);
    Exiv2::StringValue text(value);
    iptc.add(Exiv2::IptcKey(key), &text);
}

void SetXmpOnly(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
    EraseIf(xmp, [key](const Exiv2::Xmpdatum& d) { return KeyUnder(d.key(), {key}); });
    xmp[key] = value;
}

void WriteArtist(TMetadata& meta, const QString& artist) {
    meta.Exif["Exif.Image.Artist"] = Utf8(artist);
    EraseIf(meta.Xmp,
            [](const Exiv2::Xmpdatum& d) { return KeyUnder(d.key(), {"Xmp.dc.creator"}); });
    Exiv2::XmpArrayValue creators(Exiv2::xmpSeq);
    creators.read(Utf8(artist));
    meta.Xmp.add(Exiv2::XmpKey("Xmp.dc.creator"), &creators);
    SetIptcOnly(meta.Iptc, "Iptc.Application2.Byline", Utf8Within(artist, 32));
}

void WriteCopyright(TMetadata& meta, const QString& copyright) {
    meta.Exif["Exif.Image.Copyright"] = Utf8(copyright);
    EraseIf(meta.Xmp,
            [](const Exiv2::Xmpdatum& d) { return KeyUnder(d.key(), {"Xmp.dc.rights"}); });
    Exiv2::LangAltValue rights;
    rights.value_["x-default"] = Utf8(copyright);
    meta.Xmp.add(Exiv2::XmpKey("Xmp.dc.rights"), &rights);
    SetXmpOnly(meta.Xmp, "Xmp.xmpRights.Marked", "True");
    SetIptcOnly(meta.Iptc, "Iptc.Application2.Copyright", Utf8Within(copyright, 128));
}

void WriteCredit(TMetadata& meta, const QString& credit) {
    SetXmpOnly(meta.Xmp, "Xmp.photoshop.Credit", Utf8(credit));
    SetIptcOnly(meta.Iptc, "Iptc.Application2.Credit", Utf8Within(credit, 32));
}

// The creator's contact field a typed contact belongs in: an e-mail address, a web address,
// a telephone number, or else the address line, the one free-form field there.
const char* ContactField(const QString& contact) {
    static const QRegularExpression email(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    static const QRegularExpression web(QStringLiteral(R"(^(https?://|www\.)\S+$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression phone(QStringLiteral(R"(^\+?[0-9 ()./-]{5,}$)"));
    if (email.match(contact).hasMatch()) {
        return "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork";
    }
    if (web.match(contact).hasMatch()) {
        return "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiUrlWork";
    }
    if (phone.match(contact).hasMatch()) {
        return "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiTelWork";
    }
    return "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiAdrExtadr";
}

// The typed contact stands for the creator's whole contact: what the photo said is replaced.
void WriteContact(TMetadata& meta, const QString& contact) {
    EraseIf(meta.Xmp, [](const Exiv2::Xmpdatum& d) {
        return KeyUnder(d.key(), {"Xmp.iptc.CreatorContactInfo"});
    });
    Exiv2::XmpTextValue info;
    info.setXmpStruct();
    meta.Xmp.add(Exiv2::XmpKey("Xmp.iptc.CreatorContactInfo"), &info);
    meta.Xmp[ContactField(contact.trimmed())] = Utf8(contact);
    SetIptcOnly(meta.Iptc, "Iptc.Application2.Contact", Utf8Within(contact, 128));
}

void WriteUserFields(TMetadata& meta, const TMetadataSettings& filled) {
    if (!filled.Artist.isEmpty()) {
        WriteArtist(meta, filled.Artist);
    }
    if (!filled.Copyright.isEmpty()) {
        WriteCopyright(meta, filled.Copyright);
    }
    if (!filled.Credit.isEmpty()) {
        WriteCredit(meta, filled.Credit);
    }
    if (!filled.Contact.isEmpty()) {
        WriteContact(meta, filled.Contact);
    }
}

// IPTC text is read as UTF-8 only where the block says so. A photo's own fields that are not
// UTF-8 are taken as Latin-1, as IPTC text without a character set usually is, so that they
// read right next to ours.
void MakeIptcUtf8(Exiv2::IptcData& iptc) {
    const bool content = std::any_of(iptc.begin(), iptc.end(), [](const Exiv2::Iptcdatum& d) {
        return d.recordName() != "Envelope" && d.key() != "Iptc.Application2.RecordVersion";
    });
    if (!content) {
        iptc.clear();  // a block that says only which version and character set it has
        return;
    }
    const char* const utf8 = "\x1b%G";
    const auto charset = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    if (charset == iptc.end() || charset->toString() != utf8) {
        for (Exiv2::Iptcdatum& datum : iptc) {
            const std::string text = datum.toString();
            if (datum.typeId() == Exiv2::string && !QUtf8StringView(text).isValidUtf8()) {
                datum.setValue(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
                                   .toStdString());
            }
        }
    }
    iptc["Iptc.Envelope.CharacterSet"] = utf8;
    if (iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.ModelVersion")) == iptc.end()) {
        iptc["Iptc.Envelope.ModelVersion"] = static_cast<uint16_t>(4);
    }
    if (iptc.findKey(Exiv2::IptcKey("Iptc.Application2.RecordVersion")) == iptc.end()) {
        iptc["Iptc.Application2.RecordVersion"] = static_cast<uint16_t>(4);
    }
    iptc.sortByKey();
}

// ---- what keeps the output right

// Previews of the unmarked photo: the EXIF thumbnail, the makers' own previews, XMP
// thumbnails and the images and videos phones describe in XMP beside the photo.
void RemovePreviews(TMetadata& meta) {
    Exiv2::ExifThumb(meta.Exif).erase();
    EraseIf(meta.Exif, [](const Exiv2::Exifdatum& d) {
        const std::string group = d.groupName();
        if (group.rfind("SubImage", 0) == 0 || group == "Image2" || group == "Image3") {
            return true;
        }
        if (!Exiv2::ExifTags::isMakerGroup(group)) {
            return false;
        }
        const std::string where = Lower(group + "." + d.tagName());
        return Contains(where, "preview") || Contains(where, "thumbnail");
    });
    EraseIf(meta.Xmp, [](const Exiv2::Xmpdatum& d) {
        const std::string group = d.groupName();
        return group == "GImage" || group == "GDepth" || group == "GCamera" ||
               group == "Container" ||
               KeyUnder(d.key(), {"Xmp.xmp.Thumbnails", "Xmp.xmpNote.HasExtendedXMP"});
    });
}

// The tags of a TIFF's own picture layout and the TIFF tags that hold other metadata blocks
// whole (XMP, IPTC, Photoshop's resources, the colour profile): none of them describes the
// output, and the blocks would carry past the choices above what they hold.
void RemoveTiffLayout(Exiv2::ExifData& exif) {
    for (const char* key : {"Exif.Image.NewSubfileType",
                            "Exif.Image.SubfileType",
                            "Exif.Image.ImageWidth",
                            "Exif.Image.ImageLength",
                            "Exif.Image.BitsPerSample",
                            "Exif.Image.Compression",
                            "Exif.Image.PhotometricInterpretation",
                            "Exif.Image.SamplesPerPixel",
                            "Exif.Image.PlanarConfiguration",
                            "Exif.Image.StripOffsets",
                            "Exif.Image.RowsPerStrip",
                            "Exif.Image.StripByteCounts",
                            "Exif.Image.TileWidth",
                            "Exif.Image.TileLength",
                            "Exif.Image.TileOffsets",
                            "Exif.Image.TileByteCounts",
                            "Exif.Image.ExtraSamples",
                            "Exif.Image.SampleFormat",
                            "Exif.Image.Predictor",
                            "Exif.Image.SubIFDs",
                            "Exif.Image.JPEGInterchangeFormat",
                            "Exif.Image.JPEGInterchangeFormatLength",
                            "Exif.Image.XMLPacket",
                            "Exif.Image.IPTCNAA",
                            "Exif.Image.ImageResources",
                            "Exif.Image.InterColorProfile"}) {
        EraseKey(exif, key);
    }
}

void SetXmpIfPresent(Exiv2::XmpData& xmp, const char* key, const std::string& value) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    if (it != xmp.end()) {
        it->setValue(value);
    }
}

void MakeUpright(TMetadata& meta, QSize pixels) {
    meta.Exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    meta.Exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(pixels.width());
    meta.Exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(pixels.height());
    SetXmpIfPresent(meta.Xmp, "Xmp.tiff.Orientation", "1");
    const std::string width = std::to_string(pixels.width());
    const std::string height = std::to_string(pixels.height());
    SetXmpIfPresent(meta.Xmp, "Xmp.exif.PixelXDimension", width);
    SetXmpIfPresent(meta.Xmp, "Xmp.exif.PixelYDimension", height);
    SetXmpIfPresent(meta.Xmp, "Xmp.tiff.ImageWidth", width);
    SetXmpIfPresent(meta.Xmp, "Xmp.tiff.ImageLength", height);
}

// The resolution the encoder gave the output is the output's own; the photo's may be of
// other pixels.
void KeepOutputResolution(const Exiv2::ExifData& output, Exiv2::ExifData& exif) {
    for (const char* key :
         {"Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit"}) {
        const auto it = output.findKey(Exiv2::ExifKey(key));
        if (it != output.end() && it->count() > 0) {
            exif[key] = it->value();
        }
    }
}

std::string XmpPacket(const Exiv2::XmpData& xmp) {
    std::string packet;
    if (!xmp.empty() &&
        Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0) {
        throw std::runtime_error("its XMP metadata cannot be written out");
    }
    return packet;
}

// A JPEG takes one segment of XMP. What photo editors pile up there (their edit history,
// the documents a picture was pasted from) goes first when the rest would not fit.
void FitXmpIntoJpeg(Exiv2::XmpData& xmp) {
    if (XmpPacket(xmp).size() <= kMaxJpegXmp) {
        return;
    }
    EraseIf(xmp, [](const Exiv2::Xmpdatum& d) {
        return KeyUnder(d.key(), {"Xmp.xmpMM.History", "Xmp.photoshop.DocumentAncestors"});
    });
    if (XmpPacket(xmp).size() > kMaxJpegXmp) {
        throw std::length_error("its XMP metadata is too large for a JPEG");
    }
}

// ---- the output file
//
// The metadata writer replaces the EXIF, XMP and IPTC it finds in the output, but not all it
// finds beside them: that goes before ours is written.

uint32_t BigEndian32(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    }
    return value;
}

uint32_t LittleEndian32(const QByteArray& bytes, qsizetype at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes.at(at + i));
    }
    return value;
}

QByteArray LittleEndianBytes(uint32_t value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The JPEG without its APP13 segments: the metadata writer keeps every Photoshop resource it
// finds there beside the IPTC it replaces, thumbnails among them.
QByteArray JpegWithoutPhotoshop(const QByteArray& jpeg) {
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg.at(at)) == 0xFF) {
        const auto marker = static_cast<uint8_t>(jpeg.at(at + 1));
        if (marker == 0xDA || marker == 0xD9 || marker == 0xFF ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            break;  // the picture data from here on is carried as it is
        }
        const qsizetype length =
            (static_cast<uint8_t>(jpeg.at(at + 2)) << 8) | static_cast<uint8_t>(jpeg.at(at + 3));
        if (length < 2 || at + 2 + length > jpeg.size()) {
            break;
        }
        if (marker != 0xED) {
            out += jpeg.mid(at, 2 + length);
        }
        at += 2 + length;
    }
    return out + jpeg.mid(at);
}

// The PNG without its text chunks: the metadata writer replaces only those it writes itself
// (XMP, IPTC, raw EXIF), and an encoder copies a source PNG's own texts (author, comment, ...)
// into its output. The EXIF chunk, iCCP, pHYs and the rest stay.
QByteArray PngWithoutTexts(const QByteArray& png) {
    constexpr qsizetype kSignature = 8;
    QByteArray out = png.left(kSignature);
    qsizetype at = kSignature;
    while (at + 12 <= png.size()) {
        const qsizetype length = BigEndian32(png, at);
        const qsizetype whole = 12 + length;
        if (length > png.size() || at + whole > png.size()) {
            break;
        }
        const QByteArray type = png.mid(at + 4, 4);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt") {
            out += png.mid(at, whole);
        }
        at += whole;
    }
    return out + png.mid(at);
}

// The WebP without its XMP chunk and its flag in VP8X: given no XMP to write, the metadata
// writer would keep the one the encoder carried over.
QByteArray WebpWithoutXmp(const QByteArray& webp) {
    constexpr qsizetype kHeader = 12;  // "RIFF", size, "WEBP"
    constexpr char kXmpFlag = 0x04;    // in the first byte of VP8X
    if (webp.size() < kHeader || !webp.startsWith("RIFF") || webp.mid(8, 4) != "WEBP") {
        return webp;
    }
    QByteArray out = webp.left(kHeader);
    qsizetype at = kHeader;
    while (at + 8 <= webp.size()) {
        const qsizetype length = LittleEndian32(webp, at + 4);
        const qsizetype whole = 8 + length + (length & 1);
        if (length > webp.size() || at + whole > webp.size()) {
            break;
        }
        const QByteArray type = webp.mid(at, 4);
        if (type != "XMP ") {
            QByteArray chunk = webp.mid(at, whole);
            if (type == "VP8X" && length > 0) {
                chunk[8] = static_cast<char>(chunk.at(8) & ~kXmpFlag);
            }
            out += chunk;
        }
        at += whole;
    }
    out += webp.mid(at);
    out.replace(4, 4, LittleEndianBytes(static_cast<uint32_t>(out.size() - 8)));
    return out;
}

QByteArray WithoutCarriedMetadata(const QByteArray& encoded, TPicFormat format) {
    switch (format) {
        case TPicFormat::Jpeg:
            return JpegWithoutPhotoshop(encoded);
        case TPicFormat::Png:
            return PngWithoutTexts(encoded);
        case TPicFormat::Webp:
            return WebpWithoutXmp(encoded);
        default:
            return encoded;
    }
}

int LibraryType(TPicFormat format) {
    switch (format) {
        case TPicFormat::Jpeg:
            return Exiv2::ImageType::jpeg;
        case TPicFormat::Png:
            return Exiv2::ImageType::png;
        case TPicFormat::Webp:
            return Exiv2::ImageType::webp;
        default:
            return Exiv2::ImageType::none;
    }
}

// The image over `bytes`, which the library reads in place: they must outlive it.
Exiv2::Image::AutoPtr OpenOutput(const QByteArray& bytes, TPicFormat format) {
    const auto* data = reinterpret_cast<const Exiv2::byte*>(bytes.constData());
    const long size = static_cast<long>(bytes.size());
    if (Exiv2::ImageFactory::getType(data, size) != LibraryType(format)) {
        throw std::invalid_argument("the encoded picture is not of its own format");
    }
    auto image = Exiv2::ImageFactory::open(data, size);
    image->readMetadata();
    return image;
}

QByteArray Rewritten(const QByteArray& encoded, TPicFormat format, TMetadata meta) {
    KeepOutputResolution(OpenOutput(encoded, format)->exifData(), meta.Exif);
    // The library reads the bytes where they are: they stay until it has written.
    const QByteArray bare = WithoutCarriedMetadata(encoded, format);
    const auto image = OpenOutput(bare, format);
    // The colour profile has been read with the rest, and is written back as it was.
    if (format == TPicFormat::Jpeg) {
        FitXmpIntoJpeg(meta.Xmp);
    }
    image->setExifData(meta.Exif);
    image->setXmpData(meta.Xmp);
    if (format != TPicFormat::Webp) {  // the library holds WebP to EXIF and XMP
        image->setIptcData(meta.Iptc);
        image->setComment(meta.Comment);
    }
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
    return QByteArray(reinterpret_cast<const char*>(written.pData_),
                      static_cast<qsizetype>(written.size_));
}

TMetadata ReadChosen(const QString& metadataFrom, TMetadataKeep keep) {
    return keep == TMetadataKeep::None ? TMetadata() : ReadPhoto(metadataFrom);
}

void ApplyChoices(TMetadata& meta, const TMetadataSettings& filled, QSize pixels) {
    const bool hadMakerEntries = HasMakerEntries(meta.Exif);
    if (filled.Keep == TMetadataKeep::CopyrightOnly) {
        KeepCopyrightOnly(meta);
    }
    if (filled.RemoveLocation) {
        RemoveLocation(meta);
    }
    if (filled.RemoveSerials) {
        RemoveSerials(meta);
    }
    RemovePreviews(meta);
    if (!HasMakerEntries(meta.Exif) &&
        (hadMakerEntries || filled.RemoveLocation || filled.RemoveSerials)) {
        RemoveMakerNoteBlock(meta.Exif);
    }
    RemoveTiffLayout(meta.Exif);
    WriteUserFields(meta, filled);
    MakeIptcUtf8(meta.Iptc);
    MakeUpright(meta, pixels);
}

QString Reason(const std::exception& e) {
    return QString::fromLocal8Bit(e.what()).trimmed();
}

}  // namespace

bool WriteOutputMetadata(QByteArray& file, TPicFormat format, const QString& metadataFrom,
                         const TMetadataSettings& filled, QSize pixels, QString* error) {
    if (format == TPicFormat::Gif || format == TPicFormat::Bmp) {
        return true;
    }
    auto fail = [error](const QString& sentence) {
        if (error) {
            *error = sentence;
        }
        return false;
    };
    if (LibraryType(format) == Exiv2::ImageType::none) {
        return fail(QStringLiteral("Metadata cannot be written into a %1 file.")
                        .arg(FormatExtension(format).mid(1).toUpper()));
    }
    SetUpLibrary();
    TMetadata meta;
    try {
        meta = ReadChosen(metadataFrom, filled.Keep);
    } catch (const std::exception& e) {
        // The library's errors and what its readers throw on damaged entries alike.
        return fail(QStringLiteral("The metadata of %1 could not be read: %2.")
                        .arg(metadataFrom, Reason(e)));
    }
    try {
        ApplyChoices(meta, filled, pixels);
        file = Rewritten(file, format, std::move(meta));
        return true;
    } catch (const std::exception& e) {
        return fail(QStringLiteral("The metadata could not be written into the %1 file: %2.")
                        .arg(FormatExtension(format).mid(1).toUpper(), Reason(e)));
    }
}

}  // namespace imaging
