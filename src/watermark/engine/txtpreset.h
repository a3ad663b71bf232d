#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TIniFile;

// A complete style for a text watermark. Colours are 0x00BBGGRR (red in the low byte).
struct TTxtPreset {
    QString Name;
    QString Text;
    QString FontName;
    int32_t FontSize = 48;
    uint32_t FontColor = 0;
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    int32_t FontOpacity = 255;
    bool BackWidthAuto = false;
    int32_t BackWidth = 0;
    bool BackWidthStretch = false;
    bool BackHeightAuto = false;
    int32_t BackHeight = 0;
    int32_t BackRoundness = 0;
    uint32_t BackColor = 0xFFFFFF;
    int32_t BackOpacity = 255;
    int32_t Align = 0;
    int32_t OffsX = 0;
    int32_t OffsY = 0;
    // A soft copy of the letters (and their outline) under them, moved by the offsets and
    // blurred by ShadowBlur box pixels.
    bool ShadowOn = false;
    uint32_t ShadowColor = 0;
    int32_t ShadowOpacity = 160;
    int32_t ShadowOffsX = 3;
    int32_t ShadowOffsY = 3;
    int32_t ShadowBlur = 4;
    // A line of OutlineWidth box pixels around each letter, at the letters' opacity; 0: none.
    int32_t OutlineWidth = 0;
    uint32_t OutlineColor = 0;
    // How {date} in the text is written when it names no format of its own.
    QString DateFormat = QStringLiteral("yyyy-MM-dd");
    // Black or white letters (and the other for the box and outline) picked per photo by
    // the brightness under the layer, in place of FontColor, BackColor and OutlineColor.
    bool AutoContrast = false;

    // Whether the box is drawn with more than the letters and the box.
    bool Decorated() const { return ShadowOn || OutlineWidth > 0; }

    bool operator==(const TTxtPreset&) const = default;
};

QColor ColorFromBGR(uint32_t bgr);
uint32_t BGRFromColor(const QColor& color);

// The eight styles the program comes with, in list order.
const std::array<TTxtPreset, 8>& BuiltInPresets();

// DataFolder() + "txtpresets.ini".
QString PresetFilePath();

// Writes the preset's keys, in order (the nineteen of every preset file, then the newer ones), into
// the section named after it; each key reaches the disk as it is written. An empty name writes
// nothing and succeeds. On failure `error` gets "Unable to write to <file>"; the keys written
// before stay in the file.
bool SavePreset(const TTxtPreset& preset, QString* error = nullptr,
                const QString& fileName = PresetFilePath());

// Fills `preset` from the section named by its Name, with the file's defaults for missing
// or unreadable keys; Name itself is not changed.
void ReadPreset(const TIniFile& file, TTxtPreset& preset);

// The keys, as SavePreset writes them, into `section` of a file held in memory.
void WritePresetKeys(TIniFile& file, const QString& section, const TTxtPreset& preset);
// Reads the keys from `section` strictly: false, with the offending key in `badKey`, when one
// of the nineteen is missing, or any key is not a number where one is due or out of its range.
// The newer keys may be missing (files written before them) and then take their defaults.
// Name is not changed.
bool ReadPresetKeys(const TIniFile& file, const QString& section, TTxtPreset& preset,
                    QString* badKey);

// The preset box's items: the built-in styles, then those saved by the user. Items refer to
// their records, so re-reading the file changes a record in place for every later use.
class TTxtPresetList {
public:
    TTxtPresetList();

    struct TItem {
        QString Name;
        TTxtPreset* Preset;
    };

    int Count() const { return static_cast<int>(FItems.size()); }
    const TItem& At(int i) const { return FItems.at(static_cast<size_t>(i)); }
    int IndexOf(const QString& name) const;  // letter case ignored; -1 when absent

    // Merges the file's presets: a name already listed (any letter case) is read again,
    // a new one is appended. A missing file changes nothing.
    void LoadPresets(const QString& fileName = PresetFilePath());

private:
    std::array<TTxtPreset, 8> FBuiltIn;
    std::vector<std::unique_ptr<TTxtPreset>> FLoaded;
    std::vector<TItem> FItems;
};
