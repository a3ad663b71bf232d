#pragma once

#include <gtest/gtest.h>

#include "watermark/engine/txtpreset.h"
#include "watermark/engine/wtminfo.h"

// `style` with every key that came after the first nineteen set away from its default: a
// shadow, an outline, a date format and automatic colours.
inline TTxtPreset WithNewerKeys(TTxtPreset style) {
    style.ShadowOn = true;
    style.ShadowColor = 0x123456;
    style.ShadowOpacity = 77;
    style.ShadowOffsX = -5;
    style.ShadowOffsY = 8;
    style.ShadowBlur = 12;
    style.OutlineWidth = 3;
    style.OutlineColor = 0x00AA00;
    style.DateFormat = QStringLiteral("d MMM yyyy");
    style.AutoContrast = true;
    return style;
}

// Expects `copy` to be set up as `layer` is: kind, text, style, opacity, size and its rule,
// repeat and alignment. Its picture and on/off state are for the caller to compare.
inline void ExpectSameSettings(const TWTMInfo& copy, const TWTMInfo& layer) {
    EXPECT_EQ(copy.Kind, layer.Kind);
    EXPECT_EQ(copy.Text, layer.Text);
    EXPECT_TRUE(copy.Style == layer.Style);
    EXPECT_EQ(copy.Opacity, layer.Opacity);
    EXPECT_EQ(copy.Size, layer.Size);
    EXPECT_EQ(copy.SizeBy, layer.SizeBy);
    EXPECT_EQ(copy.LongEdge, layer.LongEdge);
    EXPECT_EQ(copy.Repeat, layer.Repeat);
    EXPECT_EQ(copy.Align, layer.Align);
}
