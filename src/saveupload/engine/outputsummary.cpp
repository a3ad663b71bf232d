/*
 * Builds the one-line summary of a photo's output settings from pieces. SizeText gives the size as
 * words, and MetadataParts gives what the metadata settings remove or add. OutputSummary gathers
 * colour, size, metadata, sharpening, limit and progressive pieces in that order and joins them.
 */
#include "saveupload/engine/outputsummary.h"

#include <QStringList>

using namespace imaging;

namespace {

// The Original case breaks out to the return below the switch, as does any mode the switch does
// not list.
QString SizeText(const TExportSize& size) {
    switch (size.Mode) {
        case TSizeMode::LongEdge:
            return QStringLiteral("long edge %1").arg(size.Edge);
        case TSizeMode::ShortEdge:
            return QStringLiteral("short edge %1").arg(size.Edge);
        case TSizeMode::FitInside:
            return QStringLiteral("fit in %1\u00d7%2").arg(size.Width).arg(size.Height);
        case TSizeMode::Megapixels:
            // Uses 'g' with four significant digits, so 12.3456 shows as "12.35 MP".
            return QStringLiteral("%1 MP").arg(size.Megapixels, 0, 'g', 4);
        case TSizeMode::Original:
            break;
    }
    return QStringLiteral("original size");
}

// The list may be empty: keeping all metadata with no removals and no credits adds nothing to the
// summary.
QStringList MetadataParts(const TMetadataSettings& m) {
    QStringList parts;
    if (m.Keep == TMetadataKeep::None) {
        parts << QStringLiteral("no metadata");
    } else if (m.Keep == TMetadataKeep::CopyrightOnly) {
        parts << QStringLiteral("copyright only");
    }
    // With nothing kept there is no location or serial number left to take out.
    if (m.Keep != TMetadataKeep::None) {
        if (m.RemoveLocation) {
            parts << QStringLiteral("no location");
        }
        if (m.RemoveSerials) {
            parts << QStringLiteral("no serials");
        }
    }
    if (!m.Artist.isEmpty() || !m.Copyright.isEmpty() || !m.Credit.isEmpty() ||
        !m.Contact.isEmpty()) {
        parts << QStringLiteral("your credits");
    }
    return parts;
}

}  // namespace

QString OutputSummary(const TOutputSettings& s) {
    QStringList parts;
    parts << (s.Colour == TColourMode::ConvertToSrgb ? QStringLiteral("sRGB")
                                                     : QStringLiteral("own profile"));
    parts << SizeText(s.Size);
    // Shown only when a resize applies, since the original size never grows.
    if (s.Size.Mode != TSizeMode::Original && !s.Size.DontEnlarge) {
        parts << QStringLiteral("may enlarge");
    }
    parts << MetadataParts(s.Metadata);
    // Indexed by TSharpen's numeric value. The empty first entry is never used, because Off is
    // tested out below.
    static const char* const sharpen[] = {"", "sharpen low", "sharpen standard", "sharpen high"};
    if (s.Sharpen != TSharpen::Off) {
        parts << QLatin1String(sharpen[static_cast<int>(s.Sharpen)]);
    }
    if (s.LimitKB > 0) {
        parts << QStringLiteral("at most %1 KB").arg(s.LimitKB);
    }
    // A Progressive value other than On or Off adds no piece.
    if (s.Progressive == TProgressive::On) {
        parts << QStringLiteral("progressive");
    } else if (s.Progressive == TProgressive::Off) {
        parts << QStringLiteral("not progressive");
    }
    // For example, {"own profile", "original size", "no metadata"} becomes "own profile · original
    // size · no metadata".
    return parts.join(QStringLiteral(" \u00b7 "));
}
