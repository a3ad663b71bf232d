#pragma once

#include <QString>
#include <vector>

#include "imaging/formats.h"

class TBTConfig;

// A format the Save panel offers for the saved photos.
struct TOutputFormat {
    imaging::TPicFormat Format;
    QString Name;     // as the panel shows it
    QString Key;      // as the settings file keeps it
    bool HasQuality;  // a lossy format: the quality setting applies
};

// JPEG (the first, the default), PNG, WebP, and "As is" (Unknown): each photo's file
// copied byte for byte, whatever its format and quality.
const std::vector<TOutputFormat>& OutputFormats();
// The entry of `format`; the first one for a format not offered.
const TOutputFormat& OutputFormatOf(imaging::TPicFormat format);

// What the Save panel keeps from one run of the program to the next (the folder is kept on
// its own, when the user picks it).
struct TSaveSettings {
    QString Prefix;
    QString FileName = QStringLiteral("%N");
    QString Suffix = QStringLiteral("_BT");
    bool Rename = false;  // the rename panel is open, so the template names the files
    imaging::TPicFormat Format = imaging::TPicFormat::Jpeg;
    int Quality = 90;
};

// The limits the panel's edits hold the template's parts to.
constexpr int kPrefixLength = 6;
constexpr int kFileNameLength = 32;
constexpr int kSuffixLength = 6;

// The settings as the file has them. The file may have been edited by hand: a part of the
// template loses what an edit would never take (a "/", control characters, characters past
// its limit), an unknown format reads as JPEG and the quality is held to 1..100.
TSaveSettings ReadSaveSettings(const TBTConfig& config);

// Stores them; `flush` writes the file at once, otherwise they go with the next write.
void WriteSaveSettings(TBTConfig& config, const TSaveSettings& settings, bool flush);
