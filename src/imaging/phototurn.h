#pragma once

#include <QString>

namespace imaging {

// How a photo was turned.
enum class TTurnPath {
    Blocks,   // a JPEG's coefficients moved as they are: no decoding, no loss
    Decoded,  // decoded, turned and encoded again
};

// Which ways a turn may take: benchmarks and comparisons ask for the decoding one alone.
enum class TTurnWays { BlocksWhereTheyFit, DecodeOnly };

// A quarter turn of the photo in `source` as the user sees it (its EXIF orientation applied
// first), by `degrees`: +90 counter-clockwise, -90 clockwise; written to `target` in the
// format its extension names, replacing it whole. The copy says EXIF orientation 1 and
// pixel dimensions to match, and carries the rest of the source's metadata.
//
// A JPEG written as a JPEG whose size fits the JPEG block grid for the move is turned on its
// coefficients: losslessly, as often as the user likes, and progressive if it was. Any other
// photo, and a JPEG the move would have to trim, is decoded, turned and encoded as its
// working copy is (a JPEG at about the quality it was stored with). False, with what went
// wrong in `error` (the working copy not named), when the photo cannot be read or written;
// `path` then says nothing.
bool TurnPhoto(const QString& source, const QString& target, int degrees, QString* error,
               TTurnPath* path = nullptr, TTurnWays ways = TTurnWays::BlocksWhereTheyFit);

}  // namespace imaging
