#pragma once

#include <QByteArray>
#include <QString>

namespace imaging {

class TPicture;

// An sRGB profile of about 1 KB (ICC version 2, which every browser and viewer reads) for
// the photos the program converts to sRGB, where the usual profile takes 7 KB of files that
// often have to be small.
const QByteArray& CompactSrgbProfile();

// Whether `icc` describes colours other than sRGB's: a colour space that is not RGB, or an
// RGB space that turns some colour more than one level away from what sRGB makes of it. An
// empty or unreadable profile says nothing about the pixels, which are then taken as sRGB.
bool IsForeignProfile(const QByteArray& icc);

// The colour profile the picture carries; empty when it has none.
QByteArray ProfileOf(const TPicture& picture);

// Converts the picture's pixels from its embedded profile to sRGB (relative colorimetric:
// colours inside sRGB keep their measured value, the others move to the nearest sRGB edge),
// and embeds CompactSrgbProfile(). A picture without a profile, or with an sRGB one, is left
// as it is. False, with the reason, when the library cannot convert it.
bool ConvertToSrgb(TPicture& picture, QString* error);

}  // namespace imaging
