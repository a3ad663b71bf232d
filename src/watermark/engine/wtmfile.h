#pragma once

#include <QString>

#include "imaging/outputsettings.h"

class TWTMEngine;

// Watermark files (".btwm"): the whole layer stack of the Add Watermark page in a readable
// INI text file, so that a watermark can be kept, carried to another machine and used again
// by the page or by brontail-batch.
//
//   [Watermark]  Format (the file's version), Layers (how many), Dpi (the logical pixels per
//                inch the text was drawn at on the screen it was saved from)
//   [Layer1] ... Kind (Text, Image, TiledText, TiledImage), Text, Picture, Opacity, Size,
//                SizeBy (Area, LongEdge) and LongEdge (both may be missing: Area),
//                Repeat, Align, Enabled, Style (the text style's name); Left and Top (photo
//                pixels) only for a layer with no alignment (Align=0), which stands there on
//                every photo
//   [Layer1.Style] ... the text style's nineteen keys, as the preset file has them, so the
//                file needs no preset of the machine it is opened on; its OffsX and OffsY are
//                the margins an aligned text layer keeps from the photo's edges
//   [Credits]    Artist, Copyright, Credit, Contact: who the marked photos belong to, written
//                into their metadata on the way out; they may hold the text placeholders. A
//                file from before them has none, and an older program passes over them.
//
// The layers are stored in the order they are drawn, bottom first. Format 1 drew the tiled
// layers under all others; a format 1 file is read with its tiled layers first.
// Where the user dragged a layer by hand on one photo belongs to that photo of the batch,
// not to the watermark, and is not kept.
// A picture is stored by path: relative to the file's folder when it lies in or under it,
// else absolute.

inline constexpr int kWatermarkFormat = 2;
inline const QString kWatermarkSuffix = QStringLiteral("btwm");

// Writes the engine's layers and the credits (Artist, Copyright, Credit and Contact of
// `credits`; the value's other fields are the user's choices, not the watermark's, and are not
// kept) to `fileName` (replaced whole). With `copyPictures` each layer's picture is first
// copied beside the file (a picture already there is used as it is), so the file and its
// pictures can be carried together. On failure `error` says why.
bool SaveWatermark(TWTMEngine& engine, const QString& fileName, bool copyPictures,
                   QString* error = nullptr, const imaging::TMetadataSettings& credits = {});

// The credits of a watermark file: Artist, Copyright, Credit and Contact, each one line of at
// most 1000 characters; the rest of the value as it starts. Empty for a file without them, or
// one that cannot be read.
imaging::TMetadataSettings WatermarkCredits(const QString& fileName);

// The layers as SaveWatermark writes them (pictures where they are now), to tell whether the
// page's layers still are those of the file last opened or saved.
QString WatermarkText(TWTMEngine& engine);

// The Dpi a watermark file was saved with, or 0 when it has none (or is no watermark file).
// brontail-batch draws text at it, so that its results match the window's on that screen.
double WatermarkDpi(const QString& fileName);

// Replaces the engine's layers with the file's. A file that cannot be read, is damaged
// (a missing or invalid key, an unknown kind, a picture that cannot be read) or was written
// by a newer version changes nothing and `error` says why.
bool OpenWatermark(TWTMEngine& engine, const QString& fileName, QString* error = nullptr);
