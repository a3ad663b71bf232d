/*
 * Reads and stores the save panel's settings in the config's common section. OutputFormats is the
 * one table for both directions. On reading, a stored key is matched against each entry's Key. On
 * writing, the chosen format is looked up and its Key is stored.
 */
#include "saveupload/engine/savesettings.h"

#include <QRegularExpression>
#include <algorithm>

#include "core/btconfig.h"

const std::vector<TOutputFormat>& OutputFormats() {
    static const std::vector<TOutputFormat> formats = {
        {imaging::TPicFormat::Jpeg, QStringLiteral("JPEG"), QStringLiteral("jpeg"), true},
        {imaging::TPicFormat::Png, QStringLiteral("PNG"), QStringLiteral("png"), false},
        {imaging::TPicFormat::Webp, QStringLiteral("WebP"), QStringLiteral("webp"), true},
        {imaging::TPicFormat::Unknown, QStringLiteral("As is"), QStringLiteral("asis"), false},
    };
    return formats;
}

const TOutputFormat& OutputFormatOf(imaging::TPicFormat format) {
    const auto& formats = OutputFormats();
    const auto found =
        std::find_if(formats.begin(), formats.end(),
                     [format](const TOutputFormat& f) { return f.Format == format; });
    // A format missing from the table falls back to the first entry, JPEG, so its key "jpeg" is
    // what gets stored.
    return found != formats.end() ? *found : formats.front();
}

namespace {

// A part of the template as an edit of the panel would hold it.
QString TemplatePart(const TBTConfig& config, const QString& key, const QString& def, int limit) {
    // Slashes, control characters and DEL are removed before the text is cut. The limit therefore
    // counts only kept characters, so "a/b" becomes "ab".
    static const QRegularExpression refused(QStringLiteral("[/\\x00-\\x1f\\x7f]"));
    return config.ReadString(kCommonSection, key, def).remove(refused).left(limit);
}

}  // namespace

TSaveSettings ReadSaveSettings(const TBTConfig& config) {
    TSaveSettings s;
    s.Prefix = TemplatePart(config, kSavePrefix, s.Prefix, kPrefixLength);
    s.FileName = TemplatePart(config, kSaveFileName, s.FileName, kFileNameLength);
    s.Suffix = TemplatePart(config, kSaveSuffix, s.Suffix, kSuffixLength);
    // Only "1" after trimming turns renaming on. A missing value or any other text leaves it off.
    s.Rename = config.ReadString(kCommonSection, kSaveRename, QString()).trimmed() == u"1";
    const QString key = config.ReadString(kCommonSection, kSaveFormat, QString()).trimmed();
    // The comparison ignores letter case. An unknown or missing key leaves the default Format.
    for (const TOutputFormat& f : OutputFormats()) {
        if (key.compare(f.Key, Qt::CaseInsensitive) == 0) {
            s.Format = f.Format;
        }
    }
    bool ok = false;
    // An empty or non-numeric value fails toInt and keeps the default quality. A number is
    // clamped, so 150 becomes 100 and 0 becomes 1.
    const int quality = config.ReadString(kCommonSection, kSaveQuality, QString()).toInt(&ok);
    if (ok) {
        s.Quality = std::clamp(quality, 1, 100);
    }
    return s;
}

void WriteSaveSettings(TBTConfig& config, const TSaveSettings& settings, bool flush) {
    config.KeepString(kCommonSection, kSavePrefix, settings.Prefix);
    config.KeepString(kCommonSection, kSaveFileName, settings.FileName);
    config.KeepString(kCommonSection, kSaveSuffix, settings.Suffix);
    config.KeepString(kCommonSection, kSaveRename,
                      settings.Rename ? QStringLiteral("1") : QStringLiteral("0"));
    config.KeepString(kCommonSection, kSaveFormat, OutputFormatOf(settings.Format).Key);
    config.KeepString(kCommonSection, kSaveQuality, QString::number(settings.Quality));
    // Without `flush`, the kept values stay in the config until something else calls Flush.
    if (flush) {
        config.Flush();
    }
}
