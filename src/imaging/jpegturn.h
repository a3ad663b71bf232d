#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>

namespace imaging {

// The eight ways a picture can lie on its pixel grid: the quarter turns (clockwise) and the
// mirrors. Every EXIF orientation and every chain of turns and flips is one of them.
enum class TGridOp { None, HFlip, VFlip, Transpose, Transverse, Rot90, Rot180, Rot270 };

// The one move that first brings a picture stored with EXIF `orientation` upright (as it is
// loaded) and then gives it a quarter turn of `degrees`: +90 counter-clockwise, -90
// clockwise, 0 none. An orientation outside 1..8 counts as 1.
TGridOp UprightThenTurn(int orientation, int degrees);

// Whether the move swaps width and height.
bool SwapsSides(TGridOp op);

// What a JPEG's frame header says, read without decoding anything.
struct TJpegLayout {
    QSize Size;  // as stored
    QSize Mcu;   // the block of pixels one MCU covers
    int Components = 0;
    bool Progressive = false;
};

// The layout of the JPEG in `jpeg`; nullopt when it is no 8-bit baseline, extended or
// progressive JPEG with a sound frame header (lossless and hierarchical files, 12-bit
// samples, a height left to a later marker).
std::optional<TJpegLayout> ReadJpegLayout(const QByteArray& jpeg);

// Whether the move can be made on the coefficients with every edge pixel kept. Whole MCUs
// move as blocks; a partial MCU may stay only on the right or bottom edge of the result, so
// an edge that the move carries to the left or top must be a whole number of MCUs.
bool FitsMcuGrid(TGridOp op, const TJpegLayout& layout);

// The JPEG in `jpeg` moved by `op` on its DCT coefficients: nothing is decoded or quantized
// again, and the markers of the source (EXIF, ICC, XMP, IPTC, comments) are carried. The
// result is progressive when the source was. Refused, with the reason in `error`, when the
// size does not fit the grid for the move, the data is damaged, or the library cannot do it.
// The EXIF orientation, pixel dimensions and resolution are not touched here: see
// FixTurnedMetadata.
std::optional<QByteArray> TransformJpeg(const QByteArray& jpeg, TGridOp op, QString* error);

// Brings the metadata of a JPEG that `op` moved on its coefficients in line with its
// picture, as a photo turned by decoding has it: EXIF orientation 1 and pixel dimensions of
// the new size. An EXIF block that cannot be parsed is carried as it is. False when the
// bytes hold no JPEG header to edit.
bool FixTurnedMetadata(QByteArray& jpeg, QSize newSize);

// The payload of the JPEG's EXIF segment ("Exif\0\0" first), as the image library carries
// it; empty when there is none.
QByteArray JpegExifBlock(const QByteArray& jpeg);

}  // namespace imaging
