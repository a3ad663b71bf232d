/*
 * Estimates the quality setting a JPEG was saved with. ReadQuantTables walks the marker segments
 * up to the first scan, and ReadDqt stores each quantization table in natural order.
 * EstimateQuality compares the luminance and chrominance tables with the standard tables, scaled
 * for each quality from 100 down to 1, and picks the quality with the smallest sum of squared
 * differences. EstimateJpegQuality chains the two and gives 0 when no usable table is found.
 */
#include "imaging/jpegquality.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fsutil.h"
namespace imaging {
namespace {

// The example tables of the JPEG standard (Annex K), natural order: the base of the
// quality scaling every libjpeg-derived encoder uses.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Position in natural order of the k-th coefficient in a DQT segment (zigzag order).
constexpr std::array<int, 64> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// `limit` is 255 for baseline tables and 32767 where the encoder allowed 16-bit entries.
int ScaledEntry(int base, int quality, long limit) {
    // Example: quality 75 gives scale 50, so base 16 becomes (800+50)/100=8. Quality 25 gives
    // scale 200, so base 16 becomes (3200+50)/100=32.
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const long value = (static_cast<long>(base) * scale + 50) / 100;
    // Entries never fall below 1 or exceed the table's precision.
    return static_cast<int>(std::clamp(value, 1L, limit));
}

double TableDistance(const std::array<uint16_t, 64>& table, const std::array<int, 64>& base,
                     int quality) {
    // A table with any entry above 255 is compared against scaling clamped at 16 bits.
    const long limit = *std::max_element(table.begin(), table.end()) > 255 ? 32767 : 255;
    double sum = 0;
    for (int i = 0; i < 64; ++i) {
        const double d = table[i] - ScaledEntry(base[i], quality, limit);
        sum += d * d;
    }
    return sum;
}

// One DQT segment may carry several tables, each a precision/id byte followed by 64 entries. A
// later table with the same id replaces the earlier one. It returns false for an id above 3 or a
// cut-short table, but keeps the tables already stored.
bool ReadDqt(const QByteArray& segment, TQuantTables& out) {
    qsizetype pos = 0;
    while (pos < segment.size()) {
        const auto pq = static_cast<uint8_t>(segment[pos]) >> 4;
        const auto tq = static_cast<uint8_t>(segment[pos]) & 0x0F;
        ++pos;
        const int entrySize = pq == 0 ? 1 : 2;
        if (tq > 3 || pos + 64 * qsizetype{entrySize} > segment.size()) {
            return false;
        }
        std::array<uint16_t, 64> table{};
        for (int k = 0; k < 64; ++k) {
            uint16_t v = static_cast<uint8_t>(segment[pos++]);
            if (entrySize == 2) {
                v = static_cast<uint16_t>(v << 8 | static_cast<uint8_t>(segment[pos++]));
            }
            // Entries arrive in zigzag order and are stored at their natural position.
            table[kNaturalOrder[k]] = v;
        }
        out.Tables[tq] = table;
    }
    return true;
}

}  // namespace

std::optional<TQuantTables> ReadQuantTables(const QString& path) {
    QFile file;
    // The file must begin with the start-of-image marker.
    if (!OpenForReading(file, path) || file.read(2) != QByteArray("\xFF\xD8", 2)) {
        return std::nullopt;
    }
    TQuantTables result;
    bool any = false;
    // Only the luminance and chrominance tables (ids 0 and 1) say anything about quality.
    auto found = [&]() -> std::optional<TQuantTables> {
        // nullopt unless some DQT was read and table 0 or 1 is among those stored.
        return any && (result.Tables[0] || result.Tables[1]) ? std::optional(result) : std::nullopt;
    };
    for (;;) {
        char c = 0;
        if (!file.getChar(&c)) {
            break;
        }
        if (static_cast<uint8_t>(c) != 0xFF) {
            continue;  // stray byte between segments: resynchronise on the next marker
        }
        uint8_t marker = 0xFF;
        // Repeated 0xFF bytes are fill before a marker and are skipped.
        while (marker == 0xFF) {
            if (!file.getChar(&c)) {
                return found();
            }
            marker = static_cast<uint8_t>(c);
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;  // markers without a length
        }
        if (marker == 0xD9 || marker == 0xDA) {
            break;  // image data follows: every table has been seen
        }
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() != 2) {
            break;
        }
        // The stored length counts its own two bytes, which are subtracted here.
        const int length =
            (static_cast<uint8_t>(lengthBytes[0]) << 8 | static_cast<uint8_t>(lengthBytes[1])) - 2;
        if (length < 0) {
            break;
        }
        const QByteArray segment = file.read(length);
        if (segment.size() != length) {
            break;
        }
        if (marker == 0xDB) {
            // ReadDqt runs first, so it is called even once `any` is already true; `any` never
            // goes back to false.
            any = ReadDqt(segment, result) || any;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC && segment.size() >= 6) {
            // In a frame header, byte 5 follows precision, height and width. One component marks a
            // grey picture, whose chrominance table is then ignored.
            result.Grey = static_cast<uint8_t>(segment[5]) == 1;  // number of components
        }
    }
    return found();
}

int EstimateQuality(const TQuantTables& tables) {
    const auto& luma = tables.Tables[0];
    const auto& chroma = tables.Tables[1];
    if (!luma && !chroma) {
        return 0;
    }
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    // From the top down so that, of qualities giving equal tables, the highest wins.
    for (int q = 100; q >= 1; --q) {
        double d = 0;
        if (luma) {
            d += TableDistance(*luma, kLuminance, q);
        }
        if (chroma && !tables.Grey) {
            d += TableDistance(*chroma, kChrominance, q);
        }
        // The comparison is strict, so on a tie the higher quality reached first is kept.
        if (d < bestDistance) {
            bestDistance = d;
            best = q;
        }
    }
    return best;
}

// 0 for a file that cannot be read, is not a JPEG, or has no luminance or chrominance table.
int EstimateJpegQuality(const QString& path) {
    const auto tables = ReadQuantTables(path);
    return tables ? EstimateQuality(*tables) : 0;
}

}  // namespace imaging
