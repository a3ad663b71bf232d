#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "imaging/jpegblocks.h"
#include "imaging/jpegquality.h"
#include "imaging/jpegturn.h"
#include "imaging/picture.h"
#include "support/imagemaker.h"
#include "support/jpegcoefs.h"

using namespace imaging;

namespace {

// A mark as Apply draws one: a soft shadow around a half-transparent box with an opaque
// line of "text" across it.
QImage MarkPicture(QSize size) {
    QImage mark(size, QImage::Format_ARGB32_Premultiplied);
    mark.fill(Qt::transparent);
    QPainter p(&mark);
    p.fillRect(mark.rect(), QColor(0, 0, 0, 60));  // the shadow's reach
    p.fillRect(mark.rect().adjusted(6, 6, -6, -6), QColor(255, 255, 255, 150));
    p.fillRect(QRect(12, size.height() / 2 - 4, size.width() - 24, 8), QColor(200, 20, 20));
    return mark;
}

TPhotoOverlay Overlay(const QImage& image, QPoint at) {
    TPhotoOverlay overlay;
    overlay.Image = image;
    overlay.Pos = at;
    return overlay;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

bool Touched(const std::vector<QRect>& areas, QRect block) {
    return std::any_of(areas.begin(), areas.end(),
                       [&](const QRect& a) { return a.intersects(block); });
}

// Every block of every component outside the touched areas is the source's, and at least
// one inside is not.
void ExpectOnlyTouchedBlocksChanged(const TCoefficients& source, const TCoefficients& marked,
                                    const std::vector<QRect>& areas) {
    ASSERT_EQ(source.Components.size(), marked.Components.size());
    int maxH = 1;
    int maxV = 1;
    for (const auto& c : source.Components) {
        maxH = std::max(maxH, c.H);
        maxV = std::max(maxV, c.V);
    }
    int changedInside = 0;
    for (size_t c = 0; c < source.Components.size(); ++c) {
        const auto& a = source.Components[c];
        const auto& b = marked.Components[c];
        ASSERT_EQ(a.Quant, b.Quant) << "the source's own tables";
        ASSERT_EQ(a.Blocks.size(), b.Blocks.size());
        // One block of this component covers this many pixels of the picture.
        const int bw = 8 * maxH / a.H;
        const int bh = 8 * maxV / a.V;
        for (int y = 0; y < a.BlocksHigh; ++y) {
            for (int x = 0; x < a.BlocksWide; ++x) {
                const size_t at = static_cast<size_t>(y * a.BlocksWide + x) * DCTSIZE2;
                const bool same =
                    std::equal(a.Blocks.begin() + static_cast<std::ptrdiff_t>(at),
                               a.Blocks.begin() + static_cast<std::ptrdiff_t>(at + DCTSIZE2),
                               b.Blocks.begin() + static_cast<std::ptrdiff_t>(at));
                if (Touched(areas, QRect(x * bw, y * bh, bw, bh))) {
                    changedInside += same ? 0 : 1;
                } else {
                    ASSERT_TRUE(same) << "component " << c << " block " << x << "," << y
                                      << " is outside the marks yet changed";
                }
            }
        }
    }
    EXPECT_GT(changedInside, 0);
}

}  // namespace

// The marks change only the blocks under them; there, the picture is as good as the whole
// way gives (which decodes everything and codes it all again at the quality it estimates).
TEST(JpegBlocksTest, OnlyTheBlocksUnderTheMarksAreCodedAgain) {
    QTemporaryDir dir;
    struct TCase {
        const char* Name;
        QSize Photo;
        QRect Mark;  // where the mark is drawn; it may reach past the edges
    };
    const QSize size(1000, 750);
    const QSize m(180, 70);
    const int e = 12;  // the margin to the edges
    const TCase cases[] = {
        {"top left", size, {QPoint(e, e), m}},
        {"top centre", size, {QPoint((size.width() - m.width()) / 2, e), m}},
        {"top right", size, {QPoint(size.width() - m.width() - e, e), m}},
        {"middle left", size, {QPoint(e, (size.height() - m.height()) / 2), m}},
        {"centre",
         size,
         {QPoint((size.width() - m.width()) / 2, (size.height() - m.height()) / 2), m}},
        {"middle right",
         size,
         {QPoint(size.width() - m.width() - e, (size.height() - m.height()) / 2), m}},
        {"bottom left", size, {QPoint(e, size.height() - m.height() - e), m}},
        {"bottom centre",
         size,
         {QPoint((size.width() - m.width()) / 2, size.height() - m.height() - e), m}},
        {"bottom right",
         size,
         {QPoint(size.width() - m.width() - e, size.height() - m.height() - e), m}},
        {"dragged by hand", size, {QPoint(333, 217), m}},
        {"shadow past the edge", size, {QPoint(-20, 700), QSize(220, 80)}},
        {"odd size, bottom right",
         QSize(1001, 751),
         {QPoint(1001 - 190, 751 - 75), QSize(220, 90)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.filePath(QStringLiteral("%1.jpg").arg(c.Name));
        WritePattern(path, c.Photo.width(), c.Photo.height(), 88);
        const QByteArray source = ReadAll(path);
        const std::vector<TPhotoOverlay> overlays{
            Overlay(MarkPicture(c.Mark.size()), c.Mark.topLeft())};

        const std::optional<QByteArray> marked = MarkJpegBlocks(source, overlays);
        ASSERT_TRUE(marked);
        TCoefficients before;
        TCoefficients after;
        ASSERT_TRUE(ReadJpegCoefficients(source, before));
        ASSERT_TRUE(ReadJpegCoefficients(*marked, after));
        const auto layout = ReadJpegLayout(source);
        ASSERT_TRUE(layout);
        const auto areas = TouchedMcuAreas(overlays, c.Photo, layout->Mcu);
        ASSERT_TRUE(areas);
        ExpectOnlyTouchedBlocksChanged(before, after, *areas);

        // What the mark should look like: drawn over the decoded photo, never coded again.
        QImage ideal = DecodedByVipsTool(path).convertToFormat(QImage::Format_RGB888);
        DrawOverlays(ideal, ideal.rect(), overlays);
        const QString blocksPath = dir.filePath(QStringLiteral("%1 blocks.jpg").arg(c.Name));
        QFile out(blocksPath);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*marked);
        out.close();
        TPicture whole;
        ASSERT_TRUE(whole.Load(path));
        ASSERT_TRUE(whole.ComposeOver(overlays));
        const QString wholePath = dir.filePath(QStringLiteral("%1 whole.jpg").arg(c.Name));
        ASSERT_TRUE(whole.Save(wholePath, EstimateJpegQuality(path)));
        const QRect region = c.Mark & QRect(QPoint(0, 0), c.Photo);
        const double byBlocks =
            Psnr(DecodedByVipsTool(blocksPath).copy(region), ideal.copy(region));
        const double byWhole = Psnr(DecodedByVipsTool(wholePath).copy(region), ideal.copy(region));
        EXPECT_GE(byBlocks, byWhole - 0.5) << "blocks " << byBlocks << " dB, whole " << byWhole;
    }
}

// Photos the block way cannot do as the whole way would go the whole way.
TEST(JpegBlocksTest, TiledTurnedOrMostlyCoveredPhotosGoTheWholeWay) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    WritePattern(path, 800, 600, 90);
    const QByteArray source = ReadAll(path);
    const QImage mark = MarkPicture({120, 50});

    TPhotoOverlay tiled = Overlay(mark, {0, 0});
    tiled.RepeatX = 5;
    tiled.RepeatY = 8;
    EXPECT_FALSE(MarkJpegBlocks(source, {tiled}));
    EXPECT_FALSE(MarkJpegBlocks(source, {Overlay(MarkPicture({700, 500}), {20, 20})}));
    EXPECT_TRUE(MarkJpegBlocks(source, {Overlay(mark, {20, 20})}));

    // Upright only as its EXIF orientation turns it: the marks are placed on the turned
    // picture, which the blocks do not follow.
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    WritePattern(turned, 800, 600, 90);
    ASSERT_EQ(std::system(QStringLiteral("exiv2 -q -M'set Exif.Image.Orientation Short 6' '%1'")
                              .arg(turned)
                              .toUtf8()
                              .constData()),
              0);
    EXPECT_FALSE(MarkJpegBlocks(ReadAll(turned), {Overlay(mark, {20, 20})}));

    // Damaged data: the whole way says what is wrong.
    QByteArray cut = source.left(source.size() / 2);
    EXPECT_FALSE(MarkJpegBlocks(cut, {Overlay(mark, {20, 20})}));
}
