/*
 * Builds and adjusts single watermark layers: the caption word of each kind, alignment with its
 * cached cell indices, the text and alignment a layer shares with its text style, and numbered
 * captions for new layers. NewLayer takes the caption from the counters before setting the
 * defaults, so each call advances that kind's counter. Text kinds then copy the given style, and
 * its own text and alignment override the defaults.
 */
#include "watermark/engine/wtminfo.h"

QString KindCaptionWord(int32_t kind) {
    switch (kind) {
        case wkText:
            return QStringLiteral("Text");
        case wkImage:
            return QStringLiteral("Image");
        case wkTiledText:
            return QStringLiteral("Tiled Text");
        case wkTiledImage:
            return QStringLiteral("Tiled Image");
        default:
            return QString();
    }
}

void TWTMInfo::SetAlign(int32_t align) {
    Align = align;
    // For waMC (5) both indices are 1, from (5-1) % 3 and (5-1) / 3, the middle cell; for waBR (9)
    // both are 2.
    HAlignIdx = CalcHAlignIdx(align);
    VAlignIdx = CalcVAlignIdx(align);
}

void TWTMInfo::PickAlign(int32_t align) {
    SetAlign(align);
    Style.Align = align;
}

void TWTMInfo::SetUserText(const QString& text) {
    Text = text;
    Style.Text = text;
}

void TWTMInfo::ApplyStyleRules() {
    if (!IsTextKind(Kind)) {
        return;
    }
    if (!Style.Text.isEmpty()) {
        Text = Style.Text;
    }
    if (Style.Align != waNS) {
        SetAlign(Style.Align);
    }
}

int TLayerCounters::Next(int32_t kind) {
    // wkNone and unknown kinds are not counted; NextCaption then gives " 0", as the word is empty
    // too.
    if (kind < wkText || kind > wkTiledImage) {
        return 0;
    }
    return ++FCounts[static_cast<size_t>(kind)];
}

QString TLayerCounters::NextCaption(int32_t kind) {
    return KindCaptionWord(kind) + QLatin1Char(' ') + QString::number(Next(kind));
}

std::unique_ptr<TWTMInfo> NewLayer(int32_t kind, TLayerCounters& counters,
                                   const TTxtPreset& firstStyle, QString* caption) {
    const QString name = counters.NextCaption(kind);
    auto layer = std::make_unique<TWTMInfo>();
    layer->Kind = kind;
    layer->Enabled = true;
    layer->Size = 50;
    layer->Repeat = 50;
    layer->SetAlign(waMC);
    // The caption doubles as the starting text, e.g. "Text 1", unless the style applied below
    // brings its own text.
    layer->Text = name;
    layer->IsTileLayer = false;
    layer->ObjectId = -1;
    layer->Opacity = 77;
    if (IsTextKind(kind)) {
        layer->Style = firstStyle;
        layer->ApplyStyleRules();
    }
    if (IsTiledKind(kind)) {
        layer->TileLayer = -1;
        layer->IsTileLayer = true;
    }
    if (caption) {
        *caption = name;
    }
    return layer;
}
