#include <QDir>
#include <QImage>
#include <QPainter>

#include <thread>
#include <vector>

#include "core/batch.h"
#include "imaging/overlay.h"
#include "imaging/picture.h"
#include "importedit/engine/editruns.h"
#include "saveupload/engine/saverun.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/marksource.h"

// The marks of a watermarked copy drawn again for another size. The rule they keep: a photo
// marked at full size and then made W x H on its way out comes out as it would had it been
// resized to W x H before the marks went on, to the pixel.
class MarkSourceTest : public TTempDataTest {
protected:
    static constexpr QSize kFull{960, 720};
    // Where the user drags a layer on the full-size photo; at the sizes below it falls on
    // whole pixels.
    static constexpr QPoint kDragged{240, 180};

    void SetUp() override {
        TTempDataTest::SetUp();
        Photo = Scratch(QStringLiteral("in/harbour.png"));
        WritePattern(Photo, kFull.width(), kFull.height());
        Logo = Scratch(QStringLiteral("in/logo.png"));
        QImage logo(200, 120, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(QRect(10, 10, 180, 100));
        painter.end();
        ASSERT_TRUE(logo.save(Logo));
    }

    // A batch of its own, holding the photo.
    std::unique_ptr<TBatch> NewBatch(const QString& name) {
        auto batch = std::make_unique<TBatch>();
        batch->BatchesFolder = Data() + name + QLatin1Char('/');
        batch->NewBatch();
        batch->AddFile(Photo);
        return batch;
    }

    struct TRows {
        int Text = -1;
        int Logo = -1;
        int ByHand = -1;
        int Band = -1;
        int TiledText = -1;
        int TiledLogo = -1;
    };
    // The layers, set up alike on every engine: a text quoting the photo at the bottom right,
    // the logo at the top left, a text in automatic colours the user drags to `dragTo` on the
    // photo shown, a band across the photo, tiled text and a tiled logo.
    TRows AddLayers(TWTMEngine& engine, QPoint dragTo) {
        TRows rows;
        rows.TiledText = engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
        engine.SetOpacity(rows.TiledText, 90);
        engine.SetSize(rows.TiledText, 30);
        rows.TiledLogo = engine.AddLayer(wkTiledImage, BuiltInPresets()[0]);
        EXPECT_TRUE(engine.SetLayerPicture(rows.TiledLogo, Logo));
        engine.SetOpacity(rows.TiledLogo, 60);
        engine.SetSize(rows.TiledLogo, 20);
        rows.Text = engine.AddLayer(wkText, BuiltInPresets()[5]);
        engine.SetText(rows.Text, QStringLiteral("{file} by Ann"));
        engine.PickAlign(rows.Text, waBR);
        engine.SetOpacity(rows.Text, 220);
        rows.Logo = engine.AddLayer(wkImage, BuiltInPresets()[0]);
        EXPECT_TRUE(engine.SetLayerPicture(rows.Logo, Logo));
        engine.PickAlign(rows.Logo, waTL);
        engine.SetOpacity(rows.Logo, 254);
        TTxtPreset automatic = BuiltInPresets()[4];
        automatic.AutoContrast = true;
        rows.ByHand = engine.AddLayer(wkText, automatic);
        engine.SetText(rows.ByHand, QStringLiteral("placed by hand"));
        engine.SetSize(rows.ByHand, 30);
        rows.Band = engine.AddLayer(wkText, BuiltInPresets()[7]);
        engine.SetText(rows.Band, QStringLiteral("a band"));
        engine.PickAlign(rows.Band, waTC);
        engine.SetSize(rows.Band, 25);

        EXPECT_TRUE(engine.ShowItem(0));
        const int object = engine.Layer(rows.ByHand).ObjectId;
        const QPoint now = engine.Canvas().Object(object).Rect.topLeft();
        engine.RecordDrag(object, dragTo.x() - now.x(), dragTo.y() - now.y());
        engine.RenderAll();
        EXPECT_EQ(engine.Layer(rows.ByHand).Left, dragTo.x());
        EXPECT_EQ(engine.Layer(rows.ByHand).Top, dragTo.y());
        return rows;
    }

    static QImage Decoded(const QString& path) {
        imaging::TPicture picture;
        EXPECT_TRUE(picture.Load(path)) << path.toStdString();
        return picture.ToQImage().convertToFormat(QImage::Format_RGB888);
    }

    // The base of a marked copy at `size`, as an export resizes it.
    static QImage ResampledBase(const TMarkedFrom& marks, QSize size) {
        imaging::TPicture base;
        EXPECT_TRUE(base.Load(marks.Base));
        base.Resample(size.width(), size.height());
        return base.ToQImage();
    }

    // The marks drawn again for `base`'s size and composed over it, as an export does.
    static QImage Redrawn(const TMarkedFrom& marks, const QImage& base) {
        QString error;
        std::vector<TPhotoOverlay> overlays = marks.Source->OverlaysFor(base, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_FALSE(overlays.empty());
        imaging::TPicture picture = imaging::TPicture::FromQImage(base);
        EXPECT_TRUE(picture.ComposeOver(std::move(overlays), &error)) << error.toStdString();
        return picture.ToQImage().convertToFormat(QImage::Format_RGB888);
    }

    // Where two pictures of one size differ, for the message of a failure.
    static std::string WhereTheyDiffer(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) {
            return "sizes differ";
        }
        QRect differ;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    differ |= QRect(x, y, 1, 1);
                }
            }
        }
        return QStringLiteral("differ within %1,%2 %3x%4")
            .arg(differ.x())
            .arg(differ.y())
            .arg(differ.width())
            .arg(differ.height())
            .toStdString();
    }

    static bool Same(const TPhotoOverlay& a, const TPhotoOverlay& b) {
        return a.Pos == b.Pos && a.Opacity == b.Opacity && a.RepeatX == b.RepeatX &&
               a.RepeatY == b.RepeatY && a.Step == b.Step && a.Stagger == b.Stagger &&
               a.Image == b.Image;
    }
    static bool Same(const std::vector<TPhotoOverlay>& a, const std::vector<TPhotoOverlay>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (size_t i = 0; i < a.size(); ++i) {
            if (!Same(a[i], b[i])) {
                return false;
            }
        }
        return true;
    }

    static QPoint Share(QPoint at, QSize to) {
        return {at.x() * to.width() / kFull.width(), at.y() * to.height() / kFull.height()};
    }

    QString Photo;
    QString Logo;
    TRecordingReport Report;
};

// Path A: the photo resized on the Import/Edit page to W x H, then watermarked. Path B: the
// photo watermarked at full size, its marks then drawn again over its base made W x H. The
// user places the dragged layer at the same spot of the photo both ways.
TEST_F(MarkSourceTest, MarksDrawnAgainForASizeAreThoseOfAPhotoResizedBeforeApply) {
    auto full = NewBatch(QStringLiteral("full"));
    TWTMEngine marker(*full, 96.0);
    AddLayers(marker, kDragged);
    TListStrip fullStrip(*full);
    ASSERT_EQ(marker.ApplyWatermark(fullStrip, Report).Processed(), 1);
    const TBatchItem& marked = *full->Item(0);
    ASSERT_TRUE(marked.MarkedFrom) << "a PNG copy keeps how it was made";
    const TMarkedFrom& marks = *marked.MarkedFrom;
    EXPECT_EQ(marks.Base, Photo);
    EXPECT_TRUE(marks.HoldsFor(marked.CurrentPath));
    ASSERT_TRUE(marks.Source);

    // At the size it was applied at, the marks are those Apply burnt in.
    const QImage fullBase = ResampledBase(marks, kFull);
    QString error;
    EXPECT_TRUE(Same(marks.Source->OverlaysFor(fullBase, &error), marks.Overlays));
    EXPECT_EQ(Redrawn(marks, fullBase), Decoded(marked.CurrentPath));

    for (const QSize size : {QSize(480, 360), QSize(400, 300), QSize(1200, 900)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        auto small = NewBatch(QStringLiteral("resized-%1").arg(size.width()));
        TListStrip strip(*small);
        strip.Select(0);
        ASSERT_EQ(ResizeSelected(*small, strip, Report, size.width(), size.height()).Processed(),
                  1);
        TWTMEngine engine(*small, 96.0);
        AddLayers(engine, Share(kDragged, size));
        ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 1);
        const QImage resizedFirst = Decoded(small->Item(0)->CurrentPath);
        ASSERT_EQ(resizedFirst.size(), size);

        const QImage redrawn = Redrawn(marks, ResampledBase(marks, size));
        EXPECT_TRUE(redrawn == resizedFirst) << WhereTheyDiffer(redrawn, resizedFirst);
        // Not merely the marked copy resized with its marks.
        imaging::TPicture resizedAfter;
        ASSERT_TRUE(resizedAfter.Load(marked.CurrentPath));
        resizedAfter.Resample(size.width(), size.height());
        EXPECT_GT(
            GapBetween(resizedAfter.ToQImage().convertToFormat(QImage::Format_RGB888), redrawn).Max,
            40);
    }
}

// A JPEG photo: resized before Apply, it is encoded once more on the way (the resized copy),
// so the two ways agree within what that encode changes, while the copy resized with its
// marks does not.
TEST_F(MarkSourceTest, AJpegPhotoIsDrawnAgainWithinOneEncode) {
    Photo = Scratch(QStringLiteral("in/harbour.jpg"));
    WritePattern(Photo, kFull.width(), kFull.height(), 92);
    auto full = NewBatch(QStringLiteral("full"));
    TWTMEngine marker(*full, 96.0);
    AddLayers(marker, kDragged);
    TListStrip fullStrip(*full);
    ASSERT_EQ(marker.ApplyWatermark(fullStrip, Report).Processed(), 1);
    const TBatchItem& marked = *full->Item(0);
    ASSERT_TRUE(marked.MarkedFrom);
    const TMarkedFrom& marks = *marked.MarkedFrom;
    EXPECT_EQ(marks.Base, Photo);
    ASSERT_TRUE(marks.Source);
    QString error;
    EXPECT_TRUE(
        Same(marks.Source->OverlaysFor(ResampledBase(marks, kFull), &error), marks.Overlays));

    const QSize size(480, 360);
    auto small = NewBatch(QStringLiteral("resized"));
    TListStrip strip(*small);
    strip.Select(0);
    ASSERT_EQ(ResizeSelected(*small, strip, Report, size.width(), size.height()).Processed(), 1);
    TWTMEngine engine(*small, 96.0);
    AddLayers(engine, Share(kDragged, size));
    ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 1);
    const QImage resizedFirst = Decoded(small->Item(0)->CurrentPath);

    const QImage redrawn = Redrawn(marks, ResampledBase(marks, size));
    imaging::TPicture resizedAfter;
    ASSERT_TRUE(resizedAfter.Load(marked.CurrentPath));
    resizedAfter.Resample(size.width(), size.height());
    const QImage shrunkMarks = resizedAfter.ToQImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_GE(Psnr(redrawn, resizedFirst), 33.0);  // about 36: the one encode of the resized copy
    EXPECT_LT(Psnr(shrunkMarks, resizedFirst), 25.0);
}

// A photo marked twice: the earlier marks are drawn again below the new ones, and the new
// layer in automatic colours judges by the photo with the earlier marks on it, as the second
// Apply judged the marked copy it read.
TEST_F(MarkSourceTest, APhotoMarkedTwiceIsDrawnAgainWithBothApplies) {
    const auto firstLayers = [](TWTMEngine& engine) {
        const int box = engine.AddLayer(wkText, BuiltInPresets()[5]);  // white on black
        engine.SetText(box, QStringLiteral("first"));
        engine.SetSize(box, 200);
        engine.SetOpacity(box, 254);
        return box;
    };
    const auto secondLayers = [](TWTMEngine& engine) {
        TTxtPreset automatic = BuiltInPresets()[4];
        automatic.AutoContrast = true;
        const int row = engine.AddLayer(wkText, automatic);
        engine.SetText(row, QStringLiteral("second"));
        engine.SetSize(row, 20);
        engine.SetOpacity(row, 254);
    };
    // A light photo: alone it asks for dark letters, the black box of the first Apply for
    // light ones.
    QImage light(kFull, QImage::Format_RGB888);
    light.fill(QColor(230, 225, 215));
    ASSERT_TRUE(light.save(Photo));

    auto full = NewBatch(QStringLiteral("full"));
    TWTMEngine marker(*full, 96.0);
    TListStrip fullStrip(*full);
    const int box = firstLayers(marker);
    ASSERT_EQ(marker.ApplyWatermark(fullStrip, Report).Processed(), 1);
    marker.SetLayerEnabled(box, false);
    secondLayers(marker);
    ASSERT_EQ(marker.ApplyWatermark(fullStrip, Report).Processed(), 1);
    ASSERT_TRUE(full->Item(0)->MarkedFrom);
    const TMarkedFrom& marks = *full->Item(0)->MarkedFrom;
    EXPECT_EQ(marks.Base, Photo) << "the second copy starts from the photo as the first did";
    ASSERT_TRUE(marks.Source);

    const QSize size(480, 360);
    auto small = NewBatch(QStringLiteral("resized"));
    TListStrip strip(*small);
    strip.Select(0);
    ASSERT_EQ(ResizeSelected(*small, strip, Report, size.width(), size.height()).Processed(), 1);
    TWTMEngine engine(*small, 96.0);
    const int again = firstLayers(engine);
    ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 1);
    engine.SetLayerEnabled(again, false);
    secondLayers(engine);
    ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 1);
    const QImage resizedFirst = Decoded(small->Item(0)->CurrentPath);

    const QImage base = ResampledBase(marks, size);
    const QImage redrawn = Redrawn(marks, base);
    EXPECT_TRUE(redrawn == resizedFirst) << WhereTheyDiffer(redrawn, resizedFirst);

    // The second Apply's layer alone, judged by the bare photo, takes the other colours.
    const auto* both = dynamic_cast<const TWTMMarkSource*>(marks.Source.get());
    ASSERT_NE(both, nullptr);
    const TWTMMarkSource alone(both->Recipe(), nullptr);
    QString error;
    const std::vector<TPhotoOverlay> overBox = both->OverlaysFor(base, &error);
    const std::vector<TPhotoOverlay> overPhoto = alone.OverlaysFor(base, &error);
    ASSERT_EQ(overBox.size(), 2u);
    ASSERT_EQ(overPhoto.size(), 1u);
    EXPECT_EQ(overBox[1].Pos, overPhoto[0].Pos);
    EXPECT_FALSE(overBox[1].Image == overPhoto[0].Image);
}

// Automatic colours come from the pixels handed in, not from the photo Apply saw: the same
// source over a dark and a light photo of one size picks both ways, and the other layers stay.
TEST_F(MarkSourceTest, AutomaticColoursFollowThePixelsGiven) {
    auto full = NewBatch(QStringLiteral("full"));
    TWTMEngine marker(*full, 96.0);
    const TRows rows = AddLayers(marker, kDragged);
    TListStrip strip(*full);
    ASSERT_EQ(marker.ApplyWatermark(strip, Report).Processed(), 1);
    ASSERT_TRUE(full->Item(0)->MarkedFrom);
    const TMarkedFrom& marks = *full->Item(0)->MarkedFrom;
    ASSERT_TRUE(marks.Source);

    QImage dark(640, 480, QImage::Format_RGB888);
    dark.fill(QColor(15, 15, 20));
    QImage light(640, 480, QImage::Format_RGB888);
    light.fill(QColor(240, 240, 235));
    QString error;
    const std::vector<TPhotoOverlay> overDark = marks.Source->OverlaysFor(dark, &error);
    const std::vector<TPhotoOverlay> overLight = marks.Source->OverlaysFor(light, &error);
    ASSERT_EQ(overDark.size(), overLight.size());
    ASSERT_EQ(overDark.size(), 6u);
    // The stack bottom to top as the rows are: tiles, tiles, text, logo, by hand, band.
    const size_t byHand = static_cast<size_t>(rows.ByHand);
    for (size_t i = 0; i < overDark.size(); ++i) {
        EXPECT_EQ(overDark[i].Pos, overLight[i].Pos) << i;
        EXPECT_EQ(overDark[i].Image == overLight[i].Image, i != byHand) << i;
    }
    // The box's left margin, where no letter reaches.
    const QPoint margin(3, overLight[byHand].Image.height() / 2);
    EXPECT_GT(qGray(overLight[byHand].Image.pixel(margin)), 200) << "a white box over light";
    EXPECT_LT(qGray(overDark[byHand].Image.pixel(margin)), 50) << "a black box over dark";
    EXPECT_EQ(overDark[byHand].Pos, Share(kDragged, dark.size()));
}

// Workers of an export draw one photo's marks at once: each gets what one alone gets.
TEST_F(MarkSourceTest, ManyWorkersAtOnceDrawTheSame) {
    auto full = NewBatch(QStringLiteral("full"));
    TWTMEngine marker(*full, 96.0);
    AddLayers(marker, kDragged);
    TListStrip strip(*full);
    ASSERT_EQ(marker.ApplyWatermark(strip, Report).Processed(), 1);
    ASSERT_TRUE(full->Item(0)->MarkedFrom);
    const TMarkedFrom& marks = *full->Item(0)->MarkedFrom;
    const std::shared_ptr<const TMarkSource> source = marks.Source;
    ASSERT_TRUE(source);
    const std::vector<QImage> bases = {ResampledBase(marks, {480, 360}),
                                       ResampledBase(marks, {720, 540})};
    std::vector<std::vector<TPhotoOverlay>> alone;
    for (const QImage& base : bases) {
        QString error;
        alone.push_back(source->OverlaysFor(base, &error));
        ASSERT_FALSE(alone.back().empty()) << error.toStdString();
    }
    constexpr int kThreads = 6;
    constexpr int kRounds = 4;
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const size_t which = static_cast<size_t>((t + round) % 2);
                QString error;
                same[static_cast<size_t>(t)] +=
                    Same(source->OverlaysFor(bases[which], &error), alone[which]) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(same, std::vector<int>(kThreads, kRounds));
}

// A marked PNG copy saved at its own size is what it was before its marks could be drawn
// again: copied byte for byte into PNG, and the same pixels as the copy in JPEG.
TEST_F(MarkSourceTest, AMarkedPngCopySavesAsItsCopy) {
    auto batch = NewBatch(QStringLiteral("batch"));
    TWTMEngine marker(*batch, 96.0);
    AddLayers(marker, kDragged);
    TListStrip strip(*batch);
    ASSERT_EQ(marker.ApplyWatermark(strip, Report).Processed(), 1);
    const QString copy = batch->Item(0)->CurrentPath;
    ASSERT_TRUE(batch->Item(0)->MarkedFrom);

    imaging::TPicture copied;
    ASSERT_TRUE(copied.Load(copy));
    const QByteArray jpegOfCopy = copied.Encode(imaging::TPicFormat::Jpeg, {85, false});
    const struct {
        imaging::TPicFormat Format;
        const char* Folder;
    } cases[] = {{imaging::TPicFormat::Png, "png"}, {imaging::TPicFormat::Jpeg, "jpeg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        TSaveRunSettings settings;
        settings.Folder = Data() + QStringLiteral("out/") + QString::fromLatin1(c.Folder);
        ASSERT_TRUE(QDir().mkpath(settings.Folder));
        settings.Format = c.Format;
        settings.Quality = 85;
        const TSaveRunResult result =
            RunSave(*batch, strip, Report, settings,
                    [](const TSaveQuestion&) { return TSaveAnswer::Cancel; });
        ASSERT_EQ(result.Written.size(), 1);
        if (c.Format == imaging::TPicFormat::Png) {
            EXPECT_EQ(ReadBytes(result.Written[0]), ReadBytes(copy));
        } else {
            QImage expected;
            ASSERT_TRUE(expected.loadFromData(jpegOfCopy, "JPEG"));
            const QImage saved(result.Written[0]);
            EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB888),
                      expected.convertToFormat(QImage::Format_RGB888));
        }
    }
}
