#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

enum class TPicFormat { Unknown, Jpeg, Png, Gif, Bmp };

// The format a file name's extension stands for (case ignored).
TPicFormat FormatFromExtension(const QString& path);

// The format the file's first bytes show; Unknown for a missing, empty or foreign file.
TPicFormat FormatFromContent(const QString& path);

// The format that bytes at the start of a file show.
TPicFormat FormatFromBytes(const QByteArray& head);

// Whether the file's content is a JPEG, PNG, GIF or BMP picture.
inline bool IsKnownPicture(const QString& path) {
    return FormatFromContent(path) != TPicFormat::Unknown;
}

// The most pixels a picture may have. A few bytes of header can declare a frame that would
// take gigabytes to decode, so a larger picture is refused before any decoding.
constexpr qint64 kPixelLimit = 200'000'000;

// Why a picture of this size is refused; empty when it is within the limit.
QString PixelLimitProblem(QSize size);

// Width and height as stored in the file, read from its header without decoding the pixels.
std::optional<QSize> ReadPictureSize(const QString& path);

}  // namespace imaging
