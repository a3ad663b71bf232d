#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

class ApplyTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
    }
    TBatch Batch;
    TWTMEngine Engine{Batch, 96.0};
};

// A JPEG photo's working copy is a JPEG at about its own quality; any other photo's a PNG,
// which keeps the marked pixels for whatever the photo is saved as.
TEST_F(ApplyTest, WritesWorkingCopiesAndLeavesSourcesAlone) {
    const QString png = Scratch(QStringLiteral("one/shot.png"));
    const QString jpg = Scratch(QStringLiteral("two/shot.jpg"));  // same base name as the PNG
    const QString broken = Scratch(QStringLiteral("broken.jpg"));
    WritePattern(png, 640, 480);
    WritePattern(jpg, 640, 480, 88);
    WriteBytes(broken, ReadBytes(jpg).left(300));
    const QByteArray pngBytes = ReadBytes(png);
    const QByteArray jpgBytes = ReadBytes(jpg);
    for (const QString& f : {png, jpg, broken}) {
        Batch.AddFile(f);
    }
    TListStrip strip(Batch);
    TRecordingReport report;

    const int text = Engine.AddLayer(wkText, BuiltInPresets()[5]);  // white on black
    const int tiles = Engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
    Engine.SetOpacity(text, 254);
    const TWTMEngine::TApplyResult result = Engine.ApplyWatermark(strip, report);

    EXPECT_EQ(result.Processed(), 2);
    EXPECT_EQ(result.FirstProcessed, 0);
    ASSERT_EQ(result.Skipped().size(), 1);
    EXPECT_EQ(result.Skipped()[0].File, broken);
    EXPECT_FALSE(result.Skipped()[0].Reason.isEmpty()) << "the user is told why";
    EXPECT_EQ(report.Calls,
              (QStringList{"start 9", "show", "1(3)", "2(3)", "3(3)", "end delayed"}));

    const TBatchItem* fromPng = Batch.Item(0);
    const TBatchItem* fromJpg = Batch.Item(1);
    EXPECT_TRUE(fromPng->WorkPath.endsWith(QStringLiteral("/shot.png")));
    EXPECT_TRUE(fromJpg->WorkPath.endsWith(QStringLiteral("/shot.jpg")));
    for (const TBatchItem* item : {fromPng, fromJpg}) {
        EXPECT_EQ(item->CurrentPath, item->WorkPath);
        EXPECT_TRUE(item->WorkPath.startsWith(Batch.BatchFolder));
        EXPECT_EQ(imaging::FormatFromContent(item->WorkPath),
                  imaging::FormatFromExtension(item->WorkPath));
        EXPECT_EQ(imaging::ReadPictureSize(item->WorkPath), QSize(640, 480));
    }
    EXPECT_NEAR(imaging::EstimateJpegQuality(fromJpg->WorkPath), 88, 2);
    EXPECT_EQ(ReadBytes(png), pngBytes);
    EXPECT_EQ(ReadBytes(jpg), jpgBytes);

    const TBatchItem* unreadable = Batch.Item(2);
    EXPECT_TRUE(unreadable->WorkPath.isEmpty()) << "nothing saved for a photo that cannot be read";
    EXPECT_EQ(unreadable->CurrentPath, broken);
    ASSERT_EQ(strip.Reloaded.size(), 2u);
    EXPECT_EQ(strip.Reloaded[1], std::make_pair(1, fromJpg->WorkPath));

    // The centred text box (white on black) changed the pixels under it.
    const QImage out(fromJpg->CurrentPath);
    const QImage in(jpg);
    const TWTMInfo& textLayer = Engine.Layer(text);
    const QPoint c(textLayer.Left + textLayer.Width / 2, textLayer.Top + 2);
    EXPECT_LT(qGray(out.pixel(c)), 40) << "a black box over the photo";
    EXPECT_GT(qGray(in.pixel(c)), 40);

    // After the run: nothing selected, every layer switched off and hidden.
    EXPECT_EQ(strip.SelectedCount(), 0);
    EXPECT_FALSE(Engine.AnyLayerEnabled());
    for (int row : {text, tiles}) {
        EXPECT_FALSE(Engine.Canvas().Object(Engine.Layer(row).ObjectId).Visible);
    }
    const int tileLayer = Engine.Layer(tiles).TileLayer;
    EXPECT_TRUE(tileLayer == -1 || !Engine.Canvas().Layer(tileLayer).Visible);
    EXPECT_EQ(Engine.PreviewItemId(), 0) << "the first processed photo is shown again";
}

// A text that quotes the photo can outgrow what can be drawn on one photo only: that photo
// is skipped with the reason, never passed as marked without its text; the others go on.
TEST_F(ApplyTest, ATextGrownTooLargeByAPhotosDetailsSkipsThatPhoto) {
    const QString shortName = Scratch(QStringLiteral("ab.png"));
    const QString longName =
        Scratch(QStringLiteral("a_very_long_name_for_a_holiday_photo_by_the_sea.png"));
    for (const QString& f : {shortName, longName}) {
        WritePattern(f, 320, 240);
        Batch.AddFile(f);
    }
    TTxtPreset huge = BuiltInPresets()[0];
    huge.FontSize = 999;
    const int row = Engine.AddLayer(wkText, huge);
    Engine.SetText(row, QStringLiteral("{file}"));
    TListStrip strip(Batch);
    TRecordingReport report;
    const TWTMEngine::TApplyResult result = Engine.ApplyWatermark(strip, report);
    EXPECT_EQ(result.Processed(), 1);
    ASSERT_EQ(result.Skipped().size(), 1);
    EXPECT_EQ(result.Skipped()[0].File, longName);
    EXPECT_TRUE(result.Skipped()[0].Reason.contains(QStringLiteral("too large to draw")))
        << result.Skipped()[0].Reason.toStdString();
    EXPECT_EQ(Batch.Item(1)->CurrentPath, longName) << "left as it was";
    EXPECT_FALSE(Batch.Item(1)->Watermarked);
    EXPECT_TRUE(Batch.Item(0)->Watermarked);
}

TEST_F(ApplyTest, OnlySelectedPhotosAndAgainOverTheFirstWatermark) {
    for (const char* name : {"a.jpg", "b.jpg"}) {
        const QString path = Scratch(QString::fromLatin1(name));
        WritePattern(path, 320, 240, 90);
        Batch.AddFile(path);
    }
    TListStrip strip(Batch);
    strip.Select(1);
    TRecordingReport report;
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[4]);
    EXPECT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    EXPECT_TRUE(Batch.Item(0)->WorkPath.isEmpty());
    const QString first = Batch.Item(1)->WorkPath;
    const QImage once(first);

    // Switched on again, the layer goes over the first watermark in the same working copy.
    Engine.SetLayerEnabled(row, true);
    Engine.PickAlign(row, waTL);
    strip.Select(1);
    EXPECT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    EXPECT_EQ(Batch.Item(1)->WorkPath, first);
    const QImage twice(first);
    EXPECT_NE(once, twice);

    // With no layers nothing happens at all.
    TWTMEngine empty(Batch);
    TRecordingReport quiet;
    EXPECT_EQ(empty.ApplyWatermark(strip, quiet).Processed(), 0);
    EXPECT_TRUE(quiet.Calls.isEmpty());
}

TEST_F(ApplyTest, TheSavedPictureIsWhatThePreviewFlattens) {
    const QString path = Scratch(QStringLiteral("scene.png"));
    WritePattern(path, 500, 360);
    Batch.AddFile(path);
    const QString logo = Scratch(QStringLiteral("logo.png"));
    QImage mark(80, 40, QImage::Format_ARGB32);
    mark.fill(QColor(255, 0, 0, 160));
    ASSERT_TRUE(mark.save(logo));

    // Shadows and outlines on the box and on the tiles.
    TTxtPreset boxed = BuiltInPresets()[4];
    boxed.ShadowOn = true;
    boxed.ShadowColor = 0x0000FF;
    boxed.ShadowBlur = 5;
    boxed.OutlineWidth = 2;
    boxed.OutlineColor = 0xFF8000;
    const int text = Engine.AddLayer(wkText, boxed);
    Engine.PickAlign(text, waBR);
    TTxtPreset tiled = BuiltInPresets()[1];
    tiled.ShadowOn = true;
    tiled.ShadowOffsX = -3;
    tiled.ShadowColor = 0x0000FF;  // red, like the photo's corner mark they cross
    tiled.OutlineWidth = 3;
    tiled.OutlineColor = 0x0000FF;
    const int tiles = Engine.AddLayer(wkTiledText, tiled);
    Engine.SetOpacity(tiles, 120);
    const int picture = Engine.AddLayer(wkImage, TTxtPreset());
    ASSERT_TRUE(Engine.SetLayerPicture(picture, logo));
    Engine.PickAlign(picture, waTL);

    // What the preview shows, flattened by the canvas...
    ASSERT_TRUE(Engine.ShowItem(0));
    Engine.MergeAll(true);
    // The PNG photo's working copy is written without loss, so only the composing differs.
    const QImage expected = Engine.Canvas().Photo().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < Engine.LayerCount(); ++row) {
        Engine.SetLayerEnabled(row, true);
    }
    // ...and what the apply run composes in the image layer and saves.
    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    const QImage saved = QImage(Batch.Item(0)->CurrentPath).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), expected.size());
    double total = 0;
    for (int y = 0; y < saved.height(); ++y) {
        for (int x = 0; x < saved.width(); ++x) {
            const QRgb a = saved.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
        }
    }
    const double mean = total / (3.0 * saved.width() * saved.height());
    EXPECT_LT(mean, 1.5) << "the two ways of composing agree";
    EXPECT_GT(qRed(saved.pixel(20, 12)), 200) << "the red mark at the top left";
}

// A transparent photo shows on white in the preview, as it is saved: one flattening for both.
TEST_F(ApplyTest, ATransparentPhotoPreviewsAndSavesOnWhite) {
    const QString path = Scratch(QStringLiteral("clear.png"));
    QImage clear(120, 80, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 0; y < 80; ++y) {
        for (int x = 60; x < 120; ++x) {
            clear.setPixelColor(x, y, QColor(0, 0, 200));  // the right half opaque blue
        }
    }
    ASSERT_TRUE(clear.save(path));
    Batch.AddFile(path);
    ASSERT_TRUE(Engine.ShowItem(0));
    EXPECT_EQ(Engine.Canvas().Photo().pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(Engine.Canvas().Photo().pixelColor(100, 10), QColor(0, 0, 200));

    Engine.AddLayer(wkText, BuiltInPresets()[4]);
    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);
    const QColor saved = QImage(Batch.Item(0)->CurrentPath).pixelColor(10, 10);
    EXPECT_GT(saved.lightness(), 240) << "saved on white as well";
}

// A phone photo stored sideways with an EXIF orientation: the watermark goes on the photo the
// way the user sees it, and the copy says orientation 1, so other viewers do not turn the
// watermark sideways.
TEST_F(ApplyTest, AnOrientedPhotoIsWatermarkedAsSeen) {
    const QString path = Scratch(QStringLiteral("phone.jpg"));
    QImage grey(320, 240, QImage::Format_RGB888);
    grey.fill(QColor(128, 128, 128));
    ASSERT_TRUE(grey.save(path, "JPEG", 92));
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"), path});
    Batch.AddFile(path);
    ASSERT_TRUE(Engine.ShowItem(0));
    EXPECT_EQ(Engine.Canvas().Photo().size(), QSize(240, 320)) << "previewed upright";

    const int row = Engine.AddLayer(wkText, BuiltInPresets()[5]);  // white on black
    Engine.SetOpacity(row, 254);
    Engine.PickAlign(row, waBR);
    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 1);

    const QString copy = Batch.Item(0)->CurrentPath;
    QImageReader reader(copy);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone)
        << "the copy is not turned again by a viewer";
    const QImage out = reader.read();
    ASSERT_EQ(out.size(), QSize(240, 320));
    const TWTMInfo& layer = Engine.Layer(row);
    EXPECT_GT(layer.Top, 160) << "in the lower half of the upright photo";
    EXPECT_LT(qGray(out.pixel(layer.Left + layer.Width / 2, layer.Top + 2)), 40)
        << "the black box is where the preview put it";
    EXPECT_GT(qGray(out.pixel(120, 20)), 100) << "the top of the photo is untouched";
}

// Photos of one size take the same layers, drawn once; a photo the user placed a layer on by
// hand keeps its placement, and the photo after it comes out as it would alone.
TEST_F(ApplyTest, PhotosOfOneSizeShareTheLayersButAHandPlacementIsKept) {
    QStringList files;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        files << Scratch(QString::fromLatin1(name));
        WritePattern(files.back(), 400, 300);
        Batch.AddFile(files.back());
    }
    Engine.ShowItem(1);
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[5]);
    Engine.RecordDrag(Engine.Layer(row).ObjectId, -60, 50);
    TListStrip strip(Batch);
    TRecordingReport report;
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 3);
    const QByteArray first = ReadBytes(Batch.Item(0)->CurrentPath);
    EXPECT_NE(ReadBytes(Batch.Item(1)->CurrentPath), first) << "placed by hand";
    EXPECT_EQ(ReadBytes(Batch.Item(2)->CurrentPath), first);

    TBatch alone;
    alone.BatchesFolder = Data() + QStringLiteral("alone/");
    alone.NewBatch();
    alone.AddFile(files[2]);
    TWTMEngine engine(alone, 96.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    TListStrip one(alone);
    ASSERT_EQ(engine.ApplyWatermark(one, report).Processed(), 1);
    EXPECT_EQ(ReadBytes(alone.Item(0)->CurrentPath), ReadBytes(Batch.Item(2)->CurrentPath));
}

// Automatic colours in the apply run, photo by photo, on photos of one size (so the layers
// are drawn once for all of them): each photo gets the overlays the preview shows on it,
// pixel for pixel, with and without the strip's small pictures, over a table of shadows,
// outlines and a stretched band. A layer judges by what lies under it alone.
class AutoInkApplyTest : public ApplyTest {
protected:
    // Dark or light everywhere, except the bottom-right quarter, where the box lies.
    QString Photo(const QString& name, int rest, int corner) {
        QImage image(480, 320, QImage::Format_RGB32);
        image.fill(QColor(rest, rest, rest));
        for (int y = 240; y < 320; ++y) {
            for (int x = 240; x < 480; ++x) {
                image.setPixel(x, y, qRgb(corner, corner, corner));
            }
        }
        const QString path = Scratch(QStringLiteral("shots/%1.jpg").arg(name));
        EXPECT_TRUE(image.save(path, "JPG", 95));
        return path;
    }
    struct TStyleCase {
        const char* Name;
        bool Shadow;
        int Blur;
        int Outline;
        bool Stretch;
    };
    static TTxtPreset Style(const TStyleCase& c, int preset) {
        TTxtPreset s = BuiltInPresets()[preset];
        s.Text = QStringLiteral("Brontail");
        s.AutoContrast = true;
        s.ShadowOn = c.Shadow;
        s.ShadowBlur = c.Blur;
        s.ShadowOffsX = 4;
        s.OutlineWidth = c.Outline;
        s.BackWidthStretch = c.Stretch && preset == 1;
        return s;
    }
    static bool Same(const TPhotoOverlay& a, const TPhotoOverlay& b) {
        return a.Pos == b.Pos && a.Opacity == b.Opacity && a.RepeatX == b.RepeatX &&
               a.RepeatY == b.RepeatY && a.Step == b.Step && a.Stagger == b.Stagger &&
               a.Image == b.Image;
    }
};

TEST_F(AutoInkApplyTest, EachPhotoTakesThePreviewsColoursFromUnderItsLayers) {
    enum { kLight, kDark, kGrey, kLightUnder, kDarkUnder };
    const QStringList photos = {
        Photo(QStringLiteral("light"), 235, 235), Photo(QStringLiteral("dark"), 20, 20),
        Photo(QStringLiteral("grey"), 128, 128), Photo(QStringLiteral("lightunder"), 20, 235),
        Photo(QStringLiteral("darkunder"), 235, 20)};
    const TStyleCase cases[] = {
        {"plain", false, 0, 0, false},
        {"sharp shadow", true, 0, 0, false},
        {"soft shadow, thin outline", true, 12, 1, false},
        {"wide outline", false, 0, 4, false},
        {"band with a shadow", true, 3, 2, true},
    };
    int run = 0;
    for (const TStyleCase& c : cases) {
        for (const bool pictures : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (pictures ? ", strip pictures" : ", none"));
            TBatch batch;
            batch.BatchesFolder = Data() + QStringLiteral("runs/%1/").arg(run++);
            batch.NewBatch();
            for (const QString& photo : photos) {
                batch.AddFile(photo);
            }
            TListStrip strip(batch);
            if (pictures) {
                for (int k = 0; k < strip.Count(); ++k) {
                    strip.Pictures[k] = imaging::MakeThumbnail(photos[k], 120, 120)->Image;
                }
            }
            TWTMEngine engine(batch, 96.0);
            const int fixed = engine.AddLayer(wkText, BuiltInPresets()[5]);  // not automatic
            engine.PickAlign(fixed, waTL);
            const int placed = engine.AddLayer(wkText, Style(c, 1));
            engine.PickAlign(placed, waBR);
            engine.SetSize(placed, 20);
            engine.SetOpacity(engine.AddLayer(wkTiledText, Style(c, 3)), 150);

            std::vector<std::vector<TPhotoOverlay>> shown;
            for (int k = 0; k < strip.Count(); ++k) {
                ASSERT_TRUE(engine.ShowPhoto(strip, k));
                shown.push_back(engine.Canvas().Overlays());
                ASSERT_EQ(shown.back().size(), 3u);
            }
            TRecordingReport report;
            ASSERT_EQ(engine.ApplyWatermark(strip, report).Processed(), strip.Count());
            for (int k = 0; k < strip.Count(); ++k) {
                const TBatchItem* item = batch.Item(strip.ImageId(k));
                ASSERT_TRUE(item->MarkedFrom) << k;
                const std::vector<TPhotoOverlay>& burnt = item->MarkedFrom->Overlays;
                ASSERT_EQ(burnt.size(), shown[k].size()) << k;
                for (size_t i = 0; i < burnt.size(); ++i) {
                    EXPECT_TRUE(Same(burnt[i], shown[k][i])) << "photo " << k << ", overlay " << i;
                }
            }
            // The box at the bottom right and the tiles over the whole photo each judge by
            // what lies under them: the photos differ, and so do the colours picked.
            const auto box = [&](int k) -> const QImage& { return shown[k][1].Image; };
            const auto tiles = [&](int k) -> const QImage& { return shown[k][2].Image; };
            ASSERT_FALSE(shown[kLight][2].Stagger.isNull()) << "the tiles, on top";
            EXPECT_NE(box(kLight), box(kDark));
            // A band spans the photo's width, half light, half dark under it: its glyphs,
            // at its right end, judge by the corner they lie on, as a box there does.
            EXPECT_EQ(box(kLightUnder), box(kLight));
            EXPECT_EQ(box(kDarkUnder), box(kDark));
            EXPECT_EQ(tiles(kLightUnder), tiles(kDark));
            EXPECT_EQ(tiles(kDarkUnder), tiles(kLight));
            // Mid-grey: the style's own white letters lean to white.
            EXPECT_EQ(box(kGrey), box(kDark));
        }
    }
}

// The same batch watermarked with 1, 2 and 4 workers: the same files, byte for byte, the same
// progress, thumbnails and message about the photo that cannot be read.
class ParallelApplyTest : public TTempDataTest {
protected:
    struct TOutcome {
        TBatchFiles Files;
        TWTMEngine::TApplyResult Result;
        QStringList Calls;
        std::vector<int> Reloaded;
        QStringList Stray;
    };
    TOutcome Apply(const QStringList& photos, int workers, int cancelAfter = -1) {
        const TWorkersScope scope(workers);
        TBatch batch;
        batch.BatchesFolder =
            Data() + QStringLiteral("batches-%1-%2/").arg(workers).arg(cancelAfter);
        batch.NewBatch();
        for (const QString& photo : photos) {
            batch.AddFile(photo);
        }
        TWTMEngine engine(batch, 96.0);
        engine.SetOpacity(engine.AddLayer(wkText, BuiltInPresets()[5]), 200);
        engine.AddLayer(wkTiledText, BuiltInPresets()[0]);
        TListStrip strip(batch);
        TRecordingReport report;
        report.CancelAfter = cancelAfter;
        TOutcome outcome;
        outcome.Result = engine.ApplyWatermark(strip, report);
        outcome.Files = ReadBatchFiles(batch);
        outcome.Calls = report.Calls;
        for (const auto& reloaded : strip.Reloaded) {
            outcome.Reloaded.push_back(reloaded.first);
        }
        outcome.Stray = StrayBatchFiles(batch);
        for (const auto& item : batch.Items) {
            // Done and pointing at its new file, or untouched and pointing at its own photo.
            EXPECT_EQ(item->CurrentPath, item->Watermarked ? item->WorkPath : item->SourcePath)
                << item->SourcePath.toStdString();
        }
        return outcome;
    }
    QStringList Photos() {
        QStringList photos = WritePhotos(
            QFileInfo(Scratch(QStringLiteral("shots/x"))).absolutePath(),
            {{320, 240}, {400, 300}, {240, 320}, {500, 260}, {300, 300}, {640, 200}, {200, 500}});
        const QString broken = Scratch(QStringLiteral("in/broken.jpg"));
        WriteBytes(broken, ReadBytes(photos[0]).left(400));
        photos.insert(3, broken);
        return photos;
    }
};

TEST_F(ParallelApplyTest, AnyNumberOfWorkersWritesTheSameFilesAndTellsTheSame) {
    const QStringList photos = Photos();
    const TOutcome one = Apply(photos, 1);
    ASSERT_EQ(one.Result.Processed(), 7);
    ASSERT_EQ(one.Result.Skipped().size(), 1);
    EXPECT_EQ(one.Result.Skipped()[0].File, photos[3]);
    for (const int workers : {2, 4}) {
        const TOutcome many = Apply(photos, workers);
        EXPECT_EQ(many.Files.Names, one.Files.Names) << workers;
        EXPECT_TRUE(many.Files.Bytes == one.Files.Bytes) << workers << " workers wrote other bytes";
        EXPECT_EQ(many.Calls, one.Calls) << workers;
        EXPECT_EQ(many.Reloaded, one.Reloaded) << workers;
        ASSERT_EQ(many.Result.Skipped().size(), 1) << workers;
        EXPECT_EQ(many.Result.Skipped()[0].File, one.Result.Skipped()[0].File);
        EXPECT_EQ(many.Result.Skipped()[0].Reason, one.Result.Skipped()[0].Reason);
        EXPECT_EQ(many.Result.FirstProcessed, one.Result.FirstProcessed);
        EXPECT_TRUE(many.Stray.isEmpty()) << many.Stray.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(ParallelApplyTest, CancelWaitsForThePhotosUnderWayAndLeavesNoHalfFile) {
    const QStringList photos = Photos();
    const TOutcome full = Apply(photos, 1);
    const TOutcome stopped = Apply(photos, 4, 1);
    EXPECT_TRUE(stopped.Result.Cancelled);
    EXPECT_GE(stopped.Result.Processed(), 1);
    EXPECT_LT(stopped.Result.Processed(), 7);
    // Every photo the run counted is finished: done (with its file whole) or told about.
    const int counted =
        stopped.Result.Processed() + static_cast<int>(stopped.Result.Skipped().size());
    EXPECT_EQ(stopped.Calls.size(), counted + 3)
        << stopped.Calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(stopped.Stray.isEmpty()) << stopped.Stray.join(QLatin1Char('\n')).toStdString();
    // The run's one list says what it did, and which photos it never came to.
    EXPECT_EQ(stopped.Result.Reached(), counted);
    EXPECT_EQ(stopped.Result.Total, photos.size());
    EXPECT_EQ(stopped.Result.StoppedText(),
              QStringLiteral("Stopped after %1 of %2 photos").arg(counted).arg(photos.size()));
    QList<int> unreached;
    for (int i = counted; i < photos.size(); ++i) {
        unreached << i;
    }
    EXPECT_EQ(stopped.Result.Unreached, unreached);
    for (int i = 0; i < photos.size(); ++i) {
        EXPECT_FALSE(stopped.Files.Bytes[static_cast<size_t>(i)].isEmpty()) << i;
        if (i < counted) {
            // Those done went through whole: the same bytes as an uninterrupted run.
            EXPECT_EQ(stopped.Files.Names[i], full.Files.Names[i]);
            EXPECT_TRUE(stopped.Files.Bytes[static_cast<size_t>(i)] ==
                        full.Files.Bytes[static_cast<size_t>(i)])
                << i;
        } else {
            EXPECT_EQ(stopped.Files.Names[i], photos[i]) << "not reached: still its own photo";
        }
    }
}
