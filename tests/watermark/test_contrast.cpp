#include <QImage>

#include "core/batch.h"
#include "support/batchtest.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/contrast.h"
#include "watermark/engine/engine.h"

// Where the colours flip: clearly light or dark photos decide, the band around mid-grey
// keeps the style's own leaning whatever side of 128 a reading falls.
TEST(ContrastTest, PickByBrightnessWithAMarginAroundMidGrey) {
    const uint32_t blackText = 0x000000;
    const uint32_t whiteText = 0xFFFFFF;
    const struct {
        double luma;
        uint32_t own;
        int32_t expected;
    } cases[] = {
        {255, whiteText, aiDarkText},
        {0, blackText, aiLightText},
        {152, whiteText, aiDarkText},
        {104, blackText, aiLightText},
        {151.9, whiteText, aiLightText},
        {151.9, blackText, aiDarkText},
        {127.5, blackText, aiDarkText},
        {128.5, blackText, aiDarkText},
        {127.5, whiteText, aiLightText},
        {128.5, whiteText, aiLightText},
        {104.1, blackText, aiDarkText},
        {140, 0x40E0FF, aiLightText},  // a light yellow leans white
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PickInk(c.luma, c.own), c.expected) << c.luma << " " << c.own;
    }
    const TTxtPreset style = BuiltInPresets()[0];
    EXPECT_EQ(InkFor(aiDarkText, style).Font, 0u);
    EXPECT_EQ(InkFor(aiDarkText, style).Back, 0xFFFFFFu);
    EXPECT_EQ(InkFor(aiLightText, style).Font, 0xFFFFFFu);
    EXPECT_EQ(InkFor(aiLightText, style).Outline, 0u);
    EXPECT_EQ(InkFor(aiNone, style).Font, style.FontColor);

    // The region is read from the small copy in proportion.
    QImage shrunk(100, 50, QImage::Format_RGB32);
    shrunk.fill(Qt::black);
    for (int y = 0; y < 50; ++y) {
        for (int x = 50; x < 100; ++x) {
            shrunk.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    EXPECT_DOUBLE_EQ(MeanLuma(shrunk, {2000, 1000}, {0, 0, 1000, 1000}), 0.0);
    EXPECT_NEAR(MeanLuma(shrunk, {2000, 1000}, {1000, 0, 1000, 1000}), 255.0, 0.01);
    EXPECT_NEAR(MeanLuma(shrunk, {2000, 1000}, {500, 0, 1000, 500}), 127.5, 0.01);
    EXPECT_DOUBLE_EQ(MeanLuma(QImage(), {2000, 1000}, {0, 0, 10, 10}), 128.0);
}

class AutoContrastTest : public TBatchDataTest {
protected:
    int AddPhoto(const QString& name, QImage image) {
        const QString path = Scratch(name);
        EXPECT_TRUE(image.save(path));
        return Batch.AddFile(path)->Index;
    }
    static QImage Solid(QColor colour) {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }
    static TTxtPreset Automatic() {
        TTxtPreset s = BuiltInPresets()[4];  // black text on white, nearly opaque
        s.FontColor = 0x0000FF;              // red, which automatic colours never show
        s.BackColor = 0x00FF00;
        s.AutoContrast = true;
        s.Text = QStringLiteral("HHHH");
        return s;
    }
    // Pixels of the box (its edge, no letters there) and the darkest and brightest of its
    // middle row, where the letters are.
    struct TBoxPixels {
        QRgb Edge;
        int Darkest = 255;
        int Brightest = 0;
        int Reddest = 0;
    };
    static TBoxPixels Read(const QImage& photo, const QRect& box) {
        TBoxPixels p;
        p.Edge = photo.pixel(box.left() + 2, box.top() + 2);
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = photo.pixel(x, box.center().y());
            p.Darkest = std::min(p.Darkest, qGray(c));
            p.Brightest = std::max(p.Brightest, qGray(c));
            p.Reddest = std::max(p.Reddest, qRed(c) - qGreen(c));
        }
        return p;
    }
    TWTMEngine Engine{Batch, 96.0};
};

// On a white photo black letters on a white box, on a black one the opposite; the apply run
// reads each photo for itself, though both have one size.
TEST_F(AutoContrastTest, WhiteAndBlackPhotosGetOppositeColours) {
    const int white = AddPhoto(QStringLiteral("white.png"), Solid(Qt::white));
    const int black = AddPhoto(QStringLiteral("black.png"), Solid(Qt::black));
    ASSERT_TRUE(Engine.ShowItem(white));
    const int row = Engine.AddLayer(wkText, Automatic());
    Engine.SetOpacity(row, 254);
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiDarkText);
    EXPECT_LE(Engine.ShrunkPhoto().width(), 256) << "read from a small copy";
    ASSERT_TRUE(Engine.ShowItem(black));
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiLightText) << "the preview follows the photo shown";
    const QRect box = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Rect;

    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 2);
    const QImage onWhite =
        QImage(Batch.Item(white)->CurrentPath).convertToFormat(QImage::Format_RGB32);
    const QImage onBlack =
        QImage(Batch.Item(black)->CurrentPath).convertToFormat(QImage::Format_RGB32);
    const TBoxPixels w = Read(onWhite, box);
    const TBoxPixels b = Read(onBlack, box);
    EXPECT_GT(qGray(w.Edge), 240) << "a white box on the white photo";
    EXPECT_LT(w.Darkest, 40) << "black letters";
    EXPECT_LT(qGray(b.Edge), 15) << "a black box on the black photo";
    EXPECT_GT(b.Brightest, 215) << "white letters";
    EXPECT_LT(std::max(w.Reddest, b.Reddest), 30) << "the style's own red is not used";
}

// The region under the layer decides, not the whole photo: dark left half, light right half.
TEST_F(AutoContrastTest, TheRegionUnderTheLayerDecides) {
    QImage halves = Solid(Qt::black);
    for (int y = 0; y < halves.height(); ++y) {
        for (int x = 300; x < 600; ++x) {
            halves.setPixel(x, y, qRgb(250, 250, 250));
        }
    }
    ASSERT_TRUE(Engine.ShowItem(AddPhoto(QStringLiteral("halves.png"), halves)));
    TTxtPreset s = Automatic();
    s.Align = waNS;
    const int row = Engine.AddLayer(wkText, s);
    Engine.SetSize(row, 20);
    Engine.PickAlign(row, waML);
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiLightText);
    Engine.PickAlign(row, waMR);
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiDarkText);
    // Mid-grey under the layer: the style leans to black letters, and keeps them.
    ASSERT_TRUE(
        Engine.ShowItem(AddPhoto(QStringLiteral("grey.png"), Solid(QColor(128, 128, 128)))));
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiDarkText);
    s.FontColor = 0xFFFFFF;
    Engine.SetStyle(row, s);
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiLightText) << "a light style leans to white";
}

// A strip that keeps thumbnails spares the photo a second read: the thumbnail decides, in
// the preview and in the apply run alike. Here it is white while the photo is black.
TEST_F(AutoContrastTest, TheStripsThumbnailIsTheSmallCopyRead) {
    const int black = AddPhoto(QStringLiteral("black.png"), Solid(Qt::black));
    TListStrip strip(Batch);
    QImage thumbnail(120, 80, QImage::Format_RGB32);
    thumbnail.fill(Qt::white);
    strip.Pictures[0] = thumbnail;
    ASSERT_TRUE(Engine.ShowPhoto(strip, 0));
    const int row = Engine.AddLayer(wkText, Automatic());
    Engine.SetOpacity(row, 254);
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiDarkText);
    EXPECT_EQ(Engine.ShrunkPhoto().size(), thumbnail.size());
    const QRect box = Engine.Canvas().Object(Engine.Layer(row).ObjectId).Rect;

    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    const TBoxPixels p =
        Read(QImage(Batch.Item(black)->CurrentPath).convertToFormat(QImage::Format_RGB32), box);
    EXPECT_GT(qGray(p.Edge), 200) << "the white box the thumbnail asks for";
    EXPECT_LT(p.Darkest, 40) << "black letters";
}
