#include "imaging/jpegturn.h"

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <memory>

#include "imaging/exifedit.h"

namespace imaging {
namespace {

// A move as the 2x2 matrix it applies to pixel coordinates (x right, y down), leaving out
// the shift that keeps the picture in place: {a, b, c, d} maps (x, y) to
// (a x + b y, c x + d y).
using TMatrix = std::array<int, 4>;

struct TMove {
    TGridOp Op;
    TMatrix Matrix;
};

constexpr std::array<TMove, 8> kMoves{{
    {TGridOp::None, {1, 0, 0, 1}},
    {TGridOp::HFlip, {-1, 0, 0, 1}},
    {TGridOp::VFlip, {1, 0, 0, -1}},
    {TGridOp::Transpose, {0, 1, 1, 0}},
    {TGridOp::Transverse, {0, -1, -1, 0}},
    {TGridOp::Rot90, {0, -1, 1, 0}},
    {TGridOp::Rot180, {-1, 0, 0, -1}},
    {TGridOp::Rot270, {0, 1, -1, 0}},
}};

TMatrix MatrixOf(TGridOp op) {
    for (const TMove& move : kMoves) {
        if (move.Op == op) {
            return move.Matrix;
        }
    }
    return kMoves[0].Matrix;
}

// `second` after `first`.
TMatrix Then(const TMatrix& first, const TMatrix& second) {
    const auto& [a, b, c, d] = second;
    const auto& [e, f, g, h] = first;
    return {a * e + b * g, a * f + b * h, c * e + d * g, c * f + d * h};
}

// What brings a picture stored with that EXIF orientation upright, as the loader does.
TGridOp UprightOp(int orientation) {
    switch (orientation) {
        case 2:
            return TGridOp::HFlip;
        case 3:
            return TGridOp::Rot180;
        case 4:
            return TGridOp::VFlip;
        case 5:
            return TGridOp::Transpose;
        case 6:
            return TGridOp::Rot90;
        case 7:
            return TGridOp::Transverse;
        case 8:
            return TGridOp::Rot270;
        default:
            return TGridOp::None;
    }
}

int TurboOp(TGridOp op) {
    switch (op) {
        case TGridOp::HFlip:
            return TJXOP_HFLIP;
        case TGridOp::VFlip:
            return TJXOP_VFLIP;
        case TGridOp::Transpose:
            return TJXOP_TRANSPOSE;
        case TGridOp::Transverse:
            return TJXOP_TRANSVERSE;
        case TGridOp::Rot90:
            return TJXOP_ROT90;
        case TGridOp::Rot180:
            return TJXOP_ROT180;
        case TGridOp::Rot270:
            return TJXOP_ROT270;
        default:
            return TJXOP_NONE;
    }
}

int Byte(const QByteArray& bytes, qsizetype at) {
    return static_cast<unsigned char>(bytes.at(at));
}

int Word(const QByteArray& bytes, qsizetype at) {
    return (Byte(bytes, at) << 8) | Byte(bytes, at + 1);
}

// One marker segment of a JPEG header: its marker byte and where its payload lies.
struct TSegment {
    int Marker = 0;
    qsizetype Payload = 0;  // offset of the first byte after the length
    qsizetype Length = 0;   // of the payload
};

// Walks the header segments from the start of image to the first scan, calling `visit` for
// each until it returns false. False when the bytes break off or are no JPEG.
template <typename Visit>
bool WalkHeader(const QByteArray& jpeg, Visit visit) {
    if (jpeg.size() < 4 || Byte(jpeg, 0) != 0xFF || Byte(jpeg, 1) != 0xD8) {
        return false;
    }
    qsizetype at = 2;
    while (at + 1 < jpeg.size()) {
        if (Byte(jpeg, at) != 0xFF) {
            return false;
        }
        int marker = Byte(jpeg, at + 1);
        at += 2;
        if (marker == 0xFF) {  // fill bytes before a marker
            --at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // no payload
        }
        if (at + 2 > jpeg.size()) {
            return false;
        }
        const int length = Word(jpeg, at);
        if (length < 2 || at + length > jpeg.size()) {
            return false;
        }
        if (!visit(TSegment{marker, at + 2, length - 2})) {
            return true;
        }
        if (marker == 0xDA) {
            return true;
        }
        at += length;
    }
    return false;
}

struct TTurboHandle {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct TTurboBuffer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

const QByteArray kExifHeader("Exif\0\0", 6);

}  // namespace

TGridOp UprightThenTurn(int orientation, int degrees) {
    const TGridOp turn = degrees > 0   ? TGridOp::Rot270
                         : degrees < 0 ? TGridOp::Rot90
                                       : TGridOp::None;
    const TMatrix both = Then(MatrixOf(UprightOp(orientation)), MatrixOf(turn));
    for (const TMove& move : kMoves) {
        if (move.Matrix == both) {
            return move.Op;
        }
    }
    return TGridOp::None;  // the eight moves are closed under composition; not reached
}

bool SwapsSides(TGridOp op) {
    return MatrixOf(op)[0] == 0;
}

std::optional<TJpegLayout> ReadJpegLayout(const QByteArray& jpeg) {
    std::optional<TJpegLayout> layout;
    const bool walked = WalkHeader(jpeg, [&](const TSegment& s) {
        const bool sequential = s.Marker == 0xC0 || s.Marker == 0xC1 || s.Marker == 0xC9;
        const bool progressive = s.Marker == 0xC2 || s.Marker == 0xCA;
        const bool otherFrame = s.Marker >= 0xC3 && s.Marker <= 0xCF && s.Marker != 0xC4 &&
                                s.Marker != 0xC8 && s.Marker != 0xCC;
        if (otherFrame || s.Marker == 0xDA) {
            return false;  // lossless or hierarchical, or a scan before any frame
        }
        if (!sequential && !progressive) {
            return true;
        }
        const qsizetype p = s.Payload;
        if (s.Length < 6) {
            return false;
        }
        const int precision = Byte(jpeg, p);
        const int height = Word(jpeg, p + 1);
        const int width = Word(jpeg, p + 3);
        const int components = Byte(jpeg, p + 5);
        if (precision != 8 || height == 0 || width == 0 || components < 1 || components > 4 ||
            s.Length < 6 + 3 * components) {
            return false;
        }
        int maxH = 1;
        int maxV = 1;
        for (int c = 0; c < components; ++c) {
            const int factors = Byte(jpeg, p + 6 + 3 * static_cast<qsizetype>(c) + 1);
            const int h = factors >> 4;
            const int v = factors & 15;
            if (h < 1 || h > 4 || v < 1 || v > 4) {
                return false;
            }
            maxH = std::max(maxH, h);
            maxV = std::max(maxV, v);
        }
        // A picture of one component is coded in single blocks, whatever factors it states.
        layout = TJpegLayout{{width, height},
                             components == 1 ? QSize(8, 8) : QSize(8 * maxH, 8 * maxV),
                             components,
                             progressive};
        return false;
    });
    return walked ? layout : std::nullopt;
}

bool FitsMcuGrid(TGridOp op, const TJpegLayout& layout) {
    const bool wholeColumns = layout.Size.width() % layout.Mcu.width() == 0;
    const bool wholeRows = layout.Size.height() % layout.Mcu.height() == 0;
    switch (op) {
        case TGridOp::None:
        case TGridOp::Transpose:
            return true;  // partial MCUs stay at the right and bottom
        case TGridOp::HFlip:
        case TGridOp::Rot270:
            return wholeColumns;  // the right edge goes left, or to the top
        case TGridOp::VFlip:
        case TGridOp::Rot90:
            return wholeRows;  // the bottom edge goes up, or to the left
        case TGridOp::Transverse:
        case TGridOp::Rot180:
            return wholeColumns && wholeRows;
    }
    return false;
}

std::optional<QByteArray> TransformJpeg(const QByteArray& jpeg, TGridOp op, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const std::optional<TJpegLayout> layout = ReadJpegLayout(jpeg);
    if (!layout) {
        return fail(QStringLiteral("not a JPEG whose blocks can be moved"));
    }
    if (!FitsMcuGrid(op, *layout)) {
        return fail(QStringLiteral("its size does not fit the JPEG block grid for that turn"));
    }
    // One handle per call: the library keeps its state in it.
    const std::unique_ptr<void, TTurboHandle> handle(tjInitTransform());
    if (!handle) {
        return fail(QString::fromUtf8(tjGetErrorStr2(nullptr)));
    }
    tjtransform transform{};
    transform.op = TurboOp(op);
    // Never trim: a move that would lose edge pixels is refused by the library as well.
    transform.options = TJXOPT_PERFECT | (layout->Progressive ? TJXOPT_PROGRESSIVE : 0);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // A warning means damaged data: the decoder would make something of it, the transform
    // would carry the damage.
    const int flags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
    const int rc =
        tjTransform(handle.get(), reinterpret_cast<const unsigned char*>(jpeg.constData()),
                    static_cast<unsigned long>(jpeg.size()), 1, &out, &outSize, &transform, flags);
    const std::unique_ptr<unsigned char, TTurboBuffer> owned(out);
    if (rc != 0 || !out) {
        return fail(QString::fromUtf8(tjGetErrorStr2(handle.get())));
    }
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
}

namespace {

// The first EXIF segment; nullopt when the header has none. False when there is no header.
bool FindExif(const QByteArray& jpeg, std::optional<TSegment>& exif) {
    return WalkHeader(jpeg, [&](const TSegment& s) {
        if (s.Marker == 0xE1 && jpeg.mid(s.Payload, kExifHeader.size()) == kExifHeader) {
            exif = s;
            return false;
        }
        return s.Marker != 0xDA;
    });
}

}  // namespace

QByteArray JpegExifBlock(const QByteArray& jpeg) {
    std::optional<TSegment> exif;
    return FindExif(jpeg, exif) && exif ? jpeg.mid(exif->Payload, exif->Length) : QByteArray();
}

bool FixTurnedMetadata(QByteArray& jpeg, QSize newSize) {
    std::optional<TSegment> exif;
    if (!FindExif(jpeg, exif)) {
        return false;
    }
    if (!exif) {
        return true;
    }
    const QByteArray block = jpeg.mid(exif->Payload, exif->Length);
    std::optional<QByteArray> edited = ExifSetOrientation(block, 1);
    if (edited) {
        if (auto sized = ExifSetPixelDimensions(*edited, newSize)) {
            edited = sized;
        }
    }
    // A segment holds at most 65533 bytes after its length.
    if (!edited || edited->size() > 0xFFFF - 2) {
        return true;
    }
    const qsizetype length = edited->size() + 2;
    QByteArray header;
    header.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    jpeg.replace(exif->Payload - 2, exif->Length + 2, header + *edited);
    return true;
}

}  // namespace imaging
