/*
 * Bisects encode quality to find the highest one whose output fits a byte limit. The caller's
 * encoder is called once per quality tried, and the best fitting bytes are kept as the search
 * narrows.
 */
#include "imaging/sizelimit.h"

#include <algorithm>

namespace imaging {

TFitted FitInLimit(const std::function<QByteArray(int quality, QString* error)>& encode, int asked,
                   int floor, qint64 limitBytes) {
    asked = std::clamp(asked, 1, 100);
    floor = std::clamp(floor, 1, asked);
    TFitted fitted;
    bool failed = false;
    // The file at `q` when it fits; empty when it does not, or could not be made.
    auto tryQuality = [&](int q) {
        ++fitted.Encodes;
        QByteArray bytes = encode(q, &fitted.Error);
        // `failed` describes only the latest call, so each caller reads it right after tryQuality.
        failed = bytes.isEmpty();
        return !failed && bytes.size() <= limitBytes ? bytes : QByteArray();
    };
    QByteArray best = tryQuality(asked);
    // A failure at the asked quality returns empty Bytes, Quality set to asked, and the encoder's
    // Error.
    if (!best.isEmpty() || failed) {
        fitted.Bytes = best;
        fitted.Quality = asked;
        return fitted;
    }
    int fits = floor;
    int tooBig = asked;
    if (floor < asked) {
        best = tryQuality(floor);
        // If the floor is too big too, Bytes stays empty and Quality 0.
        if (best.isEmpty()) {
            return fitted;
        }
    }
    // `tooBig` never fits; `fits` is the highest quality that did. From 90 down to 60: mid 75,
    // then 82 or 67, until the two are adjacent.
    while (tooBig - fits > 1) {
        const int mid = fits + (tooBig - fits) / 2;
        QByteArray bytes = tryQuality(mid);
        if (failed) {
            // A failure mid-search drops what fitted so far; only the count and reason return.
            return TFitted{{}, 0, fitted.Encodes, fitted.Error};
        }
        if (bytes.isEmpty()) {
            tooBig = mid;
        } else {
            fits = mid;
            best = std::move(bytes);
        }
    }
    fitted.Bytes = best;
    fitted.Quality = fits;
    return fitted;
}

}  // namespace imaging
