#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

enum class TPicFormat { Unknown, Jpeg, Png, Gif, Bmp, Tiff, Webp, Heif };

// The picture files the program takes in, as file dialog patterns: "*.jpg;*.jpeg;...". A
// dropped file is taken when its extension occurs in this text.
QString KnownPicturePatterns();

// The one file dialog filter for pictures to open: "Known graphic files (*.jpg *.jpeg ...)".
QString KnownPictureFilter();

// "JPEG, PNG, ... or HEIF": the formats the program reads, for messages.
QString KnownFormatNames();

// The extension a file written in `format` gets: ".jpg", ".png", ".webp", ...; empty for
// Unknown.
QString FormatExtension(TPicFormat format);

// Whether the WebP file holds a picture stored without loss (VP8L) rather than a lossy one.
bool IsLosslessWebp(const QString& path);

// The format a file name's extension stands for (case ignored).
TPicFormat FormatFromExtension(const QString& path);

// The format the file's first bytes show; Unknown for a missing, empty or foreign file.
TPicFormat FormatFromContent(const QString& path);

// The format that bytes at the start of a file show; kFormatHeadBytes of them tell every
// format apart.
constexpr int kFormatHeadBytes = 16;
TPicFormat FormatFromBytes(const QByteArray& head);

// Whether the file's content is a picture of one of the formats above.
inline bool IsKnownPicture(const QString& path) {
    return FormatFromContent(path) != TPicFormat::Unknown;
}

// The most pixels a picture may have. A few bytes of header can declare a frame that would
// take gigabytes to decode, so a larger picture is refused before any decoding, and a resize
// may not ask for more either. The user can change it in the settings file.
constexpr qint64 kDefaultPixelLimit = 200'000'000;
qint64 PixelLimit();
void SetPixelLimit(qint64 pixels);  // below 1: back to the default

// Why a picture of this size is refused, "<subject> is WxH, more than ..."; empty when it is
// within the limit.
QString PixelLimitProblem(QSize size, const QString& subject = QStringLiteral("the picture"));

// Width and height as the user sees the picture (an EXIF orientation of a quarter turn swaps
// the stored ones), read from its header without decoding the pixels.
std::optional<QSize> ReadPictureSize(const QString& path);

// Whether a JPEG file holds its end marker after its first scan, that is whether its picture
// data is all there. A file cut short lacks it; the decoder would fill the missing rows with
// grey, or not, depending on how it reads. False too for a file that cannot be read.
bool JpegHasEnd(const QString& path);

}  // namespace imaging
