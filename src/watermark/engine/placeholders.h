#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// What a watermark text can quote of one photo.
struct TPhotoFacts {
    QString FileBase;    // {file}: the photo's file name without its extension
    QDateTime Taken;     // {date}: when it was taken (EXIF); invalid when unknown
    QDateTime FileDate;  // {date} of a photo without a date taken: its file's date
    QString Camera;      // {camera}: make and model
    QString Artist;      // {artist}
    QString Copyright;   // {copyright}
    int Position = 0;    // {n}: its place in the batch, from 1; 0 when unknown

    bool operator==(const TPhotoFacts&) const = default;
};

// The facts of the photo in `sourcePath` (the user's file), from the EXIF block read with
// it. Tags are cut to a sensible length and freed of control characters.
TPhotoFacts ReadPhotoFacts(const QString& sourcePath, const QByteArray& exifBlock, int position);

// The placeholders a text may hold, as the picker offers them.
const QStringList& PlaceholderNames();

// Replaces {file}, {date} (or {date:format}, Qt date format; `dateFormat` when none is
// given), {camera}, {artist}, {copyright} and {n} by the photo's values; a value the photo
// lacks is empty. "{{" and "}}" stand for single braces. Anything else in braces, and a
// brace left open, stays as typed.
QString ResolvePlaceholders(const QString& text, const TPhotoFacts& facts,
                            const QString& dateFormat);

// Whether the text changes from photo to photo.
bool HasPlaceholders(const QString& text);
