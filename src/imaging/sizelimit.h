#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace imaging {

// A file fitted under a size limit: the highest quality tried whose file fits.
struct TFitted {
    QByteArray Bytes;  // empty when even the floor does not fit, or an encode failed
    int Quality = 0;
    int Encodes = 0;  // how many files were made on the way
    QString Error;    // why an encode failed
    bool Fits() const { return !Bytes.isEmpty(); }
};

// Finds the highest quality q, floor <= q <= asked, whose file (as `encode` makes it) is at
// most `limitBytes`, by bisection: the asked quality first, then the floor, then halving the
// range between the highest that fitted and the lowest that did not. Whatever the codec
// does, the quality returned fits and the one above it (when it is not the asked one) does
// not. At most 2 + ceil(log2(asked - floor)) encodes: 7 from 90 down to 60, 9 from 100 to 1.
// A floor above the asked quality is the asked quality; both are kept within 1..100.
TFitted FitInLimit(const std::function<QByteArray(int quality, QString* error)>& encode, int asked,
                   int floor, qint64 limitBytes);

}  // namespace imaging
