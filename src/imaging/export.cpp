#include "imaging/export.h"

#include <QFile>
#include <QFileInfo>
#include <vips/vips8>

#include <optional>

#include "core/fsutil.h"
#include "imaging/exportsize.h"
#include "imaging/jpegquality.h"
#include "imaging/metadataout.h"
#include "imaging/screensharpen.h"
#include "imaging/sizelimit.h"
#include "imaging/srgbcolour.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

namespace {

// What the header of a photo's file says, read without decoding its pixels.
struct TFileFacts {
    TPicFormat Format = TPicFormat::Unknown;
    QSize Size;  // as the user sees it
    bool Upright = true;
    QByteArray Profile;
    qint64 Bytes = 0;
};

std::optional<TFileFacts> ReadFacts(const QString& path, TLoadBy by, QString* error) {
    TFileFacts facts;
    facts.Format = by == TLoadBy::Extension ? FormatFromExtension(path) : TPicFormat::Unknown;
    if (facts.Format == TPicFormat::Unknown) {
        facts.Format = FormatFromContent(path);
    }
    const std::optional<QSize> size = ReadPictureSize(path);
    if (facts.Format == TPicFormat::Unknown || !size) {
        // The loader says best what is wrong with the file.
        TPicture picture;
        if (!picture.Load(path, by, error)) {
            return std::nullopt;
        }
        facts.Size = picture.Size();
        facts.Format = picture.SourceFormat();
    } else {
        facts.Size = *size;
    }
    facts.Bytes = FileSizeOf(path);
    if (facts.Format == TPicFormat::Bmp) {
        return facts;  // no profile, no orientation
    }
    try {
        const vips::VImage header = OpenWithVips(facts.Format, NativePath(path));
        facts.Upright = ExifOrientation(header) <= 1;
        if (header.get_typeof("icc-profile-data") != 0) {
            size_t length = 0;
            const void* data = header.get_blob("icc-profile-data", &length);
            facts.Profile =
                QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(length));
        }
    } catch (const std::exception& e) {
        if (error) {
            *error = QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), VipsErrorText(e));
        }
        return std::nullopt;
    }
    return facts;
}

bool MetadataChanges(const TMetadataSettings& m) {
    return m.Keep != TMetadataKeep::All || m.RemoveLocation || m.RemoveSerials ||
           !m.Artist.isEmpty() || !m.Copyright.isEmpty() || !m.Credit.isEmpty() ||
           !m.Contact.isEmpty();
}

bool Converts(const TOutputSettings& output, const TFileFacts& facts) {
    return output.Colour == TColourMode::ConvertToSrgb && IsForeignProfile(facts.Profile);
}

bool HasQuality(TPicFormat format) {
    return format == TPicFormat::Jpeg || format == TPicFormat::Webp || format == TPicFormat::Heif;
}

bool Limited(const TExportRequest& r) {
    return r.Output.LimitKB > 0 && (r.Format == TPicFormat::Jpeg || r.Format == TPicFormat::Webp);
}

qint64 LimitBytes(const TOutputSettings& output) {
    return static_cast<qint64>(output.LimitKB) * 1024;
}

// Whether the file already holds the pixels the output would: its own format, at the quality
// asked for (a WebP's or HEIF's cannot be read, so those are always encoded), upright, at
// its own size and colours, unsharpened.
bool PixelsStay(const TExportRequest& r, const TFileFacts& facts, QSize target) {
    if (facts.Format != r.Format || r.Format == TPicFormat::Webp || r.Format == TPicFormat::Heif ||
        !facts.Upright || target != facts.Size || r.Output.Sharpen != TSharpen::Off ||
        Converts(r.Output, facts)) {
        return false;
    }
    return r.Format != TPicFormat::Jpeg || EstimateJpegQuality(r.Path) == r.Quality;
}

TExportResult Failed(const QString& why) {
    TExportResult result;
    result.Error = why;
    return result;
}

QString NameOf(const TExportRequest& r) {
    return QFileInfo(r.Path).fileName();
}

// The file's own bytes with the output's metadata; nullopt when they are over the limit and
// the photo must be encoded to fit.
std::optional<TExportResult> KeepPixels(const TExportRequest& r, const TFileFacts& facts,
                                        const QString& metadataFrom) {
    QFile file;
    QString why;
    if (!OpenForReading(file, r.Path, &why)) {
        return Failed(QStringLiteral("Cannot read %1: %2").arg(DisplayPath(r.Path), why));
    }
    TExportResult result;
    result.Bytes = file.readAll();
    if (result.Bytes.size() != facts.Bytes) {
        return Failed(
            QStringLiteral("Cannot read %1: %2").arg(DisplayPath(r.Path), file.errorString()));
    }
    if (!ApplyMetadataStep(result.Bytes, r.Format, metadataFrom, r.Output.Metadata, facts.Size,
                           &why)) {
        return Failed(QStringLiteral("%1: %2").arg(NameOf(r), why));
    }
    if (Limited(r) && result.Bytes.size() > LimitBytes(r.Output)) {
        return std::nullopt;
    }
    result.Quality = r.Format == TPicFormat::Jpeg ? r.Quality : 0;
    result.Pixels = facts.Size;
    return result;
}

TEncoding EncodingAt(int quality, const TExportRequest& r, QSize pixels) {
    TEncoding encoding;
    encoding.Quality = quality;
    if (r.Format == TPicFormat::Jpeg) {
        const TProgressive p = r.Output.Progressive;
        encoding.Progressive =
            p == TProgressive::On ||
            (p == TProgressive::Auto && std::max(pixels.width(), pixels.height()) <= 2048);
        encoding.Chroma = quality >= 90 ? TChroma::Full : TChroma::Halved;
    }
    return encoding;
}

// Draws the marks over the picture, sized for the size it has now.
bool DrawMarks(TPicture& picture, const TMarkedFrom& marks, QSize baseSize, QString* why) {
    if (picture.Size() == baseSize) {
        return picture.ComposeOver(marks.Overlays, why);
    }
    // The marks' automatic colours read the photo at its new size: the pixels are made
    // once, for them and for the file.
    const QImage pixels = picture.ToQImage(why);
    if (pixels.isNull()) {
        return false;
    }
    why->clear();
    std::vector<TPhotoOverlay> overlays = marks.Source->OverlaysFor(pixels, why);
    if (overlays.empty() && !why->isEmpty()) {
        return false;
    }
    picture.SetPixels(pixels);
    return picture.ComposeOver(std::move(overlays), why);
}

// The pixels of the output, up to the encode: colours, size, sharpness, marks.
bool MakePixels(const TExportRequest& r, const TMarkedFrom* marks, QSize own, QSize target,
                TPicture& picture, QString* why) {
    // A marked copy at its own size, or with marks that can be drawn for another, starts
    // from the pixels before its marks. Marks that cannot be drawn again (a batch from an
    // older version) are resampled with the photo they are on, and grow or shrink with it.
    const bool redraw = marks && (target == own || marks->Source);
    if (!picture.Load(redraw ? marks->Base : r.Path, redraw ? TLoadBy::Extension : r.LoadBy, why,
                      TAccess::Sequential)) {
        return false;
    }
    const QSize baseSize = picture.Size();
    if (target != picture.Size()) {
        picture.Resample(target.width(), target.height());
    }
    // Converted once resampled, the colours are the same for a fraction of the pixels at a
    // web size. The marks go on after the conversion, so that their colours are the
    // output's own: a white mark stays white.
    if (r.Output.Colour == TColourMode::ConvertToSrgb && !ConvertToSrgb(picture, why)) {
        return false;
    }
    if (!SharpenForScreen(picture, r.Output.Sharpen, why)) {
        return false;
    }
    return !redraw || DrawMarks(picture, *marks, baseSize, why);
}

// The photo encoded at the quality asked for, or under the limit at the highest that fits.
TExportResult Encode(const TExportRequest& r, TPicture& picture, const QString& metadataFrom) {
    const QSize pixels = picture.Size();
    auto encode = [&](int quality, QString* why) {
        QByteArray bytes = picture.Encode(r.Format, EncodingAt(quality, r, pixels), why);
        if (!bytes.isEmpty() &&
            !ApplyMetadataStep(bytes, r.Format, metadataFrom, r.Output.Metadata, pixels, why)) {
            bytes.clear();
        }
        return bytes;
    };
    TExportResult result;
    result.Pixels = pixels;
    if (!Limited(r)) {
        QString why;
        result.Bytes = encode(r.Quality, &why);
        result.Quality = HasQuality(r.Format) ? r.Quality : 0;
        result.Error =
            result.Bytes.isEmpty() ? QStringLiteral("%1: %2").arg(NameOf(r), why) : QString();
        return result;
    }
    // Each try encodes the same pixels: they are made once, here.
    picture.SetVips(picture.Vips().copy_memory());
    const TFitted fitted =
        FitInLimit(encode, r.Quality, r.Output.QualityFloor, LimitBytes(r.Output));
    if (!fitted.Fits()) {
        return Failed(
            fitted.Error.isEmpty()
                ? QStringLiteral("%1 does not fit in %2 KB even at quality %3")
                      .arg(NameOf(r))
                      .arg(r.Output.LimitKB)
                      .arg(std::clamp(r.Output.QualityFloor, 1, std::clamp(r.Quality, 1, 100)))
                : QStringLiteral("%1: %2").arg(NameOf(r), fitted.Error));
    }
    result.Bytes = fitted.Bytes;
    result.Quality = fitted.Quality;
    return result;
}

TExportResult Export(const TExportRequest& r) {
    EnsureStarted();
    QString why;
    const std::optional<TFileFacts> facts = ReadFacts(r.Path, r.LoadBy, &why);
    if (!facts) {
        return Failed(why);
    }
    const QString metadataFrom = r.MetadataFrom.isEmpty() ? r.Path : r.MetadataFrom;
    const QSize target = ExportTarget(facts->Size, r.Output.Size);
    if (PixelsStay(r, *facts, target)) {
        if (std::optional<TExportResult> kept = KeepPixels(r, *facts, metadataFrom)) {
            return *kept;
        }
    }
    const TMarkedFrom* marks = r.Marks && r.Marks->HoldsFor(r.Path) ? r.Marks.get() : nullptr;
    TPicture picture;
    if (!MakePixels(r, marks, facts->Size, target, picture, &why)) {
        return Failed(why.startsWith(QLatin1String("Cannot read"))
                          ? why
                          : QStringLiteral("%1: %2").arg(NameOf(r), why));
    }
    return Encode(r, picture, metadataFrom);
}

bool WritesMetadata(TPicFormat format) {
    return format == TPicFormat::Jpeg || format == TPicFormat::Png || format == TPicFormat::Webp;
}

}  // namespace

TExportResult ExportPhoto(const TExportRequest& request) {
    try {
        return Export(request);
    } catch (const std::exception& e) {
        return Failed(QStringLiteral("%1: %2").arg(NameOf(request), VipsErrorText(e)));
    }
}

bool OutputChanges(const QString& path, TPicFormat format, const TOutputSettings& output) {
    if (MetadataChanges(output.Metadata) || output.Sharpen != TSharpen::Off) {
        return true;
    }
    const std::optional<TFileFacts> facts = ReadFacts(path, TLoadBy::Content, nullptr);
    if (!facts) {
        return true;  // the export says what is wrong with it
    }
    const bool overLimit = output.LimitKB > 0 &&
                           (format == TPicFormat::Jpeg || format == TPicFormat::Webp) &&
                           facts->Bytes > LimitBytes(output);
    return overLimit || ExportTarget(facts->Size, output.Size) != facts->Size ||
           Converts(output, *facts);
}

bool ApplyMetadataStep(QByteArray& file, TPicFormat format, const QString& metadataFrom,
                       const TMetadataSettings& filled, QSize pixels, QString* error) {
    if (!WritesMetadata(format)) {
        return true;
    }
    return WriteOutputMetadata(file, format, metadataFrom, filled, pixels, error);
}

}  // namespace imaging
