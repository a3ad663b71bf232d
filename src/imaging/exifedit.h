#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>

namespace imaging {

// Edits of an EXIF block as the image library carries it (APP1 payload, "Exif\0\0" first).
// Each returns the changed block, or nullopt when the block cannot be parsed.

std::optional<QByteArray> ExifSetOrientation(const QByteArray& block, int orientation);

// Swaps the EXIF pixel width and height (tags 0xA002 and 0xA003) where both are present.
std::optional<QByteArray> ExifSwapPixelDimensions(const QByteArray& block);

// Sets the EXIF pixel width and height (tags 0xA002 and 0xA003) to `size` where both are
// present, as the image library does for every picture it writes.
std::optional<QByteArray> ExifSetPixelDimensions(const QByteArray& block, QSize size);

// The EXIF text tags a watermark can quote, as stored (dates as "YYYY:MM:DD HH:MM:SS").
// Empty where the block lacks a tag.
struct TExifTexts {
    QString DateTimeOriginal;
    QString Make;
    QString Model;
    QString Artist;
    QString Copyright;
};

// Reads those tags; nullopt when the block cannot be parsed.
std::optional<TExifTexts> ExifReadTexts(const QByteArray& block);

// A picture's resolution as its file states it: horizontal and vertical pixels per unit as
// stored, and the EXIF unit (1: none, the two figures give only the pixels' aspect; 2: inch;
// 3: centimetre; any other value as the camera wrote it).
struct TResolutionTag {
    uint32_t XNum = 0;
    uint32_t XDen = 1;
    uint32_t YNum = 0;
    uint32_t YDen = 1;
    int Unit = 2;  // what EXIF means when the unit is not given
    bool operator==(const TResolutionTag&) const = default;
};

// The resolution tags of an EXIF block; nullopt when it has none or cannot be parsed.
std::optional<TResolutionTag> ExifReadResolution(const QByteArray& block);

// The density in a JPEG file's JFIF header, its units (0: aspect only, 1: per inch, 2: per
// centimetre) given as the EXIF ones; nullopt when the file has no such header.
std::optional<TResolutionTag> JfifReadResolution(const QString& path);

// Writes the tag into the EXIF of the picture file at `path`, or of the picture file held in
// `bytes`, replacing the resolution tags there. False, with the reason, when it cannot.
bool WriteResolutionTag(const QString& path, const TResolutionTag& tag, QString* error);
bool WriteResolutionTag(QByteArray& bytes, const TResolutionTag& tag, QString* error);

}  // namespace imaging
