// The EXIF editor over any block: an edit gives a block that can be edited again, or
// nothing; it never throws.
#include "fuzzsupport.h"
#include "imaging/exifedit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        if (const auto turned = imaging::ExifSetOrientation(block, 1)) {
            fuzz::Check(imaging::ExifSetOrientation(*turned, 6).has_value(),
                        "an edited block cannot be read again");
        }
        if (const auto swapped = imaging::ExifSwapPixelDimensions(block)) {
            fuzz::Check(imaging::ExifSwapPixelDimensions(*swapped).has_value(),
                        "a swapped block cannot be read again");
        }
    } catch (...) {
        fuzz::Fail("an exception left the EXIF editor");
    }
    return 0;
}
