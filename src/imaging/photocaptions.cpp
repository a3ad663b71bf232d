#include "imaging/photocaptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStringDecoder>
#include <exiv2/exiv2.hpp>

#include <mutex>
#include <string>
#include "core/fsutil.h"

// What the metadata library says about damaged files: the caller only learns that a photo
// has no captions, so its words are details for a developer, shown with
// QT_LOGGING_RULES="brontail.captions.info=true" and never on standard error by themselves.
Q_LOGGING_CATEGORY(lcCaptions, "brontail.captions", QtWarningMsg)

namespace imaging {
namespace {

void LockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::recursive_mutex*>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}

// The library's XMP toolkit keeps state of its own: it is started once, with a lock, before
// several workers read photos at the same time.
void PrepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        static std::recursive_mutex xmpLock;
        Exiv2::XmpParser::initialize(LockXmp, &xmpLock);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler([](int level, const char* text) {
            const QString line = QString::fromUtf8(text).trimmed();
            if (level >= Exiv2::LogMsg::warn) {
                qCInfo(lcCaptions).noquote() << line;
            } else {
                qCDebug(lcCaptions).noquote() << line;
            }
        });
    });
}

// ---------------------------------------------------------------- text

// At most the bytes `limit` characters can take in UTF-8, cut before a character begins, so
// that a huge field is never decoded whole and a cut never makes valid UTF-8 invalid.
QByteArrayView Capped(const std::string& bytes, int limit) {
    size_t cut = std::min(bytes.size(), static_cast<size_t>(limit) * 4 + 4);
    while (cut > 0 && cut < bytes.size() &&
           (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return QByteArrayView(bytes.data(), static_cast<qsizetype>(cut));
}

QString FromUtf8(QByteArrayView bytes) {
    return QString::fromUtf8(bytes);  // invalid sequences become U+FFFD
}

// Text with no stated character set: most programs write UTF-8, older ones Latin-1, and
// Latin-1 text is almost never valid UTF-8 by accident.
QString Utf8OrLatin1(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Windows' XP tags: UTF-16 little-endian, ending at the first zero.
QString FromUtf16Le(const Exiv2::Value& value, int limit) {
    const long size = std::min(value.size(), static_cast<long>(limit) * 4 + 4);
    std::vector<Exiv2::byte> bytes(static_cast<size_t>(value.size()));
    value.copy(bytes.data(), Exiv2::littleEndian);
    QString text;
    for (long i = 0; i + 1 < size; i += 2) {
        const auto unit = static_cast<char16_t>(bytes[static_cast<size_t>(i)] |
                                                bytes[static_cast<size_t>(i) + 1] << 8);
        if (unit == 0) {
            break;
        }
        text += QChar(unit);
    }
    return text;
}

bool IsDropped(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar(0xFEFF) ||
           c.category() == QChar::Other_Surrogate;  // one left without its pair
}

// The text without control characters, trimmed and cut to `limit` characters. Line breaks
// stay in a description (as plain line feeds) and become spaces elsewhere, as tabs do.
QString Cleaned(QString text, int limit, bool keepLines) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size() && out.size() <= limit; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
        } else if (c == QLatin1Char('\n') && keepLines) {
            out += c;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
        } else if (!IsDropped(c)) {
            out += c;
        }
    }
    out = out.trimmed();
    if (out.size() > limit) {
        qsizetype cut = limit;
        if (out[cut - 1].isHighSurrogate()) {
            --cut;
        }
        out.truncate(cut);
        out = out.trimmed();
    }
    return out;
}

QString Title(const QString& text) {
    return Cleaned(text, kCaptionTitleMax, false);
}
QString Description(const QString& text) {
    return Cleaned(text, kCaptionDescriptionMax, true);
}

// Adds a keyword unless it is empty, already there in some case, or the list is full.
void AddKeyword(QStringList& keywords, QSet<QString>& seen, const QString& raw) {
    const QString keyword = Cleaned(raw, kCaptionKeywordMax, false);
    if (keyword.isEmpty() || keywords.size() >= kCaptionKeywordsMax) {
        return;
    }
    const QString key = keyword.toCaseFolded();
    if (!seen.contains(key)) {
        seen.insert(key);
        keywords << keyword;
    }
}

// What cameras write into ImageDescription by themselves: it says nothing about the photo.
bool IsCameraStockText(const QString& text) {
    static const QStringList stock = {
        QStringLiteral("OLYMPUS DIGITAL CAMERA"),
        QStringLiteral("SONY DSC"),
        QStringLiteral("DIGITAL CAMERA"),
        QStringLiteral("KONICA MINOLTA DIGITAL CAMERA"),
        QStringLiteral("MINOLTA DIGITAL CAMERA"),
        QStringLiteral("EXIF_JPEG_PICTURE"),
        QStringLiteral("DCIM"),
    };
    return stock.contains(text, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- the three sources

// The captions one kind of metadata gives; the reader keeps the first of each field.
struct TSource {
    QString Title;
    QString Description;
    QStringList Keywords;
};

// A language alternative's default text, else its first; an array's first item.
std::string XmpText(const Exiv2::Xmpdatum& datum) {
    if (const auto* alt = dynamic_cast<const Exiv2::LangAltValue*>(&datum.value())) {
        const auto fallback = alt->value_.find("x-default");
        if (fallback != alt->value_.end() && !fallback->second.empty()) {
            return fallback->second;
        }
        for (const auto& entry : alt->value_) {
            if (!entry.second.empty()) {
                return entry.second;
            }
        }
        return {};
    }
    return datum.count() > 1 ? datum.toString(0) : datum.toString();
}

const Exiv2::Xmpdatum* FindXmp(const Exiv2::XmpData& xmp, const char* key) {
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? nullptr : &*it;
}

TSource FromXmp(const Exiv2::XmpData& xmp) {
    TSource source;
    if (const Exiv2::Xmpdatum* title = FindXmp(xmp, "Xmp.dc.title")) {
        source.Title = Title(FromUtf8(Capped(XmpText(*title), kCaptionTitleMax)));
    }
    if (const Exiv2::Xmpdatum* text = FindXmp(xmp, "Xmp.dc.description")) {
        source.Description = Description(FromUtf8(Capped(XmpText(*text), kCaptionDescriptionMax)));
    }
    if (const Exiv2::Xmpdatum* subject = FindXmp(xmp, "Xmp.dc.subject")) {
        QSet<QString> seen;
        const long count = subject->count();
        for (long i = 0; i < count && source.Keywords.size() < kCaptionKeywordsMax; ++i) {
            AddKeyword(source.Keywords, seen,
                       FromUtf8(Capped(subject->toString(i), kCaptionKeywordMax)));
        }
    }
    return source;
}

TSource FromIptc(const Exiv2::IptcData& iptc) {
    // ESC % G declares UTF-8; any other declared set is taken as Latin-1.
    bool declared = false;
    bool utf8 = false;
    const auto charset = iptc.findKey(Exiv2::IptcKey("Iptc.Envelope.CharacterSet"));
    if (charset != iptc.end()) {
        declared = true;
        utf8 = charset->toString() == "\x1b%G";
    }
    const auto decode = [&](const std::string& bytes, int limit) {
        const QByteArrayView capped = Capped(bytes, limit);
        return !declared ? Utf8OrLatin1(capped)
               : utf8    ? FromUtf8(capped)
                         : QString::fromLatin1(capped);
    };
    TSource source;
    QSet<QString> seen;
    for (const Exiv2::Iptcdatum& datum : iptc) {
        if (datum.record() != Exiv2::IptcDataSets::application2) {
            continue;
        }
        const uint16_t tag = datum.tag();
        if (tag == Exiv2::IptcDataSets::ObjectName && source.Title.isEmpty()) {
            source.Title = Title(decode(datum.toString(), kCaptionTitleMax));
        } else if (tag == Exiv2::IptcDataSets::Caption && source.Description.isEmpty()) {
            source.Description = Description(decode(datum.toString(), kCaptionDescriptionMax));
        } else if (tag == Exiv2::IptcDataSets::Keywords) {
            AddKeyword(source.Keywords, seen, decode(datum.toString(), kCaptionKeywordMax));
        }
    }
    return source;
}

const Exiv2::Exifdatum* FindExif(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

TSource FromExif(const Exiv2::ExifData& exif) {
    TSource source;
    if (const Exiv2::Exifdatum* title = FindExif(exif, "Exif.Image.XPTitle")) {
        source.Title = Title(FromUtf16Le(title->value(), kCaptionTitleMax));
    }
    if (const Exiv2::Exifdatum* text = FindExif(exif, "Exif.Image.ImageDescription")) {
        std::string bytes = text->toString();
        bytes.resize(std::min(bytes.size(), bytes.find('\0')));
        const QString description =
            Description(Utf8OrLatin1(Capped(bytes, kCaptionDescriptionMax)));
        if (!IsCameraStockText(description)) {
            source.Description = description;
        }
    }
    if (source.Description.isEmpty()) {
        if (const Exiv2::Exifdatum* subject = FindExif(exif, "Exif.Image.XPSubject")) {
            source.Description = Description(FromUtf16Le(subject->value(), kCaptionDescriptionMax));
        }
    }
    if (const Exiv2::Exifdatum* keywords = FindExif(exif, "Exif.Image.XPKeywords")) {
        QSet<QString> seen;
        const int room = kCaptionKeywordsMax * (kCaptionKeywordMax + 1);
        for (const QString& k : FromUtf16Le(keywords->value(), room).split(QLatin1Char(';'))) {
            AddKeyword(source.Keywords, seen, k);
        }
    }
    return source;
}

// One kind of metadata read on its own, so that a damaged block costs only its own captions.
template <typename Read>
TSource Guarded(const char* kind, Read read) {
    try {
        return read();
    } catch (const std::exception& e) {
        qCInfo(lcCaptions) << kind << "captions not read:" << e.what();
        return {};
    }
}

void TakeMissing(TPhotoCaptions& captions, const TSource& source) {
    if (captions.Title.isEmpty()) {
        captions.Title = source.Title;
    }
    if (captions.Description.isEmpty()) {
        captions.Description = source.Description;
    }
    if (captions.Keywords.isEmpty()) {
        captions.Keywords = source.Keywords;
    }
}

}  // namespace

TPhotoCaptions ReadPhotoCaptions(const QString& path) {
    TPhotoCaptions captions;
    // Only a plain file: a pipe or a device would keep the reader waiting.
    if (PathKind(path) != TPathKind::File) {
        return captions;
    }
    PrepareLibrary();
    Exiv2::Image::AutoPtr image;
    try {
        // Opened as a file by name, never as an address the library might fetch.
        Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(NativePath(path).toStdString()));
        image = Exiv2::ImageFactory::open(std::move(io));
        // Decoding XMP may register the packet's namespaces in the library's one table, which
        // it reads unguarded elsewhere: one photo at a time reads its metadata (a matter of
        // milliseconds beside the thumbnails the workers make at the same time).
        static std::mutex reading;
        const std::lock_guard lock(reading);
        image->readMetadata();
    } catch (const std::exception& e) {
        // Not a format the library knows, or damaged beyond reading: a photo without captions.
        qCInfo(lcCaptions) << "no captions read from" << path << e.what();
        return captions;
    }
    TakeMissing(captions, Guarded("XMP", [&] { return FromXmp(image->xmpData()); }));
    TakeMissing(captions, Guarded("IPTC", [&] { return FromIptc(image->iptcData()); }));
    TakeMissing(captions, Guarded("EXIF", [&] { return FromExif(image->exifData()); }));
    return captions;
}

}  // namespace imaging
