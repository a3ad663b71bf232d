/*
 * Tests the watermark engine's rendering on real photo files: text box size, the area and
 * long-edge size rules, placement by alignment and margins, the stretched band, tile layout,
 * flattened colours, per-photo drags, the layer list, draw order and duplicates. The fixture
 * starts a new batch under temporary data. AddPhoto writes a solid RGB32 photo and adds it to the
 * batch, while SolidPicture only writes an ARGB32 picture file for SetLayerPicture. Most tests
 * call ShowItem before AddLayer, so layers are sized and placed against a loaded photo. Results
 * are read from canvas objects, raster layers, overlays and the photo as MergeAll or
 * DrawLayersOnto flatten it.
 */
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "core/batch.h"
#include "support/imagemaker.h"
#include "support/layertest.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

// Photos are files on disk, shown through the image layer as the page shows them.
class RenderTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
    }
    // A solid photo of the given size and colour, added to the batch; returns its index.
    int AddPhoto(const QString& name, int w, int h, QColor colour = Qt::black) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = Scratch(name);
        EXPECT_TRUE(image.save(path));
        // The batch index is what ShowItem takes.
        return Batch.AddFile(path)->Index;
    }
    // Unlike AddPhoto, the file is not added to the batch; it only serves as a layer's picture.
    QString SolidPicture(const QString& name, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = Scratch(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    TBatch Batch;
    TWTMEngine Engine{Batch, 96.0};
};

TEST_F(RenderTest, BuiltInStyleMakesATextBoxOf88PixelsHigh) {
    ASSERT_TRUE(Engine.ShowItem(AddPhoto(QStringLiteral("p.png"), 400, 300)));
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[0]);
    const TWTMInfo& layer = Engine.Layer(row);
    const QImage& box = Engine.Canvas().Object(layer.ObjectId).Bitmap;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(64);
    EXPECT_EQ(box.height(), 88);
    // The first text layer is captioned "Text 1", so the box is that text's advance at 64 px
    // Tahoma plus 48 pixels, and 88 pixels high.
    EXPECT_EQ(box.width(), QFontMetrics(font).horizontalAdvance(QStringLiteral("Text 1")) + 48);
    // Box alpha 101 at a corner, letters at 101 too (built-in 0): the whole box is 40 %.
    EXPECT_EQ(qAlpha(box.pixel(1, 1)), 101);
}

TEST_F(RenderTest, AmpersandAndLineBreaksDrawOnOneLine) {
    Engine.ShowItem(AddPhoto(QStringLiteral("p.png"), 400, 300));
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[4]);
    Engine.SetText(row, QStringLiteral("A&B"));
    // Taken by value, because the next SetText replaces the object's bitmap.
    const QImage amp = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Bitmap;
    Engine.SetText(row, QStringLiteral("A\nB"));
    const QImage broken = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Bitmap;
    EXPECT_EQ(broken.height(), 88) << "one line, not two";
    Engine.SetText(row, QStringLiteral("AB"));
    const QImage plain = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Bitmap;
    // Read as a mnemonic, "A&B" would draw as "AB", and the widths would match.
    EXPECT_GT(amp.width(), plain.width()) << "the ampersand is drawn, not taken as a mnemonic";
    EXPECT_GT(broken.width(), plain.width());
}

TEST_F(RenderTest, ScaleFollowsTheAreaRule) {
    Engine.ShowItem(AddPhoto(QStringLiteral("big.png"), 4000, 3000));
    const int row = Engine.AddLayer(wkImage, TTxtPreset());
    ASSERT_TRUE(
        Engine.SetLayerPicture(row, SolidPicture(QStringLiteral("logo.png"), 600, 100, Qt::red)));
    TWTMInfo& layer = Engine.Layer(row);
    // On a 4000 x 3000 photo a 600 x 100 picture at size 100 becomes 3394 x 565, about 16% of the
    // 12 000 000 pixel area. At size 50 each side halves to 1697 x 282, a quarter of that area.
    const struct { int size, w, h; } cases[] = {{100, 3394, 565}, {50, 1697, 282}};
    for (const auto& c : cases) {
        Engine.SetSize(row, c.size);
        EXPECT_EQ(layer.Width, c.w) << c.size;
        EXPECT_EQ(layer.Height, c.h) << c.size;
        EXPECT_EQ(Engine.Canvas().Object(layer.ObjectId).Rect.size(), QSize(c.w, c.h));
    }
    // Checked after the loop, so this is the size-50 scale: 1697 / 600 is about 2.828, half of
    // 5.657.
    EXPECT_NEAR(layer.Scale, 5.657f / 2, 0.001);
}

// By long edge the layer's long side is a share of the photo's long side: half of a
// 1200 x 200 panorama is 600 pixels, half of a 200 x 200 square 100, whatever the areas.
TEST_F(RenderTest, LongEdgeSizeIsAShareOfThePhotosLongSide) {
    struct TCase {
        int photoW, photoH, percent;
        QSize expected;
    };
    // The 100 x 20 logo keeps its 5:1 ratio; on the upright 200 x 1200 photo 15% of the 1200 long
    // side gives 180 wide and 180 / 5 = 36 high.
    const TCase cases[] = {
        {1200, 200, 50, {600, 120}},
        {200, 200, 50, {100, 20}},
        {200, 1200, 15, {180, 36}},  // an upright photo: its long side is its height
        {1200, 200, 100, {1200, 240}},
    };
    const QString logo = SolidPicture(QStringLiteral("logo.png"), 100, 20, Qt::red);
    for (const TCase& c : cases) {
        const QString what =
            QStringLiteral("%1x%2 at %3%").arg(c.photoW).arg(c.photoH).arg(c.percent);
        ASSERT_TRUE(Engine.ShowItem(AddPhoto(what + QStringLiteral(".png"), c.photoW, c.photoH)));
        // Layers of earlier cases stay in the engine across ShowItem; switched off, their red
        // logos cannot add to the count.
        for (int row = 0; row < Engine.LayerCount(); ++row) {
            Engine.SetLayerEnabled(row, false);
        }
        const int row = Engine.AddLayer(wkImage, TTxtPreset());
        ASSERT_TRUE(Engine.SetLayerPicture(row, logo));
        // Full opacity keeps the red channel above 128; top-centre alignment puts the whole run on
        // the photo.
        Engine.SetOpacity(row, 255);
        Engine.PickAlign(row, waTC);
        Engine.SetSizeBy(row, sbLongEdge);
        Engine.SetLongEdge(row, c.percent);
        const TWTMInfo& layer = Engine.Layer(row);
        EXPECT_EQ(QSize(layer.Width, layer.Height), c.expected) << what.toStdString();
        // In the flattened photo: a red run of that length along the layer's middle row.
        Engine.MergeAll(true);
        const QImage flat = Engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32);
        const int y = layer.Top + layer.Height / 2;
        int red = 0;
        for (int x = 0; x < flat.width(); ++x) {
            red += qRed(flat.pixel(x, y)) > 128 ? 1 : 0;
        }
        // At 100% on the 1200-wide panorama the run spans the full width.
        EXPECT_EQ(red, c.expected.width()) << what.toStdString();
    }
    // Back to the area rule, the layer takes its area size again.
    const int row = Engine.LayerCount() - 1;
    Engine.SetSizeBy(row, sbArea);
    Engine.SetSize(row, 100);
    const TWTMInfo& layer = Engine.Layer(row);
    const double area = double(layer.Width) * layer.Height / (1200.0 * 200.0);
    EXPECT_NEAR(area, 0.16, 0.01);
}

TEST_F(RenderTest, PlacementByAlignmentAndMargins) {
    struct TCase {
        const char* what;
        int32_t kind;
        int photoW, photoH;
        int32_t align;
        QPoint expected;
    };
    // A picture object of 100 x 50 placed on photos of several sizes.
    const TCase cases[] = {
        {"centred, odd width", wkImage, 1001, 801, waMC, {(1001 - 100) / 2, (801 - 50) / 2}},
        {"picture bottom right", wkImage, 1000, 800, waBR, {1000 - 10 - 100, 800 - 8 - 50}},
        {"picture top left", wkImage, 1000, 800, waTL, {10, 8}},
    };
    for (const TCase& c : cases) {
        // A fresh batch and engine per case, sharing only the folder, so no layer or placement
        // carries over.
        TBatch batch;
        batch.BatchesFolder = Batch.BatchesFolder;
        batch.NewBatch();
        TWTMEngine engine(batch);
        QImage photo(c.photoW, c.photoH, QImage::Format_RGB32);
        photo.fill(Qt::black);
        const QString path = Scratch(QStringLiteral("place-%1.png").arg(c.photoW));
        ASSERT_TRUE(photo.save(path));
        ASSERT_TRUE(engine.ShowItem(batch.AddFile(path)->Index));
        const int row = engine.AddLayer(c.kind, TTxtPreset());
        ASSERT_TRUE(
            engine.SetLayerPicture(row, SolidPicture(QStringLiteral("l.png"), 100, 50, Qt::red)));
        // The rect is set directly to 100 x 50 so the placement does not depend on the size rule.
        engine.Canvas().Object(engine.Layer(row).ObjectId).Rect.setSize(QSize(100, 50));
        engine.Layer(row).PickAlign(c.align);
        // PlaceLayer moves the object and also writes Left and Top back to the layer, as the next
        // check shows.
        engine.PlaceLayer(engine.Layer(row), true);
        EXPECT_EQ(engine.Canvas().Object(engine.Layer(row).ObjectId).Rect.topLeft(), c.expected)
            << c.what;
        EXPECT_EQ(QPoint(engine.Layer(row).Left, engine.Layer(row).Top), c.expected) << c.what;
    }

    // A text layer sits OffsX / OffsY from the edges.
    Engine.ShowItem(AddPhoto(QStringLiteral("t.png"), 1000, 800));
    TTxtPreset style = BuiltInPresets()[4];
    style.OffsX = 13;
    style.OffsY = 21;
    style.Align = waBR;
    const int row = Engine.AddLayer(wkText, style);
    const QRect r = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Rect;
    // right() + 1 is the exclusive edge, so the box ends 13 pixels short of 1000.
    EXPECT_EQ(r.right() + 1, 1000 - 13);
    EXPECT_EQ(r.bottom() + 1, 800 - 21);

    // "Not set" leaves the layer where it is.
    Engine.Canvas().Object(Engine.Layer(row).ObjectId).Rect.moveTo(5, 6);
    // The style's Align and the layer's own alignment are both set to "not set" before placing
    // again.
    Engine.Layer(row).Style.Align = waNS;
    Engine.Layer(row).SetAlign(waNS);
    Engine.PlaceLayer(Engine.Layer(row), true);
    EXPECT_EQ(Engine.Canvas().Object(Engine.Layer(row).ObjectId).Rect.topLeft(), QPoint(5, 6));
}

TEST_F(RenderTest, StretchedBoxIsABandWithTheTextAtItsRightEnd) {
    Engine.ShowItem(AddPhoto(QStringLiteral("p.png"), 1200, 800));
    TTxtPreset style = BuiltInPresets()[6];  // black text on a white line, 40 %
    style.Align = waBR;
    // 254 sets letters apart from the box's alpha of 101 in the scan below.
    style.FontOpacity = 254;
    const int row = Engine.AddLayer(wkText, style);
    const TWTMInfo& layer = Engine.Layer(row);
    const TCanvasObject& object = Engine.Canvas().Object(layer.ObjectId);
    EXPECT_EQ(object.Rect.left(), 0);
    EXPECT_EQ(object.Rect.width(), 1200);
    EXPECT_EQ(object.Rect.bottom() + 1, 800 - style.OffsY) << "OffsY still counts";
    // The bitmap holds the band before scaling, so its width is 1200 / Scale truncated; the rect
    // is that bitmap scaled up.
    EXPECT_EQ(object.Bitmap.width(), static_cast<int>(std::trunc(1200 / layer.Scale)));
    // Letters (alpha 254) only in the right part of the band; the rest is box at 101.
    const int w = object.Bitmap.width();
    const int mid = object.Bitmap.height() / 2;
    int firstLetter = w;
    for (int x = 0; x < w; ++x) {
        // Alpha above 200 is letter, since the box alone is 101.
        if (qAlpha(object.Bitmap.pixel(x, mid)) > 200) {
            firstLetter = std::min(firstLetter, x);
        }
    }
    EXPECT_GT(firstLetter, w / 2);
    EXPECT_EQ(qAlpha(object.Bitmap.pixel(2, mid)), 101);
}

TEST_F(RenderTest, TileLayout) {
    Engine.ShowItem(AddPhoto(QStringLiteral("p.png"), 1000, 800));
    const int row = Engine.AddLayer(wkTiledImage, TTxtPreset());
    // Size 25 makes a 200 x 40 tile keep its size on this photo (s = 10 x 0.4 x 0.25 = 1).
    Engine.Layer(row).Size = 25;
    ASSERT_TRUE(
        Engine.SetLayerPicture(row, SolidPicture(QStringLiteral("t.png"), 200, 40, Qt::blue)));
    // Repeat 50 gives the expected step of three tiles (600 = 3 x 200, 120 = 3 x 40), a stagger of
    // half a step and a start of minus half a tile.
    Engine.SetRepeat(row, 50);
    const TWTMInfo& layer = Engine.Layer(row);
    ASSERT_GT(layer.TileLayer, 0);
    EXPECT_EQ(layer.Width, 200);
    EXPECT_EQ(layer.Height, 40);
    const TRasterLayer& raster = Engine.Canvas().Layer(layer.TileLayer);
    EXPECT_EQ(raster.Block.size(), QSize(200, 40)) << "one tile is kept, not a block of cells";
    EXPECT_EQ(raster.Step, QSize(600, 120));
    EXPECT_EQ(raster.Stagger, QPoint(300, 60));
    EXPECT_EQ(raster.RepeatX, 3);
    EXPECT_EQ(raster.RepeatY, 8);
    EXPECT_EQ(raster.Pos, QPoint(-100, -20));
    EXPECT_FALSE(Engine.Canvas().Object(layer.ObjectId).Visible) << "tiled objects stay hidden";
    // Diagonal cells of 300 x 60 from (-100, -20): the tile in the top-left and bottom-right
    // cell of each 2 x 2 repeat only, on the photo as the preview flattens it and as the
    // apply run draws it.
    QImage flat(1000, 800, QImage::Format_RGB32);
    flat.fill(Qt::white);
    Engine.Canvas().DrawLayersOnto(flat, true);
    QImage drawn(1000, 800, QImage::Format_RGB888);
    drawn.fill(Qt::white);
    DrawOverlays(drawn, drawn.rect(), Engine.Canvas().Overlays());
    const struct {
        QPoint At;
        bool Tile;
    } cells[] = {{{10, 10}, true},   {{250, 50}, true},  {{850, 170}, true}, {{550, 110}, true},
                 {{950, 790}, true}, {{250, 10}, false}, {{10, 50}, false},  {{150, 10}, false},
                 {{450, 50}, false}, {{950, 750}, false}};
    for (const auto& c : cells) {
        for (const QImage& photo : {flat, drawn}) {
            const QColor p = photo.pixelColor(c.At);
            // Blue exceeds red by more than 40 only where the tile covers the white photo.
            EXPECT_EQ(p.blue() - p.red() > 40, c.Tile)
                << c.At.x() << "," << c.At.y() << " " << photo.format() << " "
                << p.name().toStdString();
        }
    }
}

TEST_F(RenderTest, FlattenedPixels) {
    const int item = AddPhoto(QStringLiteral("black.png"), 300, 200, Qt::black);
    ASSERT_TRUE(Engine.ShowItem(item));
    // A tiled blue layer made after the red picture, then moved under it.
    int red = Engine.AddLayer(wkImage, TTxtPreset());
    ASSERT_TRUE(
        Engine.SetLayerPicture(red, SolidPicture(QStringLiteral("red.png"), 100, 100, Qt::red)));
    Engine.SetOpacity(red, 255);
    int blue = Engine.AddLayer(wkTiledImage, TTxtPreset());
    ASSERT_TRUE(
        Engine.SetLayerPicture(blue, SolidPicture(QStringLiteral("blue.png"), 100, 100, Qt::blue)));
    Engine.SetSize(blue, 200);
    Engine.SetOpacity(blue, 255);
    // Moving row 1 to row 0 puts the tiles under the picture, and the swap makes each name follow
    // its layer again.
    ASSERT_TRUE(Engine.MoveLayer(blue, red));
    std::swap(red, blue);
    // A white box at 40 % elsewhere, and a layer switched off that must leave no trace.
    const int white = Engine.AddLayer(wkImage, TTxtPreset());
    ASSERT_TRUE(Engine.SetLayerPicture(
        white, SolidPicture(QStringLiteral("white.png"), 50, 50, Qt::white)));
    Engine.PickAlign(white, waTL);
    // 102 of 255 is 40% opacity.
    Engine.SetOpacity(white, 102);
    const int off = Engine.AddLayer(wkImage, TTxtPreset());
    ASSERT_TRUE(
        Engine.SetLayerPicture(off, SolidPicture(QStringLiteral("green.png"), 50, 50, Qt::green)));
    Engine.PickAlign(off, waBL);
    Engine.SetOpacity(off, 255);
    Engine.SetLayerEnabled(off, false);

    const QRect redRect = Engine.Canvas().Object(Engine.Layer(red).ObjectId).Rect;
    const QRect whiteRect = Engine.Canvas().Object(Engine.Layer(white).ObjectId).Rect;
    const QRect offRect = Engine.Canvas().Object(Engine.Layer(off).ObjectId).Rect;
    // What lies under the white box: the same picture without it.
    TCanvasObject& whiteObject = Engine.Canvas().Object(Engine.Layer(white).ObjectId);
    QImage under = Engine.Canvas().Photo().copy();
    whiteObject.Visible = false;
    Engine.Canvas().DrawLayersOnto(under, true);
    whiteObject.Visible = true;
    const QRgb below = under.pixel(whiteRect.center());

    Engine.MergeAll(true);
    const QImage flat = Engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32);

    const QRgb centre = flat.pixel(redRect.center());
    EXPECT_EQ(qRed(centre), 255);
    EXPECT_EQ(qBlue(centre), 0) << "the tiled layer lies under the picture";
    // White at 40 %: 102 + 60 % of what was there.
    const QRgb box = flat.pixel(whiteRect.center());
    // Over the colour below, 40% white adds 0.4 x 255 = 102, and 60% of that colour remains; 2
    // allows for rounding.
    EXPECT_NEAR(qRed(box), 102 + 0.6 * qRed(below), 2);
    EXPECT_NEAR(qGreen(box), 102 + 0.6 * qGreen(below), 2);
    EXPECT_NEAR(qBlue(box), 102 + 0.6 * qBlue(below), 2);
    // The switched-off layer is bottom-left over black, so any green there would come from it.
    EXPECT_EQ(qGreen(flat.pixel(offRect.center())), 0) << "a switched-off layer draws nothing";

    // Over plain black the box is the grey of its opacity.
    const int lone = Engine.AddLayer(wkImage, TTxtPreset());
    Engine.ShowItem(AddPhoto(QStringLiteral("black2.png"), 300, 200, Qt::black));
    for (int row = 0; row < Engine.LayerCount(); ++row) {
        // Only the new layer stays on; the others persist from the first photo.
        Engine.SetLayerEnabled(row, row == lone);
    }
    ASSERT_TRUE(
        Engine.SetLayerPicture(lone, SolidPicture(QStringLiteral("w2.png"), 50, 50, Qt::white)));
    Engine.SetOpacity(lone, 102);
    Engine.MergeAll(true);
    // Over black only the box's own 40% of 255 remains, about 102 in each channel.
    const QRgb grey = Engine.Canvas().Photo().pixel(
        Engine.Canvas().Object(Engine.Layer(lone).ObjectId).Rect.center());
    for (int channel : {qRed(grey), qGreen(grey), qBlue(grey)}) {
        EXPECT_NEAR(channel, 102, 2);
    }
}

TEST_F(RenderTest, DragsArePerPhotoAndAligningClearsOnlyTheShownOne) {
    const int a = AddPhoto(QStringLiteral("a.png"), 800, 600);
    const int b = AddPhoto(QStringLiteral("b.png"), 800, 600);
    Engine.ShowItem(a);
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[0]);
    const int id = Engine.Layer(row).ObjectId;
    const QPoint aligned = Engine.Canvas().Object(id).Rect.topLeft();

    // The drag is stored on photo a only, offset from the aligned position.
    EXPECT_TRUE(Engine.RecordDrag(id, -30, 40));
    Engine.ShowItem(b);
    EXPECT_EQ(Engine.Canvas().Object(id).Rect.topLeft(), aligned) << "B is not moved by A's drag";
    EXPECT_FALSE(Engine.HasActivePlacement(Engine.Layer(row)));
    Engine.RecordDrag(id, 10, 10);
    const QPoint onB = aligned + QPoint(10, 10);

    Engine.ShowItem(a);
    EXPECT_EQ(Engine.Canvas().Object(id).Rect.topLeft(), aligned + QPoint(-30, 40));
    EXPECT_TRUE(Engine.HasActivePlacement(Engine.Layer(row)));
    // Picking an alignment on a clears its record (Active false, Left 0) and puts the object back
    // at the aligned spot.
    Engine.PickAlign(row, waMC);
    EXPECT_EQ(Engine.Canvas().Object(id).Rect.topLeft(), aligned);
    const TFloatWTM* entryA = Batch.Item(a)->FloatWTM->Find(id);
    EXPECT_FALSE(entryA->Active);
    EXPECT_EQ(entryA->Left, 0);

    Engine.ShowItem(b);
    EXPECT_EQ(Engine.Canvas().Object(id).Rect.topLeft(), onB) << "B keeps its own placement";
    EXPECT_TRUE(Batch.Item(b)->FloatWTM->Find(id)->Active);
}

TEST_F(RenderTest, LayerListDeletingAndSwitching) {
    Engine.ShowItem(AddPhoto(QStringLiteral("p.png"), 400, 300));
    Engine.AddLayer(wkText, BuiltInPresets()[0]);
    Engine.AddLayer(wkText, BuiltInPresets()[0]);
    // The newest layer is selected.
    EXPECT_EQ(Engine.SelectedRow(), 1);
    Engine.DeleteLayer(0);
    EXPECT_EQ(Engine.SelectedRow(), 0);
    // The remaining layer keeps its caption, and the next one is "Text 3", not the freed "Text 1".
    EXPECT_EQ(Engine.Caption(0), QStringLiteral("Text 2"));
    EXPECT_EQ(Engine.Caption(Engine.AddLayer(wkText, BuiltInPresets()[0])),
              QStringLiteral("Text 3"));
    Engine.SetLayerEnabled(0, false);
    Engine.SetLayerEnabled(1, false);
    EXPECT_FALSE(Engine.AnyLayerEnabled());
    Engine.DeleteLayer(1);
    Engine.DeleteLayer(0);
    // With no layers the selection is -1.
    EXPECT_EQ(Engine.SelectedRow(), -1);
    EXPECT_EQ(Engine.LayerCount(), 0);
}

namespace {

// The photo with every visible layer drawn over it, as flattening draws it.
QImage Flattened(const TWTMEngine& engine) {
    // Converting makes a copy, so the canvas photo itself is left unchanged.
    QImage flat = engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32);
    engine.Canvas().DrawLayersOnto(flat, true);
    return flat;
}

}  // namespace

// The rows are the stack: the last row is drawn on top, whatever the kinds, and a move
// changes which one that is.
TEST_F(RenderTest, TheLayerOrderIsTheDrawOrder) {
    ASSERT_TRUE(Engine.ShowItem(AddPhoto(QStringLiteral("black.png"), 300, 200)));
    const auto picture = [&](int32_t kind, const char* file, QColor colour) {
        const int row = Engine.AddLayer(kind, TTxtPreset());
        EXPECT_TRUE(
            Engine.SetLayerPicture(row, SolidPicture(QString::fromLatin1(file), 100, 100, colour)));
        Engine.SetOpacity(row, 255);
        return row;
    };
    picture(wkImage, "red.png", Qt::red);
    picture(wkImage, "blue.png", Qt::blue);
    const int tiles = picture(wkTiledImage, "green.png", Qt::green);
    // Size 20 and repeat 0 make small, close tiles, so some are sure to cover the picture box.
    Engine.SetSize(tiles, 20);  // small tiles, close together: some fall on the box
    Engine.SetRepeat(tiles, 0);
    const QRect box = Engine.Canvas().Object(Engine.Layer(0).ObjectId).Rect;
    // Both pictures are placed the same way, so red lies exactly over blue.
    ASSERT_EQ(box, Engine.Canvas().Object(Engine.Layer(1).ObjectId).Rect) << "one over the other";

    // A point of the box that a green tile covers.
    QPoint probe(-1, -1);
    {
        const QImage flat = Flattened(Engine);
        const QRect inner = box.adjusted(2, 2, -2, -2);  // clear of the boxes' soft edges
        for (int y = inner.top(); y <= inner.bottom() && probe.x() < 0; ++y) {
            for (int x = inner.left(); x <= inner.right(); ++x) {
                // Pure green at a point means a tile is the topmost layer there.
                if (flat.pixel(x, y) == qRgb(0, 255, 0)) {
                    probe = QPoint(x, y);
                    break;
                }
            }
        }
    }
    ASSERT_GE(probe.x(), 0) << "the tiles reach into the box";

    const struct {
        int From, To;
        QRgb Top;  // at the probe
        QList<int32_t> Kinds;
    } moves[] = {
        {2, 2, qRgb(0, 255, 0), {wkImage, wkImage, wkTiledImage}},  // as made: tiles on top
        {2, 0, qRgb(0, 0, 255), {wkTiledImage, wkImage, wkImage}},  // tiles to the bottom
        {1, 2, qRgb(255, 0, 0), {wkTiledImage, wkImage, wkImage}},  // red over blue
        {0, 2, qRgb(0, 255, 0), {wkImage, wkImage, wkTiledImage}},  // tiles back on top
    };
    for (const auto& m : moves) {
        // From * 10 + To, so 20 marks the move from row 2 to row 0.
        SCOPED_TRACE(m.From * 10 + m.To);
        ASSERT_TRUE(Engine.MoveLayer(m.From, m.To));
        EXPECT_EQ(Engine.SelectedRow(), m.To) << "the moved layer stays selected";
        QList<int32_t> kinds;
        for (int row = 0; row < Engine.LayerCount(); ++row) {
            kinds << Engine.Layer(row).Kind;
        }
        EXPECT_EQ(kinds, m.Kinds);
        EXPECT_EQ(Flattened(Engine).pixel(probe), m.Top);
    }
    // Row 3 is past the last of three layers, and -1 is below the first.
    EXPECT_FALSE(Engine.MoveLayer(0, 3));
    EXPECT_FALSE(Engine.MoveLayer(-1, 0));

    // The apply run draws from the overlays: they come in the same order.
    const std::vector<TPhotoOverlay> overlays = Engine.Canvas().Overlays();
    ASSERT_EQ(overlays.size(), 3U);
    EXPECT_GT(overlays.back().RepeatX * overlays.back().RepeatY, 1) << "the tiles come last";
    const QImage& bottom = overlays.front().Image;
    EXPECT_EQ(bottom.pixel(bottom.rect().center()), qRgb(0, 0, 255)) << "blue at the bottom";
}

// A copy has all its original has and draws the same pixels in the same place.
TEST_F(RenderTest, ADuplicateDrawsAsItsOriginal) {
    const QString logo = Scratch(QStringLiteral("logo.png"));
    PatternImage(60, 40, true).save(logo);
    const struct {
        int32_t Kind;
        bool On;
        bool Dragged;
    } cases[] = {{wkText, true, true},        {wkImage, true, true},  {wkTiledText, true, false},
                 {wkTiledImage, true, false}, {wkText, false, false}, {wkImage, false, true}};
    for (const auto& c : cases) {
        // Kind * 10 + On marks the case.
        SCOPED_TRACE(c.Kind * 10 + c.On);
        // A photo of its own, so no placement of an earlier case is found.
        const int photo =
            AddPhoto(QStringLiteral("grey%1%2.png").arg(c.Kind).arg(c.On), 400, 300, Qt::darkGray);
        // A new engine per case over the shared batch; the new photo has no FloatWTM records yet.
        TWTMEngine engine(Batch, 96.0);
        ASSERT_TRUE(engine.ShowItem(photo));
        engine.AddLayer(wkText, BuiltInPresets()[0]);  // one under it, to be drawn over
        const int row = engine.AddLayer(c.Kind, BuiltInPresets()[0]);
        if (IsTextKind(c.Kind)) {
            engine.SetStyle(row, BuiltInPresets()[4]);
            engine.SetText(row, QStringLiteral("Copy me"));
        } else {
            ASSERT_TRUE(engine.SetLayerPicture(row, logo));
        }
        engine.SetOpacity(row, 180);
        engine.SetSize(row, 70);
        engine.SetRepeat(row, 30);
        // Tiled kinds get no alignment.
        if (!IsTiledKind(c.Kind)) {
            engine.PickAlign(row, waBL);
        }
        TWTMInfo& original = engine.Layer(row);
        if (c.Dragged) {
            // A recorded drag gives the original an active placement on this photo, and the copy
            // must share it.
            engine.RecordDrag(original.ObjectId, 25, -15);
            engine.RenderLayer(original);
        }
        engine.SetLayerEnabled(row, c.On);
        engine.AddLayer(wkText, BuiltInPresets()[0]);  // and one above, which stays on top

        const int copyRow = engine.DuplicateLayer(row);
        // The copy is inserted directly above its original, with the top layer still above it.
        ASSERT_EQ(copyRow, row + 1) << "right over its original";
        EXPECT_EQ(engine.SelectedRow(), copyRow);
        EXPECT_EQ(engine.LayerCount(), 4);
        EXPECT_NE(engine.Caption(copyRow), engine.Caption(row));
        const TWTMInfo& copy = engine.Layer(copyRow);
        EXPECT_NE(copy.ObjectId, original.ObjectId);
        {
            SCOPED_TRACE(c.Kind);
            ExpectSameSettings(copy, original);
        }
        EXPECT_EQ(copy.ImageFile, original.ImageFile);
        EXPECT_EQ(copy.Enabled, c.On);
        EXPECT_EQ(engine.HasActivePlacement(copy), c.Dragged) << "dragged there too";

        // Alone over the photo, each draws the same picture.
        const auto alone = [&](int shown) {
            for (int r = 0; r < engine.LayerCount(); ++r) {
                engine.SetLayerEnabled(r, r == shown);
            }
            return Flattened(engine);
        };
        const QImage fromOriginal = alone(row);
        const QImage fromCopy = alone(copyRow);
        EXPECT_NE(fromOriginal, engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32))
            << "it draws something";
        EXPECT_EQ(fromCopy, fromOriginal);
    }
    // A fresh engine has no layers, so duplicating row 0 returns -1.
    EXPECT_EQ(TWTMEngine(Batch, 96.0).DuplicateLayer(0), -1) << "no layer, no copy";
}
