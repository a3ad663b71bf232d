// The hint box's mark-up over any text: links stay inside the rendered text.
#include "controls/engine/hintmarkup.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const THintDocument doc = ParseHintMarkup(fuzz::Text(data, size), 0xFF0000u);
    const int length = static_cast<int>(doc.PlainText().size());
    for (const THintLink& link : doc.Links) {
        // First may be Last + 1, which is an empty link, and Last may equal the text's length.
        fuzz::Check(link.First >= 0 && link.First <= link.Last + 1 && link.Last <= length,
                    "a link range outside the text");
        // LinkAt is called at each link's start so that any fault during the lookup shows up; its
        // result is not used.
        doc.LinkAt(link.First);
    }
    for (const THintParagraph& paragraph : doc.Paragraphs) {
        for (const THintRun& run : paragraph.Runs) {
            // Every run's point size must be zero or more.
            fuzz::Check(run.Style.PointSize >= 0, "a negative point size");
        }
    }
    return 0;
}
