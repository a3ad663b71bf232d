/*
 * TPicture keeps one libvips image in `d`, together with the format it was read as, whether its
 * rows may only be read once in order, a QImage whose memory the image may read in place, the
 * overlay jobs a composition reads lazily, and the resolution the source stated. Load picks the
 * format by extension or content, rejects non-files and oversized pictures, reads BMP through Qt
 * and everything else through libvips, and then turns the photo upright by its EXIF orientation.
 * Resample, Rotate, ComposeOver and SetPixels each replace `d->Image`. SaveWorkCopy writes to a
 * hidden temporary file beside the target, adds a resolution tag where needed, and renames the
 * file over the target, so a failed save leaves the target untouched.
 */
#include "imaging/picture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "core/fsutil.h"
#include "imaging/exifedit.h"
#include "imaging/jpegquality.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {

using vips::VImage;

namespace {

// The metadata field that holds the raw EXIF block; ExifBlock reads it and ReplaceExif writes it.
const char* const kExifField = "exif-data";

// Sequential access lets the loader stream rows top to bottom, but the image cannot then be read
// out of order; Load and Rotate switch to random access before any turn.
VImage LoadWithVips(TPicFormat format, const QByteArray& name, TAccess access) {
    // Truncated files are errors, not pictures padded with grey.
    return OpenWithVips(format, name,
                        VImage::option()
                            ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                            ->set("access", access == TAccess::Sequential ? VIPS_ACCESS_SEQUENTIAL
                                                                          : VIPS_ACCESS_RANDOM));
}

// A picture that can be written as JPEG or BMP: 8-bit, no alpha (transparency onto white).
VImage Opaque8Bit(VImage image) {
    // Transparency is composited onto white so that JPEG and BMP, which have no alpha, show
    // transparent areas as white.
    if (image.has_alpha()) {
        image = image.flatten(VImage::option()->set("background", std::vector<double>{255}));
    }
    // Deeper formats (16-bit, float) are converted to 8-bit grey or 8-bit sRGB, chosen by the band
    // count left after flattening.
    if (image.format() != VIPS_FORMAT_UCHAR) {
        const bool grey = image.bands() == 1;
        image = image.colourspace(grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
    }
    return image;
}

// The name the library picks a format's writer by; BMP has none (Qt writes it).
const char* SaverSuffix(TPicFormat format) {
    // Returns nullptr for BMP and Unknown; Encode checks for that before writing, and SaveWorkCopy
    // handles BMP separately and rejects Unknown earlier.
    switch (format) {
        case TPicFormat::Jpeg:
            return ".jpg";
        case TPicFormat::Png:
            return ".png";
        case TPicFormat::Gif:
            return ".gif";
        case TPicFormat::Tiff:
            return ".tif";
        case TPicFormat::Webp:
            return ".webp";
        case TPicFormat::Heif:
            return ".heic";
        default:
            return nullptr;
    }
}

// `av1`: a HEIF file is written as AVIF (named .avif), with the AV1 codec.
vips::VOption* SaveOptions(TPicFormat format, TEncoding encoding, bool av1 = false) {
    // Any quality outside 1..100, including an unset 0, falls back to 75; for example, 0 gives 75
    // and 101 gives 75.
    const int quality = encoding.Quality >= 1 && encoding.Quality <= 100 ? encoding.Quality : 75;
    vips::VOption* options = VImage::option();
    switch (format) {
        case TPicFormat::Jpeg:
            // Progressive output follows the encoding. Chroma Auto sets no subsample mode, leaving
            // the library's default.
            options->set("Q", quality)->set("interlace", encoding.Progressive);
            if (encoding.Chroma != TChroma::Auto) {
                options->set("subsample_mode", encoding.Chroma == TChroma::Full
                                                   ? VIPS_FOREIGN_SUBSAMPLE_OFF
                                                   : VIPS_FOREIGN_SUBSAMPLE_ON);
            }
            return options;
        // The compression codec is the only difference between AVIF and HEIC output; both use the
        // same quality.
        case TPicFormat::Heif:
            return options->set("Q", quality)
                ->set("compression",
                      av1 ? VIPS_FOREIGN_HEIF_COMPRESSION_AV1 : VIPS_FOREIGN_HEIF_COMPRESSION_HEVC);
        case TPicFormat::Webp:
            // Lossless WebP ignores the quality setting.
            return encoding.Lossless ? options->set("lossless", true) : options->set("Q", quality);
        case TPicFormat::Tiff:
            // TIFF is always written with deflate, whatever the encoding asks for.
            return options->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE);
        case TPicFormat::Png:
            // Level 1 writes a photo several times faster than the default 6, for a file
            // about a third larger.
            return encoding.Fast ? options->set("compression", 1) : options;
        default:
            return options;
    }
}

// The picture as the format's writer takes it.
VImage Saveable(const VImage& image, TPicFormat format) {
    // Only JPEG and BMP need an opaque 8-bit image; the other writers take the image as it is.
    return format == TPicFormat::Jpeg || format == TPicFormat::Bmp ? Opaque8Bit(image) : image;
}

// The file is created in the target's own folder so the later rename stays on one filesystem.
// Auto-removal is off because `temp` is destroyed on return, and the file must outlive it. Callers
// remove the file on every failure path.
QString TempNameBeside(const QString& path, QString* error) {
    QTemporaryFile temp(QFileInfo(path).absolutePath() + QStringLiteral("/.brontail-XXXXXX.tmp"));
    temp.setAutoRemove(false);
    if (!temp.open()) {
        if (error) {
            *error = temp.errorString();
        }
        return QString();
    }
    return temp.fileName();
}

// QTemporaryFile creates files readable only by their owner, so the usual owner-write, all-read
// mode is set before the rename. The rename replaces any existing target; errno is read straight
// after it fails, and the temporary file is deleted.
bool MoveIntoPlace(const QString& temp, const QString& path, QString* error) {
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temp).constData(), NativePath(path).constData()) != 0) {
        if (error) {
            *error = QString::fromLocal8Bit(strerror(errno));
        }
        QFile::remove(temp);
        return false;
    }
    return true;
}

}  // namespace

// The overlays a streaming composition draws; lives as long as the picture that uses it.
struct TComposeJob {
    std::vector<TPhotoOverlay> Overlays;
};

namespace {
// Called for each output region. `seq` is the input region opened by vips_start_one. The rows are
// copied across, the output memory is wrapped in a QImage, and DrawOverlays paints onto it using
// the region's rectangle so it knows where in the whole picture the strip lies. Returning -1 marks
// the region as failed.
int ComposeGenerate(VipsRegion* out, void* seq, void*, void* job, gboolean*) {
    auto* in = static_cast<VipsRegion*>(seq);
    const VipsRect* r = &out->valid;
    if (vips_region_prepare(in, r) != 0) {
        return -1;
    }
    // Three bytes per pixel holds because ComposeOver hands in only 3-band 8-bit sRGB; a region
    // 100 pixels wide copies 300 bytes per row.
    const size_t rowBytes = static_cast<size_t>(r->width) * 3;
    for (int y = 0; y < r->height; ++y) {
        std::memcpy(VIPS_REGION_ADDR(out, r->left, r->top + y),
                    VIPS_REGION_ADDR(in, r->left, r->top + y), rowBytes);
    }
    // The QImage shares the output region's memory, using its real row stride, so drawing into it
    // writes straight into the pixels libvips returns.
    QImage strip(VIPS_REGION_ADDR(out, r->left, r->top), r->width, r->height,
                 static_cast<qsizetype>(VIPS_REGION_LSKIP(out)), QImage::Format_RGB888);
    DrawOverlays(strip, QRect(r->left, r->top, r->width, r->height),
                 static_cast<TComposeJob*>(job)->Overlays);
    return 0;
}
}  // namespace

namespace {

std::optional<TResolutionTag> OwnResolution(const std::optional<TResolutionTag>& tag,
                                            TPicFormat format) {
    // The image library carries a resolution in inches or centimetres by itself; one without
    // a unit, or in a unit it does not know, it would write as 72 or 25.4 per inch. A JPEG
    // gets the tag as the source had it.
    if (format != TPicFormat::Jpeg || !tag || tag->Unit == 2 || tag->Unit == 3) {
        return std::nullopt;
    }
    return tag;
}

}  // namespace

// Every TPicture owns one TImpl. A failed Load resets it to these defaults, which makes the
// picture null.
struct TPicture::TImpl {
    VImage Image;
    TPicFormat Format = TPicFormat::Unknown;
    bool Sequential = false;  // pixels can only be read top to bottom, once
    QImage Backing;           // pixels Image reads in place, when it came from a QImage
    // What a streaming composition reads while it runs.
    std::vector<std::shared_ptr<TComposeJob>> Jobs;
    std::vector<VImage> ComposeInputs;
    // The resolution the source file states, carried into what is written from it.
    std::optional<TResolutionTag> Resolution;
};

TPicture::TPicture() : d(std::make_unique<TImpl>()) {}
TPicture::~TPicture() = default;
TPicture::TPicture(TPicture&&) noexcept = default;
TPicture& TPicture::operator=(TPicture&&) noexcept = default;

// A zero dimension keeps the source's size on that axis. A negative one is derived from the other
// so the aspect ratio is kept, and two negatives keep the source size. For example, 4000×3000 with
// w=800, h=-1 gives th = 800·3000/4000 = 600. The 64-bit products avoid overflow, a zero source
// side gives 0, and clamping then lifts every result to at least 1 and caps it at VIPS_MAX_COORD.
QSize ResampleTarget(QSize source, int w, int h) {
    const qint64 sw = source.width();
    const qint64 sh = source.height();
    qint64 tw = w == 0 ? sw : w;
    qint64 th = h == 0 ? sh : h;
    if (tw < 0 && th >= 0) {
        tw = sh > 0 ? th * sw / sh : 0;
    } else if (th < 0 && tw >= 0) {
        th = sw > 0 ? tw * sh / sw : 0;
    } else if (tw < 0 && th < 0) {
        tw = sw;
        th = sh;
    }
    return {static_cast<int>(std::clamp<qint64>(tw, 1, VIPS_MAX_COORD)),
            static_cast<int>(std::clamp<qint64>(th, 1, VIPS_MAX_COORD))};
}

// HEIF and WebP working copies are written as PNG; every other format keeps its own.
TPicFormat WorkCopyFormat(TPicFormat source) {
    return source == TPicFormat::Heif || source == TPicFormat::Webp ? TPicFormat::Png : source;
}

// A watermarked copy stays JPEG only for JPEG sources; everything else becomes PNG.
TPicFormat WatermarkCopyFormat(TPicFormat source) {
    return source == TPicFormat::Jpeg ? TPicFormat::Jpeg : TPicFormat::Png;
}

// Fast asks for PNG compression level 1. A JPEG keeps roughly its estimated original quality, or
// 75 when the estimate is not positive.
TEncoding WorkCopyEncoding(const QString& source, TPicFormat sourceFormat) {
    TEncoding encoding;
    encoding.Fast = true;
    if (sourceFormat == TPicFormat::Jpeg) {
        const int estimate = EstimateJpegQuality(source);
        encoding.Quality = estimate > 0 ? estimate : 75;
    }
    return encoding;
}

bool TPicture::Load(const QString& path, TLoadBy by, QString* error, TAccess access) {
    EnsureStarted();
    // TLoadBy::Extension tries the extension first. Otherwise, or when the extension is unknown,
    // the file's content decides.
    TPicFormat format = by == TLoadBy::Extension ? FormatFromExtension(path) : TPicFormat::Unknown;
    if (format == TPicFormat::Unknown) {
        format = FormatFromContent(path);
    }
    // Clearing `*d` on failure leaves the picture null even if an earlier Load had succeeded.
    auto fail = [&](const QString& why) {
        if (error) {
            *error = QStringLiteral("Cannot read %1: %2").arg(DisplayPath(path), why);
        }
        *d = TImpl{};
        return false;
    };
    if (const TPathKind kind = PathKind(path); kind != TPathKind::File) {
        // A folder, a device or a pipe is there, but holds no picture to read.
        return fail(kind == TPathKind::Folder  ? QStringLiteral("it is a folder")
                    : kind == TPathKind::Other ? QStringLiteral("not a regular file")
                                               : QStringLiteral("no such file"));
    }
    if (format == TPicFormat::Unknown) {
        return fail(QStringLiteral("not a %1 picture").arg(KnownFormatNames()));
    }
    // When the size cannot be read up front, no limit is checked here, and the loader reports any
    // problem itself.
    if (const std::optional<QSize> size = ReadPictureSize(path)) {
        if (const QString problem = PixelLimitProblem(*size); !problem.isEmpty()) {
            return fail(problem);
        }
    }
    // BMP is read by Qt's reader and converted to a libvips image.
    if (format == TPicFormat::Bmp) {
        QFile file;
        QString why;
        if (!OpenForReading(file, path, &why)) {
            return fail(why);
        }
        QImageReader reader(&file, "bmp");
        const QImage image = reader.read();
        if (image.isNull()) {
            return fail(reader.errorString());
        }
        d->Image = QImageToVips(image);
        d->Backing = QImage();
        d->Format = format;
        d->Sequential = false;
        return true;
    }
    try {
        const QByteArray name = NativePath(path);
        d->Image = LoadWithVips(format, name, access);
        const int orientation = ExifOrientation(d->Image);
        // Upright turning reads rows out of order, so an oriented photo requested as sequential is
        // opened again with random access.
        if (orientation > 1 && access == TAccess::Sequential) {
            // A turn reads the rows out of order.
            d->Image = LoadWithVips(format, name, TAccess::Random);
            access = TAccess::Random;
        }
        d->Backing = QImage();
        d->ComposeInputs.clear();
        d->Jobs.clear();
        d->Format = format;
        d->Sequential = access == TAccess::Sequential;
        // EXIF resolution takes precedence; a JPEG without one falls back to its JFIF header.
        d->Resolution = ExifReadResolution(ExifBlock());
        if (!d->Resolution && format == TPicFormat::Jpeg) {
            d->Resolution = JfifReadResolution(path);
        }
        // Resolution is recorded before the turn, so it is the one the file states.
        if (orientation > 1) {
            TurnUpright(orientation);
        }
        return true;
    } catch (const std::exception& e) {
        return fail(VipsErrorText(e));
    }
}

bool TPicture::IsNull() const {
    return d->Image.is_null();
}
int TPicture::Width() const {
    return IsNull() ? 0 : d->Image.width();
}
int TPicture::Height() const {
    return IsNull() ? 0 : d->Image.height();
}
TPicFormat TPicture::SourceFormat() const {
    return d->Format;
}

// Does nothing when the picture is null or the target equals the current size. Each axis gets its
// own scale; for example, 4000×3000 to 800×600 uses 0.2 on both axes.
void TPicture::Resample(int w, int h) {
    if (IsNull()) {
        return;
    }
    const QSize target = ResampleTarget(Size(), w, h);
    if (target == Size()) {
        return;
    }
    const double hscale = static_cast<double>(target.width()) / Width();
    const double vscale = static_cast<double>(target.height()) / Height();
    VImage out = d->Image.resize(
        hscale, VImage::option()->set("vscale", vscale)->set("kernel", VIPS_KERNEL_LANCZOS3));
    // Rounding inside the library can miss by a pixel; the caller asked for exact sizes.
    if (out.width() != target.width() || out.height() != target.height()) {
        // A north-west anchor crops an extra row or column, or fills a missing one by repeating
        // the edge pixels, so the result always has the target size.
        out = out.gravity(VIPS_COMPASS_DIRECTION_NORTH_WEST, target.width(), target.height(),
                          VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    d->Image = out;
}

// Only quarter turns are made. Any positive `degrees` turns counter-clockwise, while zero or
// negative turns clockwise. A sequential image is first copied into memory. The resolution's X and
// Y are swapped because the pixel shape turns with the picture.
void TPicture::Rotate(int degrees) {
    if (IsNull()) {
        return;
    }
    if (d->Sequential) {
        d->Image = d->Image.copy_memory();  // a turn reads the rows out of order
        d->Sequential = false;
    }
    // The library turns clockwise; +90 here is counter-clockwise.
    d->Image = d->Image.rot(degrees > 0 ? VIPS_ANGLE_D270 : VIPS_ANGLE_D90);
    if (d->Resolution) {
        std::swap(d->Resolution->XNum, d->Resolution->YNum);
        std::swap(d->Resolution->XDen, d->Resolution->YDen);
    }
}

// Returns a copy of the EXIF bytes, or an empty array when the picture is null or has no EXIF
// field.
QByteArray TPicture::ExifBlock() const {
    if (IsNull() || d->Image.get_typeof(kExifField) == 0) {
        return QByteArray();
    }
    size_t size = 0;
    const void* data = d->Image.get_blob(kExifField, &size);
    return QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

const VImage& TPicture::Vips() const {
    return d->Image;
}

void TPicture::SetVips(const VImage& image) {
    d->Image = image;
}

namespace {
// Metadata is set on a fresh copy because a libvips image may be shared by other references; the
// blob bytes are copied into that image.
void ReplaceExif(VImage& image, const QByteArray& block) {
    VImage copy = image.copy();
    vips_image_set_blob_copy(copy.get_image(), kExifField, block.constData(),
                             static_cast<size_t>(block.size()));
    image = copy;
}

// The library keeps a parsed text copy of each EXIF tag beside the block and writes those
// copies back over the block when saving, so an edited tag must be edited there too. The
// text reads "6 (Right-top, Short, 1 components, 2 bytes)": the value comes first.
void SetExifTagText(VImage& image, const char* field, long value) {
    // Only the value before the first space is replaced. For example, "6 (Right-top, …)" with
    // value 1 becomes "1 (Right-top, …)". A field that is absent or not text is left alone.
    if (image.get_typeof(field) != VIPS_TYPE_REF_STRING) {
        return;
    }
    const QString text = QString::fromUtf8(image.get_string(field));
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString rest = space < 0 ? QString() : text.mid(space);
    image.set(field, (QString::number(value) + rest).toUtf8().constData());
}

// Returns -1 when the field is absent or not text. The first space-separated token is parsed as a
// number, and text that does not parse gives 0.
long ExifTagValue(const VImage& image, const char* field) {
    if (image.get_typeof(field) != VIPS_TYPE_REF_STRING) {
        return -1;
    }
    return QString::fromUtf8(image.get_string(field)).section(QLatin1Char(' '), 0, 0).toLong();
}
}  // namespace

// Three places are set to orientation 1: the libvips orientation field, the EXIF block, and the
// block's text copy, which the saver would otherwise write back over the edited block.
void TPicture::SetExifOrientationNormal() {
    if (IsNull()) {
        return;
    }
    if (d->Image.get_typeof(VIPS_META_ORIENTATION) != 0) {
        d->Image = d->Image.copy();
        d->Image.set(VIPS_META_ORIENTATION, 1);
    }
    const QByteArray block = ExifBlock();
    if (block.isEmpty()) {
        return;
    }
    if (const auto changed = ExifSetOrientation(block, 1)) {
        ReplaceExif(d->Image, *changed);
        SetExifTagText(d->Image, "exif-ifd0-Orientation", 1);
    }
}

// autorot applies the stored orientation to the pixels, and the orientation is then marked normal.
// Orientations 5 to 8 include a transpose, so width and height trade places and the EXIF pixel
// dimensions are swapped to match; for example, orientation 6 turns 4000×3000 into 3000×4000.
void TPicture::TurnUpright(int orientation) {
    d->Image = d->Image.autorot();
    d->Image = d->Image.copy();
    d->Image.set(VIPS_META_ORIENTATION, 1);
    SetExifOrientationNormal();
    if (orientation >= 5) {
        SwapExifPixelDimensions();
    }
}

// The old text values are read before the block is replaced, then written crosswise so X receives
// the old height. The text copies are changed only when both values were present.
void TPicture::SwapExifPixelDimensions() {
    const QByteArray block = ExifBlock();
    if (block.isEmpty()) {
        return;
    }
    if (const auto changed = ExifSwapPixelDimensions(block)) {
        const long width = ExifTagValue(d->Image, "exif-ifd2-PixelXDimension");
        const long height = ExifTagValue(d->Image, "exif-ifd2-PixelYDimension");
        ReplaceExif(d->Image, *changed);
        if (width >= 0 && height >= 0) {
            SetExifTagText(d->Image, "exif-ifd2-PixelXDimension", height);
            SetExifTagText(d->Image, "exif-ifd2-PixelYDimension", width);
        }
    }
}

// Wraps the JPEG quality in an encoding and adds the "Cannot save" prefix to any error.
bool TPicture::Save(const QString& path, int jpegQuality, QString* error) const {
    return Save(path, TEncoding{jpegQuality, false}, error);
}

// Same as SaveWorkCopy, except that any error is prefixed with the displayed path.
bool TPicture::Save(const QString& path, TEncoding encoding, QString* error) const {
    QString why;
    if (SaveWorkCopy(path, encoding, &why)) {
        return true;
    }
    if (error) {
        *error = QStringLiteral("Cannot save %1: %2").arg(DisplayPath(path), why);
    }
    return false;
}

bool TPicture::SaveWorkCopy(const QString& path, int jpegQuality, QString* error) const {
    return SaveWorkCopy(path, TEncoding{jpegQuality, false}, error);
}

// The format comes from the target's extension; an ".avif" name writes HEIF with AV1. The
// temporary file is removed on each failure before the rename, and the target is only replaced by
// the final rename.
bool TPicture::SaveWorkCopy(const QString& path, TEncoding encoding, QString* error) const {
    const TPicFormat format = FormatFromExtension(path);
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (IsNull()) {
        return fail(QStringLiteral("no picture"));
    }
    if (format == TPicFormat::Unknown) {
        return fail(QStringLiteral("the file name has no picture extension"));
    }
    QString why;
    const QString temp = TempNameBeside(path, &why);
    if (temp.isEmpty()) {
        return fail(why);
    }
    try {
        if (format == TPicFormat::Bmp) {
            if (!VipsToQImage(Saveable(d->Image, format)).save(temp, "BMP")) {
                QFile::remove(temp);
                return fail(QStringLiteral("the BMP writer failed"));
            }
        } else {
            // The suffix picks the libvips writer for the format, and the output goes straight to
            // the temporary file.
            Saveable(d->Image, format)
                .write_to_target(
                    SaverSuffix(format),
                    vips::VTarget::new_to_file(QFile::encodeName(temp).constData()),
                    SaveOptions(format, encoding, QFileInfo(path).suffix().toLower() == u"avif"));
        }
    } catch (const std::exception& e) {
        QFile::remove(temp);
        return fail(VipsErrorText(e));
    }
    // Adds a resolution tag only for a JPEG whose source resolution has no inch or centimetre
    // unit.
    if (const std::optional<TResolutionTag> tag = OwnResolution(d->Resolution, format);
        tag && !WriteResolutionTag(temp, *tag, &why)) {
        QFile::remove(temp);
        return fail(why);
    }
    if (!MoveIntoPlace(temp, path, &why)) {
        return fail(why);
    }
    return true;
}

// Encodes the picture into memory rather than a file. There is no AVIF flag here, so HEIF is
// always encoded with HEVC, and a format without a writer fails with a message.
QByteArray TPicture::Encode(TPicFormat format, TEncoding encoding, QString* error) const {
    auto fail = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return QByteArray();
    };
    if (IsNull()) {
        return fail(QStringLiteral("no picture"));
    }
    try {
        if (format == TPicFormat::Bmp) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!VipsToQImage(Saveable(d->Image, format)).save(&buffer, "BMP")) {
                return fail(QStringLiteral("the BMP writer failed"));
            }
            return bytes;
        }
        if (!SaverSuffix(format)) {
            return fail(QStringLiteral("no writer for that format"));
        }
        void* data = nullptr;
        size_t size = 0;
        Saveable(d->Image, format)
            .write_to_buffer(SaverSuffix(format), &data, &size, SaveOptions(format, encoding));
        QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
        // The buffer libvips returns is allocated by GLib, so it is freed with g_free once it has
        // been copied into `bytes`.
        g_free(data);
        QString why;
        if (const std::optional<TResolutionTag> tag = OwnResolution(d->Resolution, format);
            tag && !WriteResolutionTag(bytes, *tag, &why)) {
            return fail(why);
        }
        return bytes;
    } catch (const std::exception& e) {
        return fail(VipsErrorText(e));
    }
}

// A null picture returns false and sets no error. An empty overlay list returns true and changes
// nothing. The base image is made 3-band 8-bit sRGB, as ComposeGenerate expects.
bool TPicture::ComposeOver(std::vector<TPhotoOverlay> overlays, QString* error) {
    if (IsNull()) {
        return false;
    }
    if (overlays.empty()) {
        return true;
    }
    try {
        VImage base = Opaque8Bit(d->Image);
        if (base.interpretation() != VIPS_INTERPRETATION_sRGB || base.bands() != 3) {
            base = base.colourspace(VIPS_INTERPRETATION_sRGB);
        }
        if (base.format() != VIPS_FORMAT_UCHAR) {
            base = base.cast(VIPS_FORMAT_UCHAR);
        }
        auto job = std::make_shared<TComposeJob>();
        job->Overlays = std::move(overlays);
        // The output is a lazy image: its pixels are produced by ComposeGenerate only when read,
        // and it takes the job as a raw pointer.
        VipsImage* out = vips_image_new();
        if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, base.get_image(), nullptr) !=
                0 ||
            vips_image_generate(out, vips_start_one, ComposeGenerate, vips_stop_one,
                                base.get_image(), job.get()) != 0) {
            // The half-built output is released, and the thrown error is caught below, where its
            // libvips text goes into `error`.
            g_object_unref(out);
            throw vips::VError();
        }
        // The job and its input are kept in `d` so they stay alive for as long as the composed
        // image can still be read.
        d->Jobs.push_back(job);
        d->ComposeInputs.push_back(base);
        d->Image = VImage(out);
        return true;
    } catch (const std::exception& e) {
        if (error) {
            *error = VipsErrorText(e);
        }
        return false;
    }
}

// Returns a null QImage when the picture is null or the conversion fails; the error text is set
// only in the failure case.
QImage TPicture::ToQImage(QString* error) const {
    if (IsNull()) {
        return QImage();
    }
    try {
        return VipsToQImage(d->Image);
    } catch (const std::exception& e) {
        if (error) {
            *error = VipsErrorText(e);
        }
        return QImage();
    }
}

// `backing` receives the QImage whose memory the new libvips image reads in place, and it is kept
// in `d->Backing`. Descriptive metadata fields are copied from the old image onto the new pixels:
// EXIF, ICC profile, XMP, IPTC and orientation.
void TPicture::SetPixels(const QImage& image) {
    EnsureStarted();
    QImage backing;
    VImage pixels = QImageToVips(image, &backing);
    if (!IsNull()) {
        // Keep what describes the photo rather than its pixels: EXIF, colour profile, XMP.
        char** fields = vips_image_get_fields(d->Image.get_image());
        for (char** f = fields; *f; ++f) {
            const bool keep = g_str_has_prefix(*f, "exif-") ||
                              g_str_equal(*f, "icc-profile-data") || g_str_equal(*f, "xmp-data") ||
                              g_str_equal(*f, "iptc-data") ||
                              g_str_equal(*f, VIPS_META_ORIENTATION);
            if (keep) {
                GValue value = G_VALUE_INIT;
                vips_image_get(d->Image.get_image(), *f, &value);
                vips_image_set(pixels.get_image(), *f, &value);
                g_value_unset(&value);
            }
        }
        g_strfreev(fields);
    }
    d->Image = pixels;  // drops the old picture before its backing pixels go
    d->Backing = backing;
    d->Sequential = false;
}

// Builds a picture from a QImage alone; it carries no metadata, since there is no earlier image to
// copy fields from.
TPicture TPicture::FromQImage(const QImage& image) {
    TPicture picture;
    picture.SetPixels(image);
    return picture;
}

}  // namespace imaging
