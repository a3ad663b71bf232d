// The settings reader over any text: what it reads survives its own writing unchanged.
#include "core/inifile.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input bytes are parsed as settings text under a fixed file name.
    const TIniFile first(QStringLiteral("fuzz.ini"), fuzz::Text(data, size));
    const QString written = first.ToText();
    const TIniFile second(QStringLiteral("fuzz.ini"), written);
    // Parsing the written text and writing it again must give the same text.
    fuzz::Check(second.ToText() == written, "writing what was read changes it");
    const QStringList sections = first.ReadSections();
    fuzz::Check(second.ReadSections() == sections, "sections differ after a round trip");
    for (const QString& section : sections) {
        const QStringList keys = first.ReadSection(section);
        fuzz::Check(second.ReadSection(section) == keys, "keys differ after a round trip");
        for (const QString& key : keys) {
            // The two defaults differ, so a key missing from the second read returns the marker
            // and fails the check instead of matching an empty value.
            fuzz::Check(second.ReadString(section, key, QStringLiteral("\x01missing")) ==
                            first.ReadString(section, key, QString()),
                        "a value differs after a round trip");
        }
    }
    return 0;
}
