#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>

#include "imaging/formats.h"
#include "imaging/overlay.h"

namespace vips {
class VImage;
}

namespace imaging {

enum class TLoadBy {
    Extension,  // the decoder the file name's extension names (content when the extension is
                // unknown)
    Content,    // the decoder the file's first bytes call for
};

enum class TAccess {
    Random,      // any operation; the pixels are decoded whole on first use
    Sequential,  // top-to-bottom pipelines only (resample, save): decoding overlaps the work
};

// The size a resample to w x h gives a picture of `source` size: a dimension of -1 follows
// the picture's proportions (integer arithmetic, truncated), 0 keeps the picture's own
// size in that direction, and a result below 1 becomes 1.
QSize ResampleTarget(QSize source, int w, int h);

// How a picture is written: `Quality` (1..100; 75 when out of range) is that of a JPEG, a
// lossy WebP or a HEIF; a WebP can be written without loss instead. A TIFF is always
// written without loss. `Fast` is for the program's own working copies: a PNG is then
// compressed as little as pays, as the copy is read again soon and never kept.
//
// A JPEG can be written `Progressive` (a coarse whole picture first, refined as it arrives),
// and with its colour at full resolution or halved each way; Auto halves it below quality 90.
enum class TChroma { Auto, Full, Halved };
struct TEncoding {
    int Quality = 75;
    bool Lossless = false;
    bool Fast = false;
    bool Progressive = false;
    TChroma Chroma = TChroma::Auto;
};

// The format a rotated or resized photo's working copy is written in: its own format, so a
// PNG stays a PNG and a TIFF a TIFF, except the formats whose writer loses detail (HEIF,
// WebP), which become PNG: the pixels are then encoded with loss only once, when they leave
// the program. A JPEG stays a JPEG. Unknown stays Unknown.
TPicFormat WorkCopyFormat(TPicFormat source);

// The format a watermarked photo's working copy is written in: a JPEG stays a JPEG (one
// encode at about its own quality, the quick way), every other photo becomes a PNG, which
// keeps the marked pixels without loss for whatever the photo is saved as later.
TPicFormat WatermarkCopyFormat(TPicFormat source);

// How a working copy is encoded, from its source file: a JPEG at about the quality it was
// stored with, every lossless format quickly (see TEncoding::Fast). Reads the source's
// header, so it belongs with the rest of a photo's work.
TEncoding WorkCopyEncoding(const QString& source, TPicFormat sourceFormat);

// One picture in memory with the metadata read with it (EXIF, ICC profile). A picture is
// loaded as the user sees it: an EXIF orientation other than 1 turns (or mirrors) the pixels
// upright, and the metadata then says orientation 1 with the pixel dimensions to match, so
// whatever is drawn on it and saved is the right way up in every viewer. Operations are lazy
// where the
// library allows, so a damaged file may only fail when its pixels are needed (Save,
// ToQImage); every failure comes back as false with a message, never as a crash.
class TPicture {
public:
    TPicture();
    ~TPicture();
    TPicture(TPicture&&) noexcept;
    TPicture& operator=(TPicture&&) noexcept;

    bool Load(const QString& path, TLoadBy by = TLoadBy::Extension, QString* error = nullptr,
              TAccess access = TAccess::Random);

    bool IsNull() const;
    int Width() const;
    int Height() const;
    QSize Size() const { return {Width(), Height()}; }
    TPicFormat SourceFormat() const;  // the format the picture was read from

    // Lanczos-3 resample by the rules of ResampleTarget().
    void Resample(int w, int h);
    // A quarter turn: +90 counter-clockwise, -90 clockwise.
    void Rotate(int degrees);
    void SetExifOrientationNormal();
    void SwapExifPixelDimensions();

    // Saves in the format the path's extension names, with the metadata read with the
    // picture; JPEG at `jpegQuality` (1..100). Writes a temporary file beside the target and
    // renames it into place, so a failed save leaves no partial file.
    bool Save(const QString& path, int jpegQuality, QString* error = nullptr) const;
    bool Save(const QString& path, TEncoding encoding, QString* error = nullptr) const;
    // The same for a working copy of the program's own: `error` then says what went wrong
    // without naming that file, which the user never sees (a photo cut short in the middle
    // fails here, while its pixels stream through).
    bool SaveWorkCopy(const QString& path, int jpegQuality, QString* error) const;
    bool SaveWorkCopy(const QString& path, TEncoding encoding, QString* error) const;
    // The file Save would write in `format`, as bytes; empty on failure.
    QByteArray Encode(TPicFormat format, TEncoding encoding, QString* error = nullptr) const;

    // 8-bit RGB picture: Format_RGB888, or Format_ARGB32_Premultiplied when it has alpha.
    QImage ToQImage(QString* error = nullptr) const;
    // Draws the overlays over the photo as its rows stream through, when the picture is saved
    // or read: decoding, drawing and encoding overlap and no full-size copy is made. The size
    // and metadata stay.
    bool ComposeOver(std::vector<TPhotoOverlay> overlays, QString* error = nullptr);

    // Replaces the pixels (and size) with `image`, keeping the metadata. Packed RGB888
    // pixels are shared rather than copied (copy-on-write keeps both sides safe).
    void SetPixels(const QImage& image);
    static TPicture FromQImage(const QImage& image);

    // The raw EXIF block carried with the picture (empty when there is none).
    QByteArray ExifBlock() const;

    // For the image layer's own steps (colour, sharpening), which work on the library's
    // image itself: the image behind the picture, and one made from it in its place. What
    // the old image reads (a composition's marks, pixels lent by a QImage) stays alive.
    const vips::VImage& Vips() const;
    void SetVips(const vips::VImage& image);

private:
    void TurnUpright(int orientation);

    struct TImpl;
    std::unique_ptr<TImpl> d;
};

}  // namespace imaging
