/*
 * Reads and writes text watermark styles as INI sections, one key per field, and keeps the list of
 * styles the user can choose from. ForEachField is the single ordered walk from key to field.
 * Saving, lenient reading and strict reading all use it, so each key's name, order and type are
 * defined once. The ToText, FromText and StrictValue overloads are picked by each field's C++
 * type. ReadPreset falls back to defaults for keys it lacks, while ReadPresetKeys rejects a
 * missing or out-of-range key. TTxtPresetList starts from the eight built-in styles, and
 * LoadPresets merges the user's file over them, re-reading existing records in place.
 */
#include "watermark/engine/txtpreset.h"

#include <QDir>
#include <QFileInfo>

#include "core/datafolder.h"
#include "core/inifile.h"

// Unpacks the 0x00BBGGRR layout: red comes from the low byte and blue from bits 16 to 23. For
// example, 0x0000FF gives pure red, and any top byte is dropped.
QColor ColorFromBGR(uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// The inverse of ColorFromBGR; alpha is not kept, so the top byte is always zero.
uint32_t BGRFromColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
           static_cast<uint32_t>(color.blue()) << 16;
}

namespace {

// Every built-in style shares Tahoma at 48, a box 48 by 24 whose height follows the text, square
// corners, alignment 0 and margins of 10; only colours, opacities, automatic width and stretching
// differ.
TTxtPreset BuiltIn(const char* name, uint32_t fontColor, int fontOpacity, bool widthAuto,
                   bool stretch, uint32_t backColor, int backOpacity) {
    TTxtPreset p;
    p.Name = QString::fromLatin1(name);
    p.FontName = QStringLiteral("Tahoma");
    p.FontSize = 48;
    p.FontColor = fontColor;
    p.FontOpacity = fontOpacity;
    p.BackWidthAuto = widthAuto;
    p.BackWidth = 48;
    p.BackWidthStretch = stretch;
    p.BackHeightAuto = true;
    p.BackHeight = 24;
    p.BackRoundness = 0;
    p.BackColor = backColor;
    p.BackOpacity = backOpacity;
    p.Align = 0;
    p.OffsX = 10;
    p.OffsY = 10;
    return p;
}

// 0xFFFFFF in the BGR layout, with every channel at 255.
constexpr uint32_t kWhite = 16777215;

// The nineteen keys every preset file has, in their order.
template <typename Preset, typename Visitor>
void ForEachBaseField(Preset& p, Visitor&& v) {
    v("Text", p.Text);
    v("FontName", p.FontName);
    v("FontSize", p.FontSize);
    v("FontColor", p.FontColor);
    v("FontBold", p.FontBold);
    v("FontItalic", p.FontItalic);
    v("FontUnderline", p.FontUnderline);
    v("FontOpacity", p.FontOpacity);
    v("BackWidthAuto", p.BackWidthAuto);
    v("BackWidth", p.BackWidth);
    v("BackWidthStretch", p.BackWidthStretch);
    v("BackHeightAuto", p.BackHeightAuto);
    v("BackHeight", p.BackHeight);
    v("BackRoundness", p.BackRoundness);
    v("BackColor", p.BackColor);
    v("BackOpacity", p.BackOpacity);
    v("Align", p.Align);
    v("OffsX", p.OffsX);
    v("OffsY", p.OffsY);
}

// Keys added later; files without them read as before.
template <typename Preset, typename Visitor>
void ForEachExtraField(Preset& p, Visitor&& v) {
    v("ShadowOn", p.ShadowOn);
    v("ShadowColor", p.ShadowColor);
    v("ShadowOpacity", p.ShadowOpacity);
    v("ShadowOffsX", p.ShadowOffsX);
    v("ShadowOffsY", p.ShadowOffsY);
    v("ShadowBlur", p.ShadowBlur);
    v("OutlineWidth", p.OutlineWidth);
    v("OutlineColor", p.OutlineColor);
    v("DateFormat", p.DateFormat);
    v("AutoContrast", p.AutoContrast);
}

// Visits every stored field of a preset with its key, in the order the file has them.
template <typename Preset, typename Visitor>
void ForEachField(Preset& p, Visitor&& v) {
    ForEachBaseField(p, v);
    ForEachExtraField(p, v);
}

// The values a key takes when the file lacks it.
TTxtPreset FileDefaults() {
    // Only FontName differs from the member defaults, which leave it empty.
    TTxtPreset p;
    p.FontName = QStringLiteral("Tahoma");
    return p;  // the remaining member defaults are the file's defaults
}

QString ToText(const QString& v) {
    return v;
}
QString ToText(int32_t v) {
    return QString::number(v);
}
// Written as a signed number; any colour up to 0xFFFFFF reads the same either way, e.g. 0x00FF8000
// as 16744448, and FromText casts it back.
QString ToText(uint32_t v) {
    return QString::number(static_cast<int32_t>(v));
}
QString ToText(bool v) {
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Each FromText passes the field's current value as the default, so a key the file lacks keeps the
// value ReadPreset started from.
void FromText(const TIniFile& f, const QString& s, const char* k, QString& v) {
    v = f.ReadString(s, QString::fromLatin1(k), v);
}
void FromText(const TIniFile& f, const QString& s, const char* k, int32_t& v) {
    v = f.ReadInteger(s, QString::fromLatin1(k), v);
}
void FromText(const TIniFile& f, const QString& s, const char* k, uint32_t& v) {
    v = static_cast<uint32_t>(f.ReadInteger(s, QString::fromLatin1(k), static_cast<int32_t>(v)));
}
void FromText(const TIniFile& f, const QString& s, const char* k, bool& v) {
    v = f.ReadBool(s, QString::fromLatin1(k), v);
}

// Strict readers: a key must be present and hold a value of its type within the range the
// preset editor lets the user type (three digits for the font size, four for the box's
// measures and margins), so that a file from elsewhere cannot ask for a gigantic text box.
constexpr int kMaxStyleText = 1000;
constexpr int kMaxFontSize = 999;
constexpr int kMaxStyleNumber = 9999;
// The shadow's and the outline's, as their spin boxes take them.
constexpr int kMaxShadowOffset = 100;
constexpr int kMaxShadowBlur = 50;
constexpr int kMaxOutlineWidth = 20;
constexpr int kMaxDateFormat = 40;

// Strings are checked for length only: DateFormat up to 40 characters, FontName up to 200, any
// other up to 1000. The value is assigned even when too long; the caller discards it on false.
bool StrictValue(const QString& text, const char* key, QString& v) {
    v = text;
    if (qstrcmp(key, "DateFormat") == 0) {
        return v.size() <= kMaxDateFormat;
    }
    return v.size() <= (qstrcmp(key, "FontName") == 0 ? 200 : kMaxStyleText);
}
// The key picks the range, and a text that is not a number fails every case. Example: FontSize "0"
// or "1000" fails, OffsX "-9999" passes, and BackWidth "-1" fails by the last rule.
bool StrictValue(const QString& text, const char* key, int32_t& v) {
    bool ok = false;
    v = text.trimmed().toInt(&ok);
    if (qstrcmp(key, "FontSize") == 0) {
        return ok && v >= 1 && v <= kMaxFontSize;
    }
    if (qstrcmp(key, "FontOpacity") == 0 || qstrcmp(key, "BackOpacity") == 0 ||
        qstrcmp(key, "ShadowOpacity") == 0) {
        return ok && v >= 0 && v <= 255;
    }
    if (qstrcmp(key, "ShadowOffsX") == 0 || qstrcmp(key, "ShadowOffsY") == 0) {
        return ok && v >= -kMaxShadowOffset && v <= kMaxShadowOffset;
    }
    if (qstrcmp(key, "ShadowBlur") == 0) {
        return ok && v >= 0 && v <= kMaxShadowBlur;
    }
    if (qstrcmp(key, "OutlineWidth") == 0) {
        return ok && v >= 0 && v <= kMaxOutlineWidth;
    }
    if (qstrcmp(key, "Align") == 0) {
        return ok && v >= 0 && v <= 9;
    }
    if (qstrcmp(key, "OffsX") == 0 || qstrcmp(key, "OffsY") == 0) {
        return ok && v >= -kMaxStyleNumber && v <= kMaxStyleNumber;
    }
    return ok && v >= 0 && v <= kMaxStyleNumber;  // the box's width, height and roundness
}
// Colours only: a trimmed decimal from 0 to 0xFFFFFF, so a negative number or one with a top byte
// is refused.
bool StrictValue(const QString& text, const char*, uint32_t& v) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    v = static_cast<uint32_t>(n);
    return ok && n >= 0 && n <= 0xFFFFFF;
}
// Only a trimmed "1" or "0" passes; "true" or "2" fail.
bool StrictValue(const QString& text, const char*, bool& v) {
    const QString t = text.trimmed();
    v = t == QLatin1String("1");
    return v || t == QLatin1String("0");
}

}  // namespace

const std::array<TTxtPreset, 8>& BuiltInPresets() {
    // Built once on first use; 101 of 255 is the "40%" in the names, and 254 is used for the
    // opaque styles.
    static const std::array<TTxtPreset, 8> presets = {
        BuiltIn("Black text on white, 40% opacity", 0, 101, true, false, kWhite, 101),
        BuiltIn("White text on black, 40% opacity", kWhite, 101, false, false, 0, 101),
        BuiltIn("Black text", 0, 254, true, false, 0, 0),
        BuiltIn("White text", kWhite, 254, false, false, kWhite, 0),
        BuiltIn("Black text on white", 0, 254, true, false, kWhite, 254),
        BuiltIn("White text on black", kWhite, 254, false, false, 0, 254),
        BuiltIn("Black text on white line, 40% opacity", 0, 101, true, true, kWhite, 101),
        BuiltIn("White text on black line, 40% opacity", kWhite, 101, false, true, 0, 101),
    };
    return presets;
}

QString PresetFilePath() {
    return DataFolder() + QStringLiteral("txtpresets.ini");
}

bool SavePreset(const TTxtPreset& preset, QString* error, const QString& fileName) {
    // A style without a name has no section to go to, so nothing is written and this counts as
    // success.
    if (preset.Name.isEmpty()) {
        return true;
    }
    TIniFile file(fileName);
    bool ok = true;
    ForEachField(preset, [&](const char* key, const auto& value) {
        // After the first failed write the remaining keys are skipped.
        if (!ok) {
            return;
        }
        file.WriteString(preset.Name, QString::fromLatin1(key), ToText(value));
        // Flushing after every key catches a failure at the key that caused it; everything written
        // before it is already on disk.
        ok = file.UpdateFile();
    });
    if (!ok && error) {
        *error = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(fileName));
    }
    return ok;
}

void ReadPreset(const TIniFile& file, TTxtPreset& preset) {
    // Name is both the section to read and the only field kept; every other field restarts from
    // FileDefaults, not from what `preset` held.
    const QString name = preset.Name;
    TTxtPreset values = FileDefaults();
    ForEachField(values, [&](const char* key, auto& value) { FromText(file, name, key, value); });
    values.Name = name;
    preset = values;
}

void WritePresetKeys(TIniFile& file, const QString& section, const TTxtPreset& preset) {
    ForEachField(preset, [&](const char* key, const auto& value) {
        file.WriteString(section, QString::fromLatin1(key), ToText(value));
    });
}

bool ReadPresetKeys(const TIniFile& file, const QString& section, TTxtPreset& preset,
                    QString* badKey) {
    // Name is no key; a newer key the file lacks takes its default, not what `preset` held.
    TTxtPreset values;
    // Starting from a default-constructed preset means an optional key the file lacks leaves the
    // member default.
    values.Name = preset.Name;
    bool ok = true;
    // Builds the visitor for one group of keys: a required key fails when missing, an optional one
    // only when present and invalid. Once ok is false, later keys are neither checked nor
    // reported, so badKey holds the first failure.
    auto strict = [&](bool required) {
        return [&, required](const char* key, auto& value) {
            const QString name = QString::fromLatin1(key);
            const bool present = file.ValueExists(section, name);
            if (ok && (present || required) &&
                !(present && StrictValue(file.ReadString(section, name, QString()), key, value))) {
                ok = false;
                if (badKey) {
                    *badKey = name;
                }
            }
        };
    };
    ForEachBaseField(values, strict(true));
    ForEachExtraField(values, strict(false));
    // `preset` changes only when every key passed; a failure leaves it untouched.
    if (ok) {
        preset = values;
    }
    return ok;
}

// Items point into FBuiltIn, this object's own copy of the built-ins, so reading a file over them
// changes this list's records, not the shared static array.
TTxtPresetList::TTxtPresetList() : FBuiltIn(BuiltInPresets()) {
    for (TTxtPreset& p : FBuiltIn) {
        FItems.push_back({p.Name, &p});
    }
}

// A linear search that returns the first match; with case ignored, "black text" finds "Black
// text".
int TTxtPresetList::IndexOf(const QString& name) const {
    for (int i = 0; i < Count(); ++i) {
        if (FItems[static_cast<size_t>(i)].Name.compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TTxtPresetList::LoadPresets(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) {
        return;
    }
    const TIniFile file(fileName);
    // A section matching a listed name, built-in or loaded, overwrites that record in place, so
    // every TItem pointer to it sees the new values.
    for (const QString& section : file.ReadSections()) {
        const int index = IndexOf(section);
        if (index >= 0) {
            ReadPreset(file, *FItems[static_cast<size_t>(index)].Preset);
            continue;
        }
        // Each loaded preset lives in its own heap object, so its address stays valid while
        // FLoaded and FItems grow and reallocate.
        FLoaded.push_back(std::make_unique<TTxtPreset>());
        FLoaded.back()->Name = section;
        ReadPreset(file, *FLoaded.back());
        FItems.push_back({section, FLoaded.back().get()});
    }
}
