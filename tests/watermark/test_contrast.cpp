#include <QApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "core/batch.h"
#include "support/batchtest.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/PreviewView.h"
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

namespace {

double LumaOf(QRgb c) {
    return 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
}

// A photo that runs from black at the left to white at the right.
QImage Gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int x = 0; x < w; ++x) {
        const int v = x * 255 / (w - 1);
        for (int y = 0; y < h; ++y) {
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

// One glyph as found on a marked photo: the columns where its pixels differ from the photo
// without the mark, the mean luma of those pixels, and that of the photo under them.
struct TGlyph {
    int Left = 0;
    int Right = 0;
    double Letters = 0;
    double Under = 0;
    double Strongest = 0;  // the largest change of luma among its pixels
};

// A pixel belongs to a letter where the mark changed its luma by more than this; a letter
// of the photo's own colour changes nothing and so is not found at all.
constexpr double kChanged = 48;

std::vector<TGlyph> FindGlyphs(const QImage& marked, const QImage& photo, QRect box) {
    std::vector<TGlyph> glyphs;
    TGlyph current;
    int count = 0;
    double letters = 0;
    double under = 0;
    int underCount = 0;
    const auto close = [&](int x) {
        if (count > 0) {
            current.Right = x - 1;
            current.Letters = letters / count;
            current.Under = under / underCount;
            glyphs.push_back(current);
        }
        count = 0;
        letters = under = 0;
        underCount = 0;
    };
    for (int x = box.left(); x <= box.right(); ++x) {
        int changed = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const double m = LumaOf(marked.pixel(x, y));
            const double p = LumaOf(photo.pixel(x, y));
            if (std::abs(m - p) > kChanged) {
                ++changed;
                letters += m;
                current.Strongest = std::max(current.Strongest, std::abs(m - p));
            }
        }
        if (changed == 0) {
            close(x);
            continue;
        }
        if (count == 0) {
            current.Left = x;
            current.Strongest = 0;
        }
        count += changed;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            under += LumaOf(photo.pixel(x, y));
            ++underCount;
        }
    }
    close(box.right() + 1);
    return glyphs;
}

// What the preview shows, photo pixel for photo pixel: the photo and the objects over it.
QImage RenderPreview(TPreviewView& view, QSize photo) {
    QImage shown(photo, QImage::Format_RGB32);
    shown.fill(Qt::magenta);
    QPainter painter(&shown);
    view.scene()->render(&painter, QRectF(QPoint(0, 0), photo), QRectF(QPoint(0, 0), photo));
    painter.end();
    return shown;
}

}  // namespace

// The user drags a layer in automatic colours from the dark half of a photo to its light
// half with the mouse: the preview turns its letters dark there, and Apply burns in the
// colours the preview shows.
TEST_F(AutoContrastTest, ADraggedLayerShowsTheColoursApplyBurnsIn) {
    QImage halves = Solid(Qt::black);
    for (int y = 0; y < halves.height(); ++y) {
        for (int x = 300; x < 600; ++x) {
            halves.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const int item = AddPhoto(QStringLiteral("halves.png"), halves);
    TPreviewView view(Engine);
    Engine.OnChanged = [&view] { view.Refresh(); };
    view.resize(400, 300);
    view.show();
    view.SetZoom(50);  // the whole photo in sight: a view pixel is two photo pixels
    ASSERT_TRUE(Engine.ShowItem(item));
    TTxtPreset s = Automatic();
    s.BackOpacity = 0;  // the letters straight on the photo
    const int row = Engine.AddLayer(wkText, s);
    Engine.SetSize(row, 25);
    Engine.SetOpacity(row, 255);
    Engine.PickAlign(row, waML);
    const int id = Engine.Layer(row).ObjectId;
    const QRect before = Engine.Canvas().Object(id).Rect;
    ASSERT_LT(before.right(), 300) << "on the dark half";
    ASSERT_EQ(Engine.Layer(row).AutoInk, aiLightText);

    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &event);
    };
    const QPoint grip = view.mapFromScene(QPointF(before.center()));
    const QPoint to = grip + QPoint(170, 0);  // 340 photo pixels to the right
    send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    send(QEvent::MouseMove, grip + QPoint(20, 0), Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const QRect after = Engine.Canvas().Object(id).Rect;
    ASSERT_GT(after.left(), 300) << "dragged onto the light half";
    EXPECT_EQ(Engine.Layer(row).AutoInk, aiDarkText);

    const QImage shown = RenderPreview(view, halves.size());
    const std::vector<TGlyph> previewed = FindGlyphs(shown, halves, after);
    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    const QImage burnt =
        QImage(Batch.Item(item)->CurrentPath).convertToFormat(QImage::Format_RGB32);
    const std::vector<TGlyph> applied = FindGlyphs(burnt, halves, after);
    ASSERT_EQ(previewed.size(), 4u) << "HHHH, every letter seen in the preview";
    ASSERT_EQ(applied.size(), previewed.size()) << "and in the result";
    for (size_t i = 0; i < applied.size(); ++i) {
        EXPECT_LT(previewed[i].Letters, 60) << "dark letters in the preview, glyph " << i;
        EXPECT_NEAR(applied[i].Letters, previewed[i].Letters, 12) << "the same in the result";
        EXPECT_EQ(applied[i].Left, previewed[i].Left);
    }
}

// A wide layer over a photo that runs from black to white: each glyph takes the colour that
// stands out from what lies under it, in the preview and in the result alike. Measured per
// glyph on the marked photo: the mean luma of its letter pixels (those the mark changed by
// more than kChanged) is at least 90 away from the mean luma of the photo under its columns.
// A glyph drawn in the photo's own colour changes no pixel and goes missing from the count.
// With an outline, part of a glyph's changed pixels are the outline's, in the opposite
// colour: there the glyph's strongest change must reach 100 (over mid-grey no colour changes
// a pixel by more than 128).
TEST_F(AutoContrastTest, OnAGradientEveryGlyphStandsOutFromWhatLiesUnderIt) {
    const QImage gradient = Gradient(1200, 300);
    const QString text = QStringLiteral("HHHHHHHHHHHHHHHHHHHH");
    const struct {
        const char* name;
        int outline;
        bool stretch;
    } cases[] = {{"plain", 0, false}, {"outlined", 3, false}, {"a band", 0, true}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int item = AddPhoto(QStringLiteral("gradient%1.png").arg(n++), gradient);
        TWTMEngine engine(Batch, 96.0);
        ASSERT_TRUE(engine.ShowItem(item));
        TTxtPreset s = Automatic();
        s.Text = text;
        s.BackOpacity = 0;
        s.OutlineWidth = c.outline;
        s.BackWidthStretch = c.stretch;
        const int row = engine.AddLayer(wkText, s);
        engine.SetSizeBy(row, sbLongEdge);
        engine.SetLongEdge(row, c.stretch ? 60 : 90);
        engine.SetOpacity(row, 255);
        EXPECT_EQ(engine.Layer(row).AutoInk, aiMixedText);
        const QRect box = engine.Canvas().Object(engine.Layer(row).ObjectId).Rect;
        ASSERT_GT(box.width(), 700);

        QImage shown = gradient.copy();
        DrawOverlays(shown, shown.rect(), engine.Canvas().Overlays());
        TListStrip strip(Batch);
        strip.Select(strip.Count() - 1);
        TRecordingReport report;
        ASSERT_EQ(engine.ApplyWatermark(strip, report).Processed(), 1);
        const QImage burnt =
            QImage(Batch.Item(item)->CurrentPath).convertToFormat(QImage::Format_RGB32);
        const std::vector<TGlyph> previewed = FindGlyphs(shown, gradient, box);
        const std::vector<TGlyph> applied = FindGlyphs(burnt, gradient, box);
        ASSERT_EQ(previewed.size(), static_cast<size_t>(text.size()))
            << "a letter went missing in the preview";
        ASSERT_EQ(applied.size(), previewed.size()) << "a letter went missing in the result";
        for (size_t i = 0; i < applied.size(); ++i) {
            const TGlyph& g = applied[i];
            if (c.outline == 0) {
                EXPECT_GE(std::abs(g.Letters - g.Under), 90)
                    << "glyph at " << g.Left << ".." << g.Right << ": letters " << g.Letters
                    << " over " << g.Under;
            } else {
                EXPECT_GE(g.Strongest, 100) << "glyph at " << g.Left << " over " << g.Under;
            }
            EXPECT_NEAR(g.Letters, previewed[i].Letters, 8) << "as the preview shows it";
        }
    }
}
