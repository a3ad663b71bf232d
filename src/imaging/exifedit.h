#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace imaging {

// Edits of an EXIF block as the image library carries it (APP1 payload, "Exif\0\0" first).
// Each returns the changed block, or nullopt when the block cannot be parsed.

std::optional<QByteArray> ExifSetOrientation(const QByteArray& block, int orientation);

// Swaps the EXIF pixel width and height (tags 0xA002 and 0xA003) where both are present.
std::optional<QByteArray> ExifSwapPixelDimensions(const QByteArray& block);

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

}  // namespace imaging
