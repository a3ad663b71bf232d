#pragma once

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "watermark/engine/txtpreset.h"

enum TWTMKind : int32_t {
    wkNone = 0,  // no layer selected; never stored in a layer
    wkText = 1,
    wkImage = 2,
    wkTiledText = 3,
    wkTiledImage = 4,
};

// How a layer's size is measured against the photo: by area (Size 100 covers 16 % of the
// photo's area) or by the long edges (the layer's long side is LongEdge % of the photo's).
enum TWTMSizeBy : int32_t { sbArea = 0, sbLongEdge = 1 };

// Colours picked for the photo shown by a style with automatic colours; mixed: some glyphs
// dark, others light, each after what lies under it.
enum TAutoInk : int32_t { aiNone = 0, aiDarkText = 1, aiLightText = 2, aiMixedText = 3 };

enum TWTMAlign : int32_t { waNS = 0, waTL, waTC, waTR, waML, waMC, waMR, waBL, waBC, waBR };

// Cell indices of an alignment: 0, 1, 2 for left/centre/right and top/middle/bottom;
// waNS gives -1 and 0 (truncating integer arithmetic).
inline int32_t CalcHAlignIdx(int32_t align) {
    return (align - 1) % 3;
}
inline int32_t CalcVAlignIdx(int32_t align) {
    return (align - 1) / 3;
}

inline bool IsTextKind(int32_t kind) {
    return kind == wkText || kind == wkTiledText;
}
inline bool IsTiledKind(int32_t kind) {
    return kind == wkTiledText || kind == wkTiledImage;
}

// "Text", "Image", "Tiled Text", "Tiled Image"; "" for anything else.
QString KindCaptionWord(int32_t kind);

// One watermark layer.
struct TWTMInfo {
    int32_t Kind = wkText;
    bool IsTileLayer = false;
    int32_t TileLayer = -1;
    int32_t ObjectId = -1;
    QString Text;
    QString ImageFile;
    int32_t Opacity = 77;
    int32_t Size = 50;
    int32_t SizeBy = sbArea;
    int32_t LongEdge = 30;  // 1 to 100, used when SizeBy is sbLongEdge
    float Scale = 0;
    int32_t Align = waMC;
    int32_t HAlignIdx = 1;
    int32_t VAlignIdx = 1;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Repeat = 50;
    bool Enabled = true;
    TTxtPreset Style;
    // Automatic colours as last picked (aiNone: the style's own) and the region of the photo
    // they were read from; set on every render.
    int32_t AutoInk = aiNone;
    QRect AutoRegion;
    // The photo columns of the glyphs' edges in AutoRegion (see TInkCells).
    std::vector<int> AutoEdges;

    // Sets Align and recomputes both indices.
    void SetAlign(int32_t align);
    // The user picked an alignment: the layer and its style both take it.
    void PickAlign(int32_t align);
    // The user edited the text: the layer and its style both take it.
    void SetUserText(const QString& text);
    // Applied on every render of a text kind: a style's own text and alignment win.
    void ApplyStyleRules();
};

// Numbers for list captions, one counter per kind; never reset or decreased.
class TLayerCounters {
public:
    int Next(int32_t kind);             // increases the kind's counter and returns it
    QString NextCaption(int32_t kind);  // "Text 3": the kind's word and its next number

private:
    std::array<int, 5> FCounts{};
};

// A new layer of `kind` with the defaults; `caption` gets its list caption ("Text 1").
// Text kinds copy `firstStyle` (the first item of the preset list) and apply its rules.
std::unique_ptr<TWTMInfo> NewLayer(int32_t kind, TLayerCounters& counters,
                                   const TTxtPreset& firstStyle, QString* caption);
