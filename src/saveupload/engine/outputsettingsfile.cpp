/*
 * Reads and writes the output settings of the save and upload destinations, each in its own config
 * section, along with one shared credits section. Reading starts from the destination's defaults,
 * and each key replaces a default only when it parses: words match case-insensitively, flags must
 * be "1" or "0", and numbers are clamped to their ranges. Credits are cleaned of control
 * characters and shortened on both read and write. They are copied into whichever destination is
 * read, so writing either destination's settings rewrites the credits for both.
 */
#include "saveupload/engine/outputsettingsfile.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "core/btconfig.h"

using namespace imaging;

namespace {

// The keys of a destination's section.
const QString kMetadataKey = QStringLiteral("Metadata");
const QString kRemoveLocationKey = QStringLiteral("RemoveLocation");
const QString kRemoveSerialsKey = QStringLiteral("RemoveSerials");
const QString kColourKey = QStringLiteral("Colour");
const QString kSizeKey = QStringLiteral("Size");
const QString kEdgeKey = QStringLiteral("Edge");
const QString kWidthKey = QStringLiteral("Width");
const QString kHeightKey = QStringLiteral("Height");
const QString kMegapixelsKey = QStringLiteral("Megapixels");
const QString kDontEnlargeKey = QStringLiteral("DontEnlarge");
const QString kSharpenKey = QStringLiteral("Sharpen");
const QString kLimitKey = QStringLiteral("LimitKB");
const QString kFloorKey = QStringLiteral("QualityFloor");
const QString kProgressiveKey = QStringLiteral("Progressive");
// The keys of section "Credits".
const QString kArtistKey = QStringLiteral("Artist");
const QString kCopyrightKey = QStringLiteral("Copyright");
const QString kCreditKey = QStringLiteral("Credit");
const QString kContactKey = QStringLiteral("Contact");

// Pairs each enum value with the word stored for it; the first pair doubles as WordOf's fallback.
template <typename E>
using TWords = std::initializer_list<std::pair<E, const char*>>;

// Matching on read ignores case, so a stored "ALL" reads as All.
const TWords<TMetadataKeep> kKeepWords = {{TMetadataKeep::All, "all"},
                                          {TMetadataKeep::CopyrightOnly, "copyright"},
                                          {TMetadataKeep::None, "none"}};
const TWords<TColourMode> kColourWords = {{TColourMode::ConvertToSrgb, "srgb"},
                                          {TColourMode::KeepProfile, "keep"}};
const TWords<TSizeMode> kSizeWords = {{TSizeMode::Original, "original"},
                                      {TSizeMode::LongEdge, "longedge"},
                                      {TSizeMode::ShortEdge, "shortedge"},
                                      {TSizeMode::FitInside, "fitinside"},
                                      {TSizeMode::Megapixels, "megapixels"}};
const TWords<TSharpen> kSharpenWords = {{TSharpen::Off, "off"},
                                        {TSharpen::Low, "low"},
                                        {TSharpen::Standard, "standard"},
                                        {TSharpen::High, "high"}};
const TWords<TProgressive> kProgressiveWords = {
    {TProgressive::Auto, "auto"}, {TProgressive::On, "on"}, {TProgressive::Off, "off"}};

// Linear search; a value missing from the list writes the list's first word instead.
template <typename E>
QString WordOf(const TWords<E>& words, E value) {
    for (const auto& [v, word] : words) {
        if (v == value) {
            return QLatin1String(word);
        }
    }
    return QLatin1String(words.begin()->second);
}

// Any destination other than Save uses the upload section.
const QString& SectionOf(TOutputFor destination) {
    return destination == TOutputFor::Save ? kSaveOutputSection : kUploadOutputSection;
}

// Reads one section's values, each falling back to the default it is given.
class TReader {
public:
    // Holds only references, to the config and the section name, so it must not outlive them;
    // every reader here lives inside one function.
    TReader(const TBTConfig& config, const QString& section) : C(config), S(section) {}

    template <typename E>
    E Word(const QString& key, const TWords<E>& words, E def) const {
        const QString text = Raw(key);
        for (const auto& [value, word] : words) {
            if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return def;
    }
    bool Flag(const QString& key, bool def) const {
        const QString text = Raw(key);
        // Only "1" and "0" count, so "true" or "yes" fall back to def.
        return text == u"1" ? true : text == u"0" ? false : def;
    }
    int Number(const QString& key, int min, int max, int def) const {
        bool ok = false;
        // Parsed as 64-bit and then clamped, so an oversized value such as "99999999999" becomes
        // max instead of overflowing; text like "12abc" fails to parse and gives def.
        const qlonglong n = Raw(key).toLongLong(&ok);
        return ok ? static_cast<int>(std::clamp<qlonglong>(n, min, max)) : def;
    }
    double Real(const QString& key, double min, double max, double def) const {
        bool ok = false;
        // NaN and infinities are refused and give def.
        const double n = Raw(key).toDouble(&ok);
        return ok && std::isfinite(n) ? std::clamp(n, min, max) : def;
    }
    // Not trimmed by Raw; CleanCredit trims instead.
    QString Text(const QString& key) const { return CleanCredit(C.ReadString(S, key, QString())); }

private:
    QString Raw(const QString& key) const { return C.ReadString(S, key, QString()).trimmed(); }
    const TBTConfig& C;
    const QString& S;
};

// No limit, or one the encoder can aim at.
int LimitFrom(const TReader& r, int def) {
    // Zero or below means no limit; a positive value below kMinLimitKB is raised to it. The same
    // rule applies to def when the key is absent.
    const int limit = r.Number(kLimitKey, -1, kMaxLimitKB, def);
    return limit <= 0 ? 0 : std::max(limit, kMinLimitKB);
}

// Written so that the Flag reader reads it back.
QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

TOutputSettings DefaultOutputSettings(TOutputFor destination) {
    // Save uses TOutputSettings' own member defaults, and Upload its separate defaults.
    return destination == TOutputFor::Upload ? UploadOutputDefaults() : TOutputSettings();
}

QString CleanCredit(const QString& text) {
    // Each character 0x00–0x1F and 0x7F becomes a space; the text is then trimmed and cut to
    // kMaxCreditLength. For example, "Ann\tLee\n" becomes "Ann Lee".
    static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f]"));
    return QString(text).replace(control, QStringLiteral(" ")).trimmed().left(kMaxCreditLength);
}

TMetadataSettings ReadCredits(const TBTConfig& config) {
    const TReader r(config, kCreditsSection);
    TMetadataSettings credits;
    credits.Artist = r.Text(kArtistKey);
    credits.Copyright = r.Text(kCopyrightKey);
    credits.Credit = r.Text(kCreditKey);
    credits.Contact = r.Text(kContactKey);
    return credits;
}

void WriteCredits(TBTConfig& config, const TMetadataSettings& credits, bool flush) {
    // Cleaned again on write, so the stored text already passes CleanCredit.
    config.KeepString(kCreditsSection, kArtistKey, CleanCredit(credits.Artist));
    config.KeepString(kCreditsSection, kCopyrightKey, CleanCredit(credits.Copyright));
    config.KeepString(kCreditsSection, kCreditKey, CleanCredit(credits.Credit));
    config.KeepString(kCreditsSection, kContactKey, CleanCredit(credits.Contact));
    // Writing can be batched with a single flush at the end; WriteOutputSettings passes its own
    // flag here, so one flush covers its keys as well.
    if (flush) {
        config.Flush();
    }
}

TOutputSettings ReadOutputSettings(const TBTConfig& config, TOutputFor destination) {
    // Every field starts at the destination's default and changes only where its key reads
    // cleanly.
    TOutputSettings s = DefaultOutputSettings(destination);
    const TReader r(config, SectionOf(destination));
    TMetadataSettings& m = s.Metadata;
    // Credits replace the Metadata credit fields, so both destinations read the same credits.
    const TMetadataSettings credits = ReadCredits(config);
    m.Keep = r.Word(kMetadataKey, kKeepWords, m.Keep);
    m.RemoveLocation = r.Flag(kRemoveLocationKey, m.RemoveLocation);
    m.RemoveSerials = r.Flag(kRemoveSerialsKey, m.RemoveSerials);
    m.Artist = credits.Artist;
    m.Copyright = credits.Copyright;
    m.Credit = credits.Credit;
    m.Contact = credits.Contact;
    s.Colour = r.Word(kColourKey, kColourWords, s.Colour);
    TExportSize& size = s.Size;
    size.Mode = r.Word(kSizeKey, kSizeWords, size.Mode);
    size.Edge = r.Number(kEdgeKey, kMinOutputEdge, kMaxOutputEdge, size.Edge);
    size.Width = r.Number(kWidthKey, kMinOutputEdge, kMaxOutputEdge, size.Width);
    size.Height = r.Number(kHeightKey, kMinOutputEdge, kMaxOutputEdge, size.Height);
    size.Megapixels =
        r.Real(kMegapixelsKey, kMinOutputMegapixels, kMaxOutputMegapixels, size.Megapixels);
    size.DontEnlarge = r.Flag(kDontEnlargeKey, size.DontEnlarge);
    s.Sharpen = r.Word(kSharpenKey, kSharpenWords, s.Sharpen);
    s.LimitKB = LimitFrom(r, s.LimitKB);
    // Clamped to 1..100, so a stored 0 reads back as 1.
    s.QualityFloor = r.Number(kFloorKey, 1, 100, s.QualityFloor);
    s.Progressive = r.Word(kProgressiveKey, kProgressiveWords, s.Progressive);
    return s;
}

void WriteOutputSettings(TBTConfig& config, TOutputFor destination, const TOutputSettings& s,
                         bool flush) {
    const QString& section = SectionOf(destination);
    const auto keep = [&](const QString& key, const QString& value) {
        config.KeepString(section, key, value);
    };
    // Writes mirror the reads: enum words, "1"/"0" flags and plain numbers. Out-of-range numbers
    // are written as they are and clamped on the next read.
    keep(kMetadataKey, WordOf(kKeepWords, s.Metadata.Keep));
    keep(kRemoveLocationKey, Flag(s.Metadata.RemoveLocation));
    keep(kRemoveSerialsKey, Flag(s.Metadata.RemoveSerials));
    keep(kColourKey, WordOf(kColourWords, s.Colour));
    keep(kSizeKey, WordOf(kSizeWords, s.Size.Mode));
    keep(kEdgeKey, QString::number(s.Size.Edge));
    keep(kWidthKey, QString::number(s.Size.Width));
    keep(kHeightKey, QString::number(s.Size.Height));
    // Enough digits to read back the same value, in the C locale's notation.
    keep(kMegapixelsKey, QString::number(s.Size.Megapixels, 'g', 12));
    keep(kDontEnlargeKey, Flag(s.Size.DontEnlarge));
    keep(kSharpenKey, WordOf(kSharpenWords, s.Sharpen));
    keep(kLimitKey, QString::number(s.LimitKB));
    keep(kFloorKey, QString::number(s.QualityFloor));
    keep(kProgressiveKey, WordOf(kProgressiveWords, s.Progressive));
    // Last, so its flush also commits this destination's keys.
    WriteCredits(config, s.Metadata, flush);
}
