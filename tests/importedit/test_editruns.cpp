#include <QFileInfo>
#include <QImage>
#include <QTransform>

#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "importedit/engine/addrun.h"
#include "importedit/engine/editruns.h"
#include "importedit/engine/resizecalc.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

TEST(ResizeCalcTest, LinkedEditsPresetsAndKeys) {
    const struct {
        int value;
        QSize picture;
        int height, width;
    } cases[] = {
        {500, {4000, 3000}, 375, 666},
        {800, {3000, 4000}, 1066, 600},
        {0, {4000, 3000}, 0, 0},
        {1024, {1, 1}, 1024, 1024},
        {10, {0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkedHeight(c.value, c.picture), c.height) << c.value;
        EXPECT_EQ(LinkedWidth(c.value, c.picture), c.width) << c.value;
    }
    EXPECT_EQ(PresetWidth(0), 0);
    EXPECT_EQ(PresetWidth(1), 500);
    EXPECT_EQ(PresetWidth(2), 800);
    EXPECT_EQ(PresetWidth(3), 1024);
    for (QChar c : QStringLiteral("0123456789\b")) {
        EXPECT_TRUE(AcceptResizeKey(c)) << int(c.unicode());
    }
    for (QChar c : QStringLiteral("a -+.x\u0663")) {
        EXPECT_FALSE(AcceptResizeKey(c)) << int(c.unicode());
    }
    EXPECT_EQ(ParseDimension(QString()), -1);
    EXPECT_EQ(ParseDimension(QStringLiteral("?")), -1);
    EXPECT_EQ(ParseDimension(QStringLiteral("0")), 0);
    EXPECT_EQ(ParseDimension(QStringLiteral("9999")), 9999);
}

namespace {

// The image library keeps one error text for the whole process, and a read on another worker
// can clear it before a failed read takes its words; the reason then says only "the image
// library failed". Such a line says less, not something else: it matches the other list's
// line for the same file whatever that line's reason.
bool SameUpToLostErrorTexts(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    const QString lost = QStringLiteral("the image library failed");
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString fileA = a[i].left(a[i].indexOf(QStringLiteral(": ")));
        const QString fileB = b[i].left(b[i].indexOf(QStringLiteral(": ")));
        if (a[i] != b[i] && !(fileA == fileB && (a[i].endsWith(lost) || b[i].endsWith(lost)))) {
            return false;
        }
    }
    return true;
}

}  // namespace

class EditRunTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
    }
    QString Add(const QString& name, int w, int h) {
        const QString path = Scratch(name);
        WritePattern(path, w, h, 85);
        Batch.AddFile(path);
        return path;
    }
    TBatch Batch;
    TRecordingReport Report;
};

TEST_F(EditRunTest, ResizeByPresetKeepsEachPhotosProportions) {
    const QString wide = Add(QStringLiteral("wide.jpg"), 4000, 3000);
    const QString tall = Add(QStringLiteral("tall.jpg"), 3000, 4000);
    const QByteArray wideBytes = ReadBytes(wide);
    TListStrip strip(Batch);
    strip.SelectAll();
    const TEditRunResult r = ResizeSelected(Batch, strip, Report, 800, -1);
    EXPECT_EQ(r.Processed(), 2);
    EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(0)->CurrentPath), QSize(800, 600));
    EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(1)->CurrentPath), QSize(800, 1066));
    EXPECT_EQ(Report.Calls, (QStringList{"start 7", "show", "1(2)", "2(2)", "end delayed"}));
    EXPECT_EQ(ReadBytes(wide), wideBytes);
    ASSERT_EQ(strip.Reloaded.size(), 2u);
    EXPECT_EQ(strip.Reloaded[0].second, Batch.Item(0)->WorkPath);

    // One photo: width 0 saves it again at its own size; nothing at all with both sides unset.
    TListStrip one(Batch);
    one.Select(0);
    EXPECT_EQ(ResizeSelected(Batch, one, Report, 0, LinkedHeight(0, {800, 600})).Processed(), 1);
    EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(0)->CurrentPath), QSize(800, 600));
    EXPECT_EQ(ResizeSelected(Batch, one, Report, -1, -1).Processed(), 0);
}

TEST_F(EditRunTest, RotateTurnsWorkingCopiesAndSkipsWhatCannotBeRead) {
    const QString png = Add(QStringLiteral("p.png"), 60, 40);
    const QString broken = Scratch(QStringLiteral("broken.jpg"));
    WriteBytes(broken, "not a picture at all");
    Batch.AddFile(broken);
    const QByteArray pngBytes = ReadBytes(png);
    const QImage first = QImage(png).convertToFormat(QImage::Format_RGB32);
    TListStrip strip(Batch);
    strip.SelectAll();
    for (int turn = 0; turn < 4; ++turn) {
        const TEditRunResult r = RotateSelected(Batch, strip, Report, -90);
        EXPECT_EQ(r.Processed(), 1);
        ASSERT_EQ(r.Skipped().size(), 1);
        EXPECT_EQ(r.Skipped()[0].File, broken);
        EXPECT_TRUE(
            r.Skipped()[0].Reason.contains(QStringLiteral("not a JPEG"), Qt::CaseInsensitive))
            << r.Skipped()[0].Reason.toStdString();
        EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(0)->CurrentPath),
                  turn % 2 ? QSize(60, 40) : QSize(40, 60));
    }
    const TBatchItem* item = Batch.Item(0);
    EXPECT_TRUE(item->WorkPath.endsWith(QStringLiteral("/p.png")));
    EXPECT_EQ(imaging::FormatFromContent(item->WorkPath), imaging::TPicFormat::Png)
        << "a PNG stays a PNG";
    EXPECT_EQ(QImage(item->CurrentPath).convertToFormat(QImage::Format_RGB32), first);
    EXPECT_EQ(ReadBytes(png), pngBytes);
    EXPECT_TRUE(Batch.Item(1)->WorkPath.isEmpty());
    EXPECT_EQ(Batch.Item(1)->CurrentPath, broken);
    EXPECT_TRUE(strip.IsSelected(0)) << "the selection stays for the next turn";
}

// A resize whose linked side would make a huge picture is refused for that photo alone; the
// photo keeps its picture and the reason gives the size asked for.
TEST_F(EditRunTest, AResizePastThePixelLimitSkipsThatPhoto) {
    const QString thin = Add(QStringLiteral("thin.png"), 1, 1000);
    const QString wide = Add(QStringLiteral("wide.jpg"), 1000, 10);
    TListStrip strip(Batch);
    strip.SelectAll();
    const TEditRunResult r = ResizeSelected(Batch, strip, Report, 9999, -1);
    EXPECT_EQ(r.Processed(), 1);
    ASSERT_EQ(r.Skipped().size(), 1);
    EXPECT_EQ(r.Skipped()[0].File, thin);
    EXPECT_TRUE(r.Skipped()[0].Reason.startsWith(QStringLiteral("the new size is 9999x9999000")))
        << r.Skipped()[0].Reason.toStdString();
    EXPECT_EQ(Batch.Item(0)->CurrentPath, thin);
    EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(1)->CurrentPath), QSize(9999, 99));
}

// A turned or resized JPEG is saved at the quality its source was saved with, not at one
// fixed quality for all.
TEST_F(EditRunTest, RotateAndResizeKeepEachJpegsQuality) {
    const int qualities[] = {60, 92};
    const struct {
        const char* name;
        std::function<TEditRunResult(TListStrip&)> run;
    } runs[] = {
        {"rotate", [this](TListStrip& s) { return RotateSelected(Batch, s, Report, 90); }},
        {"resize", [this](TListStrip& s) { return ResizeSelected(Batch, s, Report, 200, -1); }},
    };
    for (const auto& [name, run] : runs) {
        std::vector<std::pair<int, int>> photos;  // batch index, quality written
        for (const int q : qualities) {
            photos.emplace_back(Batch.Count(), q);
            const QString path = Scratch(QStringLiteral("%1-q%2.jpg").arg(Batch.Count()).arg(q));
            WritePattern(path, 320, 240, q);
            Batch.AddFile(path);
        }
        TListStrip strip(Batch);
        for (const auto& [index, q] : photos) {
            strip.Select(index);
        }
        ASSERT_EQ(run(strip).Processed(), 2) << name;
        for (const auto& [index, q] : photos) {
            const TBatchItem* item = Batch.Item(index);
            ASSERT_NE(item->CurrentPath, item->SourcePath) << "a working copy was written";
            const int source = imaging::EstimateJpegQuality(item->SourcePath);
            EXPECT_NEAR(source, q, 1) << item->SourcePath.toStdString();
            EXPECT_NEAR(imaging::EstimateJpegQuality(item->CurrentPath), source, 1)
                << name << " at quality " << q;
        }
    }
}

// Whatever a photo's step throws stays inside that step: the run gets false and a reason.
// Rotate, then resize, the same batch with 1, 2 and 4 workers, an unreadable photo among the
// others: the same files byte for byte, the same progress, thumbnails and messages.
TEST_F(EditRunTest, AnyNumberOfWorkersGivesTheSameFilesAndMessages) {
    QStringList photos = WritePhotos(QFileInfo(Scratch(QStringLiteral("many/x"))).path(),
                                     {{300, 200}, {200, 300}, {320, 240}, {250, 250}, {400, 120}});
    const QString broken = Scratch(QStringLiteral("many/broken.jpg"));
    WriteBytes(broken, ReadBytes(photos[0]).left(500));
    photos.insert(2, broken);
    struct TOutcome {
        TBatchFiles Files;
        QStringList Calls, Skipped;
        std::vector<std::pair<int, QString>> Reloaded;
        std::vector<std::pair<int, QString>> Shown;
    };
    const auto run = [&](int workers) {
        const TWorkersScope scope(workers);
        TBatch batch;
        batch.BatchesFolder = Data() + QStringLiteral("edit-%1/").arg(workers);
        batch.NewBatch();
        for (const QString& photo : photos) {
            batch.AddFile(photo);
        }
        TListStrip strip(batch);
        strip.SelectAll();
        strip.Box = QSize(48, 48);  // as the view, which keeps pictures: the workers make them
        TRecordingReport report;
        TOutcome outcome;
        for (const TEditRunResult& r : {RotateSelected(batch, strip, report, -90),
                                        ResizeSelected(batch, strip, report, 150, -1)}) {
            EXPECT_EQ(r.Processed(), 5) << workers;
            for (const TSkippedPhoto& s : r.Skipped()) {
                outcome.Skipped << s.File + QStringLiteral(": ") + s.Reason;
            }
        }
        outcome.Files = ReadBatchFiles(batch);
        outcome.Calls = report.Calls;
        for (const auto& [k, path] : strip.Reloaded) {
            outcome.Reloaded.emplace_back(k, path.mid(batch.BatchFolder.size()));
        }
        for (const auto& [k, path] : strip.Shown) {
            outcome.Shown.emplace_back(k, path.mid(batch.BatchFolder.size()));
        }
        // Each thumbnail shows the photo as it now is.
        for (int k = 0; k < strip.Count(); ++k) {
            const auto fresh = imaging::MakeThumbnail(batch.Item(k)->CurrentPath, 48, 48);
            if (k != 2) {
                EXPECT_TRUE(fresh && strip.Picture(k) == fresh->Image) << workers << " " << k;
            }
        }
        EXPECT_TRUE(StrayBatchFiles(batch).isEmpty()) << workers;
        return outcome;
    };
    const TOutcome one = run(1);
    ASSERT_EQ(one.Skipped.size(), 2);
    EXPECT_TRUE(one.Reloaded.empty()) << "no thumbnail made again on the window's thread";
    EXPECT_EQ(one.Shown.size(), 10u);
    EXPECT_TRUE(one.Skipped[0].startsWith(broken));
    EXPECT_EQ(one.Files.Names[2], broken) << "the unreadable photo keeps its own file";
    for (const int workers : {2, 4}) {
        const TOutcome many = run(workers);
        EXPECT_EQ(many.Files.Names, one.Files.Names) << workers;
        EXPECT_TRUE(many.Files.Bytes == one.Files.Bytes) << workers << " workers wrote other bytes";
        EXPECT_EQ(many.Calls, one.Calls) << workers;
        EXPECT_TRUE(SameUpToLostErrorTexts(many.Skipped, one.Skipped))
            << workers << ": " << many.Skipped.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(many.Reloaded, one.Reloaded) << workers;
        EXPECT_EQ(many.Shown, one.Shown) << workers;
    }
}

namespace {

// The pixels of a file as the program reads them.
QImage Pixels(const QString& path) {
    imaging::TPicture picture;
    EXPECT_TRUE(picture.Load(path)) << path.toStdString();
    return picture.ToQImage();
}

// The reference: the picture in `path` turned `turns` quarter turns counter-clockwise by Qt
// (a lossless turn), then resized once.
QImage DirectResize(const QString& path, int turns, int w, int h) {
    imaging::TPicture picture =
        imaging::TPicture::FromQImage(QImage(path).transformed(QTransform().rotate(-90 * turns)));
    picture.Resample(w, h);
    return picture.ToQImage();
}

}  // namespace

// A photo made small and then large again is made from its source: it holds what a direct
// resize of the source holds, where enlarging the small copy would have lost the fine
// checks of the pattern for good.
TEST_F(EditRunTest, ShrinkThenEnlargeStartsFromTheSource) {
    const QString source = Add(QStringLiteral("big.png"), 1200, 900);
    TListStrip strip(Batch);
    strip.SelectAll();
    ASSERT_EQ(ResizeSelected(Batch, strip, Report, 150, -1).Processed(), 1);
    const TBatchItem* item = Batch.Item(0);
    const QString small = Scratch(QStringLiteral("small.png"));
    ASSERT_TRUE(QFile::copy(item->CurrentPath, small));
    EXPECT_EQ(imaging::ReadPictureSize(small), QSize(150, 112));

    ASSERT_EQ(ResizeSelected(Batch, strip, Report, 900, -1).Processed(), 1);
    EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath), QSize(900, 675));
    const QImage direct = DirectResize(source, 0, 900, -1);
    imaging::TPicture blownUp;
    ASSERT_TRUE(blownUp.Load(small));
    blownUp.Resample(900, -1);
    const TPixelGap fromSource = GapBetween(Pixels(item->CurrentPath), direct);
    const TPixelGap fromSmall = GapBetween(blownUp.ToQImage(), direct);
    EXPECT_LT(fromSource.Mean, 1.0);
    EXPECT_GT(fromSmall.Mean, 10.0) << "the small copy no longer holds the checks";
    EXPECT_EQ(strip.Reloaded.back().second, item->WorkPath);
}

// Turns made before, between and after resizes are all kept: the last resize starts from
// the source turned as the user turned the photo.
TEST_F(EditRunTest, ResizeFromTheSourceKeepsTheTurns) {
    const struct {
        std::vector<int> before, after;  // degrees of each turn around a shrink to 60 wide
        int turns;                       // counter-clockwise, since the source
    } cases[] = {
        {{-90}, {}, 3},
        {{90}, {90}, 2},
        {{}, {-90, -90, -90}, 1},
        {{90, -90}, {}, 0},
    };
    for (const auto& c : cases) {
        const QString source = Add(QStringLiteral("t%1.png").arg(Batch.Count()), 300, 200);
        TListStrip strip(Batch);
        strip.Select(Batch.Count() - 1);
        const TBatchItem* item = Batch.Item(Batch.Count() - 1);
        for (const int degrees : c.before) {
            ASSERT_EQ(RotateSelected(Batch, strip, Report, degrees).Processed(), 1);
        }
        ASSERT_EQ(ResizeSelected(Batch, strip, Report, 60, -1).Processed(), 1);
        for (const int degrees : c.after) {
            ASSERT_EQ(RotateSelected(Batch, strip, Report, degrees).Processed(), 1);
        }
        EXPECT_EQ(item->Turns, c.turns);
        ASSERT_EQ(ResizeSelected(Batch, strip, Report, 240, -1).Processed(), 1);
        EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath),
                  c.turns % 2 ? QSize(240, 360) : QSize(240, 160))
            << c.turns;
        const TPixelGap gap =
            GapBetween(Pixels(item->CurrentPath), DirectResize(source, c.turns, 240, -1));
        EXPECT_LT(gap.Mean, 1.0) << c.turns;
    }
}

// Once watermarked, a photo is resized from its working copy, watermark and all; only a size
// past its source's (turned as the photo is) counts as enlarging.
TEST_F(EditRunTest, AWatermarkedPhotoIsResizedFromItsWorkingCopy) {
    const QString source = Add(QStringLiteral("w.jpg"), 640, 480);
    TListStrip strip(Batch);
    strip.SelectAll();
    ASSERT_EQ(ResizeSelected(Batch, strip, Report, 320, -1).Processed(), 1);
    TWTMEngine engine(Batch, 96.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 1);
    TBatchItem* item = Batch.Item(0);
    ASSERT_TRUE(item->Watermarked);
    strip.SelectAll();                         // the apply run leaves nothing selected
    Add(QStringLiteral("plain.jpg"), 64, 48);  // no watermark: never counts
    TListStrip both(Batch);
    both.SelectAll();
    const struct {
        int degrees;  // a turn first
        int w, h, enlarged;
    } cases[] = {
        {0, 640, -1, 0}, {0, 641, -1, 1},   {0, 0, 480, 0},  {0, 0, 481, 1},
        {0, 0, 0, 0},    {-90, 480, -1, 0}, {0, -1, 641, 1}, {0, 481, -1, 1},
    };
    for (const auto& c : cases) {
        if (c.degrees != 0) {
            ASSERT_EQ(RotateSelected(Batch, strip, Report, c.degrees).Processed(), 1);
        }
        EXPECT_EQ(CountEnlargedPastSource(Batch, both, c.w, c.h), c.enlarged)
            << c.w << "x" << c.h << " turns " << item->Turns;
    }
    const QString copy = Scratch(QStringLiteral("watermarked.jpg"));
    ASSERT_TRUE(QFile::copy(item->CurrentPath, copy));
    ASSERT_EQ(ResizeSelected(Batch, strip, Report, 480, -1).Processed(), 1);
    EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath), QSize(480, 640));
    imaging::TPicture fromCopy;
    ASSERT_TRUE(fromCopy.Load(copy));
    fromCopy.Resample(480, -1);
    const QImage result = Pixels(item->CurrentPath);
    const double toCopy = GapBetween(result, fromCopy.ToQImage()).Mean;
    const double toSource = GapBetween(result, DirectResize(source, 3, 480, -1)).Mean;
    EXPECT_LT(toCopy, 4.0);
    EXPECT_GT(toSource, 3 * toCopy) << "the watermark is still there";
}

// Revert gives each changed photo its source back, turns and watermark gone; a photo whose
// source has vanished keeps its working copy, and an unchanged one is not touched.
TEST_F(EditRunTest, RevertGivesBackTheSources) {
    const QString turned = Add(QStringLiteral("r/turned.jpg"), 320, 240);
    const QString marked = Add(QStringLiteral("r/marked.png"), 200, 100);
    const QString plain = Add(QStringLiteral("r/plain.jpg"), 50, 40);
    const QString lost = Add(QStringLiteral("r/lost.jpg"), 90, 60);
    TListStrip strip(Batch);
    for (const int k : {0, 3}) {
        strip.Select(k);
    }
    ASSERT_EQ(RotateSelected(Batch, strip, Report, -90).Processed(), 2);
    ASSERT_EQ(ResizeSelected(Batch, strip, Report, 30, -1).Processed(), 2);
    TListStrip second(Batch);
    second.Select(1);
    TWTMEngine engine(Batch, 96.0);
    engine.AddLayer(wkText, BuiltInPresets()[5]);
    ASSERT_EQ(engine.ApplyWatermark(second, Report).Processed(), 1);
    Batch.Item(1)->FloatWTM = std::make_unique<TFloatWTMList>();
    QFile::remove(lost);
    QStringList copies;
    for (const int i : {0, 1, 3}) {
        copies << Batch.Item(i)->WorkPath;
        ASSERT_TRUE(QFileInfo::exists(copies.last()));
    }
    const QByteArray lostCopy = ReadBytes(copies[2]);

    TListStrip all(Batch);
    all.SelectAll();
    Report.Calls.clear();
    const TEditRunResult r = RevertSelected(Batch, all, Report);
    EXPECT_EQ(r.Processed(), 2);
    ASSERT_EQ(r.Skipped().size(), 1);
    EXPECT_EQ(r.Skipped()[0].File, lost);
    EXPECT_EQ(Report.Calls,
              (QStringList{"start 10", "show", "1(3)", "2(3)", "3(3)", "end delayed"}));
    const std::vector<std::pair<int, QString>> reloaded = {{0, turned}, {1, marked}};
    EXPECT_EQ(all.Reloaded, reloaded);
    const struct {
        int index;
        QString source;
        QSize size;
    } back[] = {{0, turned, {320, 240}}, {1, marked, {200, 100}}, {2, plain, {50, 40}}};
    for (const auto& b : back) {
        const TBatchItem* item = Batch.Item(b.index);
        EXPECT_EQ(item->CurrentPath, b.source);
        EXPECT_TRUE(item->WorkPath.isEmpty());
        EXPECT_EQ(item->Turns, 0);
        EXPECT_FALSE(item->Watermarked);
        EXPECT_EQ(item->FloatWTM, nullptr);
        EXPECT_EQ(imaging::ReadPictureSize(item->CurrentPath), b.size);
    }
    EXPECT_FALSE(QFileInfo::exists(copies[0]));
    EXPECT_FALSE(QFileInfo::exists(copies[1]));
    EXPECT_EQ(Batch.Item(3)->CurrentPath, copies[2]);
    EXPECT_EQ(ReadBytes(copies[2]), lostCopy);
    EXPECT_EQ(Batch.Item(3)->Turns, 3);

    // The next resize starts from the source as it is, not turned.
    TListStrip first(Batch);
    first.Select(0);
    ASSERT_EQ(ResizeSelected(Batch, first, Report, 160, -1).Processed(), 1);
    EXPECT_EQ(imaging::ReadPictureSize(Batch.Item(0)->CurrentPath), QSize(160, 120));
}

// Adding with 1 and 4 workers: the same photos in the same order, thumbnails shown in that
// order as they come, and the same reasons for a damaged file and a folder among them.
TEST_F(EditRunTest, AddingPhotosKeepsTheirOrderAndReasonsWithAnyNumberOfWorkers) {
    QStringList files = WritePhotos(QFileInfo(Scratch(QStringLiteral("add/x"))).path(),
                                    {{300, 200}, {200, 300}, {640, 480}, {250, 250}, {90, 60}});
    const QString broken = Scratch(QStringLiteral("add/broken.jpg"));
    WriteBytes(broken, ReadBytes(files[0]).left(300));
    files.insert(1, broken);
    files.insert(4, QFileInfo(broken).path());  // a folder
    QStringList reference;
    for (const int workers : {1, 4}) {
        const TWorkersScope scope(workers);
        TBatch batch;
        batch.BatchesFolder = Data() + QStringLiteral("add-%1/").arg(workers);
        batch.NewBatch();
        TRecordingReport report;
        QStringList seen;
        const std::vector<TAddOutcome> outcomes =
            AddPhotos(batch, files, QSize(120, 120), report,
                      [&](const TBatchItem& item, const imaging::TThumbnail& thumb) {
                          seen << QStringLiteral("%1 %2 %3x%4")
                                      .arg(item.Index)
                                      .arg(QFileInfo(item.SourcePath).fileName())
                                      .arg(thumb.OriginalSize.width())
                                      .arg(thumb.OriginalSize.height());
                          EXPECT_LE(std::max(thumb.Image.width(), thumb.Image.height()), 120);
                      });
        ASSERT_EQ(outcomes.size(), 7u);
        QStringList told = seen;
        for (const TAddOutcome& o : outcomes) {
            EXPECT_EQ(o.Item == nullptr, !o.Reason.isEmpty()) << o.Path.toStdString();
            if (!o.Item) {
                told << o.Path + QStringLiteral(": ") + o.Reason;
            }
        }
        told << report.Calls;
        EXPECT_EQ(batch.Count(), 5);
        EXPECT_EQ(seen.first(), QStringLiteral("0 photo0.jpg 300x200"));
        EXPECT_EQ(seen.last(), QStringLiteral("4 photo4.jpg 90x60"));
        EXPECT_EQ(outcomes[4].Reason, QStringLiteral("not a file"));
        if (reference.isEmpty()) {
            reference = told;
        } else {
            EXPECT_EQ(told, reference) << workers;
        }
    }
}

namespace {
// A BMP header that declares `width` x `height` 24-bit pixels, with none of them after it.
QByteArray BmpHeaderOnly(qint32 width, qint32 height) {
    QByteArray bytes("BM");
    auto add = [&bytes](qint64 value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    add(54, 4);  // file size, as stated
    add(0, 4);
    add(54, 4);  // pixels start
    add(40, 4);  // BITMAPINFOHEADER
    add(width, 4);
    add(height, 4);
    add(1, 2);
    add(24, 2);
    bytes.append(24, '\0');  // no compression, sizes and palette left to the reader
    return bytes;
}
}  // namespace

// Each picture is judged once, when it is added: one that cannot be read whole is refused
// then, with its reason, and a picture of any format whose header declares more pixels than
// the program takes is refused with that size.
TEST_F(EditRunTest, AddingRefusesWhatCannotBeReadWholeAndBombsOfEveryFormat) {
    const QString good = Scratch(QStringLiteral("add/good.jpg"));
    WritePattern(good, 1200, 900, 95);
    const QByteArray jpeg = ReadBytes(good);
    const QString png = Scratch(QStringLiteral("add/good.png"));
    WritePattern(png, 600, 400);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* says;  // within the reason; nullptr: added
    } cases[] = {
        {"whole.jpg", jpeg, nullptr},
        {"midway.jpg", jpeg.left(jpeg.size() / 2), "end"},
        {"no-end.jpg", jpeg.left(jpeg.size() - 2), "end"},
        {"last-rows.jpg", jpeg.left(jpeg.size() - 400), "end"},
        {"midway.png", ReadBytes(png).left(ReadBytes(png).size() / 2), ""},
        {"bomb.bmp", BmpHeaderOnly(20000, 20000), "20000x20000, more than the 200 megapixels"},
        {"upside-down-bomb.bmp", BmpHeaderOnly(30000, -30000),
         "30000x30000, more than the 200 megapixels"},
        {"bomb.gif",
         QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) +
             QByteArray(",\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;", 16),
         "65535x65535, more than the 200 megapixels"},
    };
    QStringList files;
    for (const auto& c : cases) {
        files << Scratch(QStringLiteral("add/cases/") + QString::fromLatin1(c.name));
        WriteBytes(files.last(), c.bytes);
    }
    TRecordingReport report;
    const std::vector<TAddOutcome> outcomes =
        AddPhotos(Batch, files, QSize(120, 120), report, [](const TBatchItem&, const auto&) {});
    ASSERT_EQ(outcomes.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const TAddOutcome& o = outcomes[i];
        if (!cases[i].says) {
            EXPECT_TRUE(o.Item) << o.Reason.toStdString();
            continue;
        }
        EXPECT_FALSE(o.Item);
        EXPECT_TRUE(o.Reason.startsWith(QStringLiteral("Cannot read ") + files[i] + ": "))
            << o.Reason.toStdString();
        EXPECT_TRUE(o.Reason.contains(QString::fromLatin1(cases[i].says)))
            << o.Reason.toStdString();
        EXPECT_FALSE(o.Reason.contains(QLatin1Char('\n')))
            << "one reason: " << o.Reason.toStdString();
    }
    EXPECT_EQ(Batch.Count(), 1);
}

TEST(PhotoStepTest, AnExceptionBecomesTheReasonTheStepFailed) {
    const struct {
        std::function<bool(QString*)> step;
        bool ok;
        QString reason;
    } cases[] = {
        {[](QString*) { return true; }, true, QString()},
        {[](QString* e) { return *e = QStringLiteral("damaged"), false; }, false, "damaged"},
        {[](QString*) { return false; }, false, "could not be processed"},
        {[](QString*) -> bool { throw std::out_of_range("value 0 of 0"); }, false,
         "unexpected error: value 0 of 0"},
        {[](QString*) -> bool { throw std::bad_alloc(); }, false,
         "not enough memory for this photo"},
        {[](QString*) -> bool { throw 42; }, false, "unexpected error"},
    };
    for (const auto& c : cases) {
        QString reason = QStringLiteral("stale");
        EXPECT_EQ(GuardedPhotoStep(c.step, &reason), c.ok) << c.reason.toStdString();
        EXPECT_EQ(reason, c.reason);
    }
    EXPECT_EQ(SkippedLines({{QStringLiteral("/p/a.jpg"), QStringLiteral("damaged")},
                            {QStringLiteral("/p/b.jpg"), QStringLiteral("Cannot read /p/b.jpg")},
                            {QStringLiteral("/p/c.jpg"), QString()}}),
              (QStringList{"/p/a.jpg - damaged", "Cannot read /p/b.jpg", "/p/c.jpg"}));
}
