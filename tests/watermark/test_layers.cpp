/*
 * Tests for the watermark layer model and the text presets. New layers take fixed defaults,
 * numbered captions from per-kind counters and a copy of the given style. A layer's style can
 * overwrite its text and alignment, and user edits are written back into the style. The preset
 * list starts from eight built-ins and adds or merges the sections of an INI file, with defaults
 * for missing or unreadable keys. SavePreset writes keys in a fixed order and replaces a section
 * whose name matches in any letter case.
 */
#include <QFile>
#include <QFileInfo>

#include "core/inifile.h"
#include "support/layertest.h"
#include "support/tempdata.h"
#include "watermark/engine/txtpreset.h"
#include "watermark/engine/wtminfo.h"

TEST(LayerModelTest, AlignmentIndices) {
    // Each case gives an alignment and its expected column (h) and row (v) on a 3 x 3 grid; waNS,
    // no alignment, gives column -1 but row 0, e.g. waBC gives column 1, row 2.
    const struct {
        int32_t align, h, v;
    } cases[] = {{waNS, -1, 0}, {waTL, 0, 0}, {waTC, 1, 0}, {waTR, 2, 0}, {waML, 0, 1},
                 {waMC, 1, 1},  {waMR, 2, 1}, {waBL, 0, 2}, {waBC, 1, 2}, {waBR, 2, 2}};
    for (const auto& c : cases) {
        // Streaming c.align names the failing alignment in the test output.
        EXPECT_EQ(CalcHAlignIdx(c.align), c.h) << c.align;
        EXPECT_EQ(CalcVAlignIdx(c.align), c.v) << c.align;
    }
}

// Each kind keeps its own counter in TLayerCounters: three texts give "Text 3", while the first
// tiled image and the first image both start again at 1.
TEST(LayerModelTest, NewLayersTakeDefaultsCountersAndTheFirstStyle) {
    TLayerCounters counters;
    const TTxtPreset& first = BuiltInPresets()[0];
    QString caption;
    auto t1 = NewLayer(wkText, counters, first, &caption);
    EXPECT_EQ(caption, QStringLiteral("Text 1"));
    EXPECT_EQ(t1->Text, QStringLiteral("Text 1"));
    EXPECT_TRUE(t1->Enabled);
    EXPECT_EQ(t1->Size, 50);
    EXPECT_EQ(t1->Repeat, 50);
    EXPECT_EQ(t1->Opacity, 77);
    EXPECT_EQ(t1->Align, waMC);
    EXPECT_EQ(t1->HAlignIdx, 1);
    EXPECT_EQ(t1->VAlignIdx, 1);
    EXPECT_EQ(t1->ObjectId, -1);
    EXPECT_FALSE(t1->IsTileLayer);
    EXPECT_EQ(t1->Style, first);

    NewLayer(wkText, counters, first, &caption);  // Text 2, then "deleted": numbers are not reused
    NewLayer(wkText, counters, first, &caption);
    EXPECT_EQ(caption, QStringLiteral("Text 3"));

    // Tiled kinds set IsTileLayer and start with TileLayer at -1, so no raster layer is linked
    // yet.
    auto tiled = NewLayer(wkTiledImage, counters, first, &caption);
    EXPECT_EQ(caption, QStringLiteral("Tiled Image 1"));
    EXPECT_TRUE(tiled->IsTileLayer);
    EXPECT_EQ(tiled->TileLayer, -1);
    EXPECT_EQ(tiled->Style, TTxtPreset()) << "picture kinds do not copy a style";
    NewLayer(wkTiledImage, counters, first, &caption);
    EXPECT_EQ(caption, QStringLiteral("Tiled Image 2"));
    NewLayer(wkImage, counters, first, &caption);
    EXPECT_EQ(caption, QStringLiteral("Image 1"));
}

// An empty style text and a waNS style alignment impose nothing; otherwise ApplyStyleRules copies
// them onto a text layer and recomputes both indices from the new alignment.
TEST(LayerModelTest, StyleTextAndAlignmentRules) {
    TWTMInfo layer;
    layer.Kind = wkText;
    layer.Text = QStringLiteral("mine");
    layer.SetAlign(waTL);
    layer.Style.Text.clear();
    layer.Style.Align = waNS;
    layer.ApplyStyleRules();  // a style that imposes nothing leaves the layer alone
    EXPECT_EQ(layer.Text, QStringLiteral("mine"));
    EXPECT_EQ(layer.Align, waTL);

    layer.Style.Text = QStringLiteral("© Studio");
    layer.Style.Align = waBR;
    layer.ApplyStyleRules();
    EXPECT_EQ(layer.Text, QStringLiteral("© Studio"));
    EXPECT_EQ(layer.Align, waBR);
    EXPECT_EQ(layer.HAlignIdx, 2);
    EXPECT_EQ(layer.VAlignIdx, 2);

    // The other direction: a typed text and a picked alignment go into the style, and waTC gives
    // column 1, row 0.
    layer.SetUserText(QStringLiteral("typed"));
    layer.PickAlign(waTC);
    EXPECT_EQ(layer.Style.Text, QStringLiteral("typed"));
    EXPECT_EQ(layer.Style.Align, waTC);
    EXPECT_EQ(layer.HAlignIdx, 1);
    EXPECT_EQ(layer.VAlignIdx, 0);

    // Only text kinds take the style's text; an image layer keeps its own.
    TWTMInfo picture;
    picture.Kind = wkImage;
    picture.Text = QStringLiteral("x");
    picture.Style.Text = QStringLiteral("ignored");
    picture.ApplyStyleRules();
    EXPECT_EQ(picture.Text, QStringLiteral("x"));
}

class PresetTest : public TTempDataTest {};

// With no file the list holds exactly the eight built-ins, which share font, size, backing box and
// offsets and differ in colours, opacity and stretch.
TEST_F(PresetTest, BuiltInsAndAListWithoutFile) {
    const auto& b = BuiltInPresets();
    EXPECT_EQ(b[0].Name, QStringLiteral("Black text on white, 40% opacity"));
    EXPECT_EQ(b[7].Name, QStringLiteral("White text on black line, 40% opacity"));
    for (const TTxtPreset& p : b) {
        EXPECT_EQ(p.FontName, QStringLiteral("Tahoma"));
        EXPECT_EQ(p.FontSize, 48);
        EXPECT_EQ(p.BackWidth, 48);
        EXPECT_EQ(p.BackHeight, 24);
        EXPECT_TRUE(p.BackHeightAuto);
        EXPECT_EQ(p.OffsX, 10);
        EXPECT_EQ(p.OffsY, 10);
    }
    EXPECT_TRUE(b[6].BackWidthStretch);
    // 16777215 is 0xFFFFFF, all three colour bytes full; BackOpacity 254 against 0 for preset 2
    // shows the opacities vary per preset.
    EXPECT_EQ(b[5].FontColor, 16777215u);
    EXPECT_EQ(b[5].BackOpacity, 254);
    EXPECT_EQ(b[2].BackOpacity, 0);

    TTxtPresetList list;
    list.LoadPresets();  // no file
    ASSERT_EQ(list.Count(), 8);
    // IndexOf ignores letter case: "black TEXT" finds preset 2, whose name is "Black text".
    EXPECT_EQ(list.IndexOf(QStringLiteral("black TEXT")), 2);
}

// File sections come after the built-ins, at index 8 and on. Keys missing from a section take file
// defaults that differ from the built-ins (BackWidth 0, not 48; offsets 0, not 10). A FontSize
// that is no number falls back to 48, and FontBold=2 still reads as true.
TEST_F(PresetTest, FileDefaultsAndOddValues) {
    WriteBytes(PresetFilePath(),
               "[Hello only]\nText=Hello\n\n[Odd]\nFontBold=2\nFontSize=big\nFontColor=255\n"
               "BackColor=-1\n");
    TTxtPresetList list;
    list.LoadPresets();
    ASSERT_EQ(list.Count(), 10);
    const TTxtPreset& hello = *list.At(8).Preset;
    EXPECT_EQ(list.At(8).Name, QStringLiteral("Hello only"));
    EXPECT_EQ(hello.Text, QStringLiteral("Hello"));
    EXPECT_EQ(hello.FontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(hello.FontSize, 48);
    EXPECT_EQ(hello.FontColor, 0u);
    EXPECT_FALSE(hello.FontBold || hello.FontItalic || hello.FontUnderline);
    EXPECT_EQ(hello.FontOpacity, 255);
    EXPECT_EQ(hello.BackColor, 16777215u);
    EXPECT_EQ(hello.BackOpacity, 255);
    EXPECT_EQ(hello.BackWidth, 0);
    EXPECT_EQ(hello.BackHeight, 0);
    EXPECT_EQ(hello.BackRoundness, 0);
    EXPECT_EQ(hello.Align, waNS);
    EXPECT_EQ(hello.OffsX, 0);
    EXPECT_EQ(hello.OffsY, 0);
    EXPECT_FALSE(hello.ShadowOn) << "a file from before shadows draws none";
    EXPECT_EQ(hello.OutlineWidth, 0);
    EXPECT_EQ(hello.DateFormat, QStringLiteral("yyyy-MM-dd"));
    EXPECT_FALSE(hello.AutoContrast);

    const TTxtPreset& odd = *list.At(9).Preset;
    EXPECT_TRUE(odd.FontBold);
    EXPECT_EQ(odd.FontSize, 48);
    // FontColor=255 reads as red through ColorFromBGR, so a stored colour keeps blue in its high
    // byte and red in its low one.
    EXPECT_EQ(ColorFromBGR(odd.FontColor), QColor(255, 0, 0)) << "red sits in the low byte";
    // BackColor=-1 is stored as an unsigned value with every bit set.
    EXPECT_EQ(odd.BackColor, 0xFFFFFFFFu);
}

// A saved preset whose name matches a built-in in any letter case replaces that record in place
// and keeps the built-in's own name. Saving again under another letter case replaces the same
// section, and a preset with no name is not written.
TEST_F(PresetTest, SavingWritesKeysInOrderAndReplacesByName) {
    TTxtPreset p = BuiltInPresets()[1];
    p.Name = QStringLiteral("BLACK TEXT");  // a built-in's name in other letter case
    p.FontSize = 30;
    p.Text = QStringLiteral("© me");
    QString error;
    ASSERT_TRUE(SavePreset(p, &error)) << error.toStdString();

    const QString text = QString::fromUtf8(ReadBytes(PresetFilePath()));
    // The order the keys must follow after the section header; the loop below searches each one
    // from the previous match, so a key written out of order fails.
    const QStringList keys = {"Text",
                              "FontName",
                              "FontSize",
                              "FontColor",
                              "FontBold",
                              "FontItalic",
                              "FontUnderline",
                              "FontOpacity",
                              "BackWidthAuto",
                              "BackWidth",
                              "BackWidthStretch",
                              "BackHeightAuto",
                              "BackHeight",
                              "BackRoundness",
                              "BackColor",
                              "BackOpacity",
                              "Align",
                              "OffsX",
                              "OffsY",
                              "ShadowOn",
                              "ShadowColor",
                              "ShadowOpacity",
                              "ShadowOffsX",
                              "ShadowOffsY",
                              "ShadowBlur",
                              "OutlineWidth",
                              "OutlineColor",
                              "DateFormat",
                              "AutoContrast"};
    qsizetype at = text.indexOf(QStringLiteral("[BLACK TEXT]"));
    ASSERT_GE(at, 0);
    for (const QString& key : keys) {
        // The leading newline keeps "OffsX=" from matching inside "ShadowOffsX=", which would let
        // the order check pass wrongly.
        const qsizetype next = text.indexOf(QLatin1Char('\n') + key + QLatin1Char('='), at);
        ASSERT_GT(next, at) << key.toStdString();
        at = next;
    }
    EXPECT_TRUE(text.contains(QStringLiteral("FontColor=16777215")));
    EXPECT_TRUE(text.contains(QStringLiteral("BackHeightAuto=1")));

    TTxtPresetList list;
    // The pointer is taken before LoadPresets, so the check below proves loading updated the
    // built-in object itself rather than putting a new one in its slot.
    const TTxtPreset* builtIn = list.At(2).Preset;
    list.LoadPresets();
    EXPECT_EQ(list.Count(), 8) << "the saved preset replaced the built-in record";
    EXPECT_EQ(list.At(2).Preset, builtIn) << "in place, so every later use sees it";
    EXPECT_EQ(builtIn->FontSize, 30);
    EXPECT_EQ(builtIn->Text, QStringLiteral("© me"));
    EXPECT_EQ(builtIn->Name, QStringLiteral("Black text"));

    p.FontSize = 12;
    p.Name = QStringLiteral("black text");
    ASSERT_TRUE(SavePreset(p));
    const QString again = QString::fromUtf8(ReadBytes(PresetFilePath()));
    // One FontSize= in the whole file: "black text" replaced the "BLACK TEXT" section instead of
    // adding a second one.
    EXPECT_EQ(again.count(QStringLiteral("FontSize=")), 1);
    EXPECT_TRUE(again.contains(QStringLiteral("FontSize=12")));

    // Saving a preset with an empty name reports success yet writes nothing, so 99 never reaches
    // the file.
    TTxtPreset unnamed = p;
    unnamed.Name.clear();
    unnamed.FontSize = 99;
    EXPECT_TRUE(SavePreset(unnamed));
    EXPECT_FALSE(QString::fromUtf8(ReadBytes(PresetFilePath())).contains(QStringLiteral("99")));
}

// Every field survives a save and load: the reloaded section, the only one in the file and so at
// index 8, compares equal to p.
TEST_F(PresetTest, TheNewerKeysRoundTrip) {
    TTxtPreset p = WithNewerKeys(BuiltInPresets()[3]);
    p.Name = QStringLiteral("Soft");
    ASSERT_TRUE(SavePreset(p));
    TTxtPresetList list;
    list.LoadPresets();
    ASSERT_EQ(list.Count(), 9);
    EXPECT_TRUE(*list.At(8).Preset == p);
}

// A plain file where a folder should be makes the path unwritable; the third argument of
// SavePreset overrides the preset file, and the error text names that path.
TEST_F(PresetTest, UnwritableFileReportsItsPath) {
    const QString path = Scratch(QStringLiteral("not-a-folder"));
    WriteBytes(path, "x");
    const QString file = path + QStringLiteral("/txtpresets.ini");
    QString error;
    EXPECT_FALSE(SavePreset(BuiltInPresets()[0], &error, file));
    EXPECT_EQ(error, QStringLiteral("Unable to write to ") + file);
}
