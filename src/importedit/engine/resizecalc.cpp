/*
 * Turns a combo preset or one typed side of the resize panel into pixel sizes, using integer
 * arithmetic that follows a photo's proportions.
 */
#include "importedit/engine/resizecalc.h"

#include <cmath>

int PresetWidth(int index) {
    switch (index) {
        case 1:
            return 500;
        case 2:
            return 800;
        case 3:
            return 1024;
        default:
            return 0;
    }
}

namespace {
// A zero side gives 0. Example: LinkedHeight(500, 3000x2000) gives the ratio 2000/3000 as a float,
// 0.6666667; multiplied by 500 that is 333.33, truncated to 333.
int Linked(int value, int other, int self) {
    if (self == 0) {
        return 0;
    }
    const float ratio = static_cast<float>(static_cast<double>(other) / self);
    return static_cast<int>(std::trunc(value * static_cast<double>(ratio)));
}
}  // namespace

int LinkedHeight(int width, QSize picture) {
    return Linked(width, picture.height(), picture.width());
}

int LinkedWidth(int height, QSize picture) {
    return Linked(height, picture.width(), picture.height());
}

bool AcceptResizeKey(QChar c) {
    // Code point 8 is the backspace character.
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c.unicode() == 8;
}

// Text that does not parse gives -1; "0" gives 0.
int ParseDimension(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : -1;
}
