#pragma once

#include <QString>
#include <QStringList>

namespace imaging {

// What a photo says about itself: the title, description and keywords its author (or their
// cataloguing program) wrote into the file. Empty where the file says nothing.
struct TPhotoCaptions {
    QString Title;
    QString Description;
    QStringList Keywords;
};

// The limits a photo's own texts are held to, whatever the file holds.
constexpr int kCaptionTitleMax = 255;              // characters
constexpr int kCaptionDescriptionMax = 64 * 1024;  // characters
constexpr int kCaptionKeywordMax = 255;            // characters of one keyword
constexpr int kCaptionKeywordsMax = 200;           // keywords

// Reads the captions of the picture file at `path` (the user's original: working copies may
// not carry all of its metadata). Each field comes from the first of these that gives it:
//   title:       XMP dc:title (its x-default text, else its first language),
//                IPTC ObjectName, EXIF XPTitle;
//   description: XMP dc:description (likewise), IPTC Caption-Abstract, EXIF ImageDescription
//                (unless it is a camera's stock text such as "OLYMPUS DIGITAL CAMERA"),
//                EXIF XPSubject;
//   keywords:    XMP dc:subject, IPTC Keywords, EXIF XPKeywords (split at ';').
// XMP is UTF-8, the XP tags UTF-16; IPTC follows its CodedCharacterSet and, without one, is
// read as UTF-8 where its bytes are valid UTF-8 and as Latin-1 otherwise, and so is EXIF's
// ImageDescription. Control characters go (a description keeps its line breaks), texts are
// trimmed and cut to the limits above, and keywords repeated (in any case) are kept once.
// A file that cannot be read, or holds no such metadata, gives empty captions; this never
// throws. It decodes no pixels, yet opens the file: run it on a worker for a batch.
TPhotoCaptions ReadPhotoCaptions(const QString& path);

}  // namespace imaging
