#pragma once

#include <QString>

#include "imaging/outputsettings.h"

class TBTConfig;

// Where a photo goes out: the save to disk and the upload keep output settings of their own.
enum class TOutputFor { Save, Upload };

// The sections of "brontail.ini" that keep them, and the one that keeps the credits both
// share (the person's own name and rights do not change with the destination).
inline const QString kSaveOutputSection = QStringLiteral("SaveOutput");
inline const QString kUploadOutputSection = QStringLiteral("UploadOutput");
inline const QString kCreditsSection = QStringLiteral("Credits");

// The limits a value from the file is held to; the dialog's fields take the same.
constexpr int kMinOutputEdge = 16;
constexpr int kMaxOutputEdge = 65535;
constexpr double kMinOutputMegapixels = 0.1;
constexpr double kMaxOutputMegapixels = 500.0;
constexpr int kMinLimitKB = 10;  // or 0: no limit
constexpr int kMaxLimitKB = 100000;
constexpr int kMaxCreditLength = 500;

// What a destination starts with before anything is stored: the upload leaves the location out.
imaging::TOutputSettings DefaultOutputSettings(TOutputFor destination);

// The destination's settings as the file has them, with the credits of section "Credits". The
// file may have been edited by hand: a number outside its range is held to it (a limit below
// 10 KB becomes 10, one of 0 or below none), a word the program does not know and a value that
// is no number read as the default, and a credit loses control characters and what lies past
// its 500 characters.
imaging::TOutputSettings ReadOutputSettings(const TBTConfig& config, TOutputFor destination);

// Stores them, with their credits; `flush` writes the file at once, otherwise they go with
// the next write.
void WriteOutputSettings(TBTConfig& config, TOutputFor destination,
                         const imaging::TOutputSettings& settings, bool flush);

// The credits alone (Artist, Copyright, Credit and Contact of the metadata settings; the rest
// of the value is left as it starts). A watermark file brings its own.
imaging::TMetadataSettings ReadCredits(const TBTConfig& config);
void WriteCredits(TBTConfig& config, const imaging::TMetadataSettings& credits, bool flush);

// A credit as a field or a file may hold it: one line, at most kMaxCreditLength characters.
QString CleanCredit(const QString& text);
