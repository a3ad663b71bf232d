#include "imaging/phototurn.h"

#include <QFile>
#include <QSize>

#include <optional>
#include <utility>

#include "core/fsutil.h"
#include "imaging/exifedit.h"
#include "imaging/formats.h"
#include "imaging/jpegturn.h"
#include "imaging/picture.h"
#include "imaging/vipsinit.h"
#include "imaging/vipsqimage.h"

namespace imaging {
namespace {

// More bytes than any JPEG of that many pixels needs, even at quality 100 without
// subsampling; a larger file is read by the decoder, which streams it.
qint64 JpegByteBound(QSize size) {
    return static_cast<qint64>(size.width()) * size.height() * 8 + (16 << 20);
}

// The format the photo is read as: its extension's, else its content's (as TPicture::Load).
TPicFormat ReadFormat(const QString& path) {
    const TPicFormat byName = FormatFromExtension(path);
    return byName != TPicFormat::Unknown ? byName : FormatFromContent(path);
}

struct TJpegHead {
    QSize Stored;
    int Orientation = 1;
};

// What the loader would see of the file: the size as stored and the EXIF orientation it
// applies. Nullopt where it refuses the file or its size is past the pixel limit, which the
// decoding way then reports as it always has.
std::optional<TJpegHead> ReadHead(const QString& path) {
    EnsureStarted();
    try {
        const vips::VImage image = OpenWithVips(TPicFormat::Jpeg, NativePath(path));
        TJpegHead head{{image.width(), image.height()}, ExifOrientation(image)};
        if (!PixelLimitProblem(head.Stored).isEmpty()) {
            return std::nullopt;
        }
        return head;
    } catch (const std::exception&) {
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<QByteArray> ReadBounded(const QString& path, qint64 bound) {
    const qint64 size = FileSizeOf(path);
    if (size < 0 || size > bound) {
        return std::nullopt;
    }
    QFile file;
    if (!OpenForReading(file, path)) {
        return std::nullopt;
    }
    QByteArray bytes = file.read(bound + 1);
    if (bytes.size() != size) {
        return std::nullopt;  // changed while it was read
    }
    return bytes;
}

// A resolution in inches or centimetres stays as it is, as the image library keeps it
// through a decoded turn. One without such a unit, which gives only the shape of a pixel,
// follows the quarter turn as a decoded turn has it, into the EXIF block. False when it
// cannot be written.
bool TurnAspectOnlyResolution(QByteArray& turned, const QByteArray& sourceBytes,
                              const QString& source) {
    std::optional<TResolutionTag> tag = ExifReadResolution(JpegExifBlock(sourceBytes));
    if (!tag) {
        tag = JfifReadResolution(source);
    }
    if (!tag || tag->Unit == 2 || tag->Unit == 3) {
        return true;
    }
    std::swap(tag->XNum, tag->YNum);
    std::swap(tag->XDen, tag->YDen);
    return WriteResolutionTag(turned, *tag, nullptr);
}

// The turned JPEG, moved on its coefficients; nullopt where the move does not fit the block
// grid or anything about the file asks for the decoder.
std::optional<QByteArray> TurnedBlocks(const QString& source, int degrees) {
    if (ReadFormat(source) != TPicFormat::Jpeg || FormatFromContent(source) != TPicFormat::Jpeg ||
        PathKind(source) != TPathKind::File) {
        return std::nullopt;
    }
    const std::optional<TJpegHead> head = ReadHead(source);
    if (!head) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = ReadBounded(source, JpegByteBound(head->Stored));
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<TJpegLayout> layout = ReadJpegLayout(*bytes);
    const TGridOp op = UprightThenTurn(head->Orientation, degrees);
    if (!layout || layout->Size != head->Stored || !FitsMcuGrid(op, *layout)) {
        return std::nullopt;
    }
    std::optional<QByteArray> turned = TransformJpeg(*bytes, op, nullptr);
    if (!turned ||
        !FixTurnedMetadata(*turned, SwapsSides(op) ? head->Stored.transposed() : head->Stored) ||
        !TurnAspectOnlyResolution(*turned, *bytes, source)) {
        return std::nullopt;
    }
    return turned;
}

bool TurnDecoded(const QString& source, const QString& target, int degrees, QString* error) {
    TPicture picture;
    if (!picture.Load(source, TLoadBy::Extension, error, TAccess::Random)) {
        return false;
    }
    picture.SetExifOrientationNormal();
    picture.Rotate(degrees);
    picture.SwapExifPixelDimensions();
    return picture.SaveWorkCopy(target, WorkCopyEncoding(source, picture.SourceFormat()), error);
}

}  // namespace

bool TurnPhoto(const QString& source, const QString& target, int degrees, QString* error,
               TTurnPath* path, TTurnWays ways) {
    if (ways == TTurnWays::BlocksWhereTheyFit && FormatFromExtension(target) == TPicFormat::Jpeg) {
        if (const std::optional<QByteArray> turned = TurnedBlocks(source, degrees)) {
            if (path) {
                *path = TTurnPath::Blocks;
            }
            return WriteFileReplacing(target, *turned, error);
        }
    }
    if (path) {
        *path = TTurnPath::Decoded;
    }
    return TurnDecoded(source, target, degrees, error);
}

}  // namespace imaging
