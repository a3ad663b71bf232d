#include <QDir>
#include <QFileInfo>
#include <QImage>

#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "saveupload/engine/saverun.h"
#include "support/batchtest.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

// Watermarked photos of every kind saved as JPEG come out at the quality the panel shows, and
// as close to their marked pixels as one encode at that quality gets. Each photo has a twin:
// a PNG of its own decoded pixels, watermarked in the same run. The twin's output is the one
// encode from the marked pixels that every other output is measured against.
class QualityTest : public TBatchDataTest {
protected:
    TRecordingReport Report;
};

TEST_F(QualityTest, EachSavedJpegHasTheChosenQualityFromOneEncode) {
    const struct {
        const char* name;
        int jpegQuality;
        const char* options;
    } cases[] = {{"p.png", 0, ""},        {"t.tif", 0, ""},    {"w.webp", 0, "[Q=90]"},
                 {"h.heic", 0, "[Q=90]"}, {"j60.jpg", 60, ""}, {"j95.jpg", 95, ""}};
    const int count = static_cast<int>(std::size(cases));
    for (const auto& c : cases) {
        const QString source = Scratch(QStringLiteral("in/") + QString::fromLatin1(c.name));
        WritePattern(source, 320, 240, c.jpegQuality, QString::fromLatin1(c.options));
        Batch.AddFile(source);
    }
    for (const auto& c : cases) {
        const QString twin = Scratch(QStringLiteral("in/%1_twin.png")
                                         .arg(QFileInfo(QString::fromLatin1(c.name)).baseName()));
        ASSERT_TRUE(DecodedByVipsTool(Scratch(QStringLiteral("in/") + QString::fromLatin1(c.name)))
                        .save(twin, "PNG"));
        Batch.AddFile(twin);
    }
    TListStrip strip(Batch);
    TWTMEngine engine(Batch, 96.0);
    engine.SetOpacity(engine.AddLayer(wkText, BuiltInPresets()[5]), 254);  // white on black
    ASSERT_EQ(engine.ApplyWatermark(strip, Report).Processed(), 2 * count);

    for (const int quality : {70, 92}) {
        TSaveRunSettings settings;
        settings.Folder = QFileInfo(Scratch(QStringLiteral("q%1/x").arg(quality))).absolutePath();
        settings.Format = imaging::TPicFormat::Jpeg;
        settings.Quality = quality;
        strip.SelectAll();
        const TSaveRunResult r = RunSave(Batch, strip, Report, settings, [](const TSaveQuestion&) {
            ADD_FAILURE() << "nothing to ask";
            return TSaveAnswer::Cancel;
        });
        ASSERT_EQ(r.Written.size(), 2 * count);
        auto output = [&](const TBatchItem* item) {
            return settings.Folder + QLatin1Char('/') +
                   QFileInfo(item->CurrentPath).completeBaseName() + QStringLiteral(".jpg");
        };
        for (int i = 0; i < count; ++i) {
            const TBatchItem* twin = Batch.Item(count + i);
            ASSERT_EQ(imaging::FormatFromContent(twin->CurrentPath), imaging::TPicFormat::Png);
            const QImage marked(twin->CurrentPath);
            const QString ours = output(Batch.Item(i));
            const QString once = output(twin);
            EXPECT_EQ(imaging::EstimateJpegQuality(ours), quality) << cases[i].name;
            EXPECT_EQ(imaging::EstimateJpegQuality(once), quality) << cases[i].name;
            const double psnr = Psnr(QImage(ours), marked);
            const double single = Psnr(QImage(once), marked);
            EXPECT_GE(psnr, single - 0.5) << cases[i].name << " at " << quality << ": " << psnr
                                          << " dB against " << single << " dB";
        }
    }

    // A PNG holds the marked pixels themselves, whatever working copy the photo has.
    TSaveRunSettings png;
    png.Folder = QFileInfo(Scratch(QStringLiteral("png/x"))).absolutePath();
    png.Format = imaging::TPicFormat::Png;
    strip.SelectAll();
    ASSERT_EQ(
        RunSave(Batch, strip, Report, png, [](const TSaveQuestion&) { return TSaveAnswer::Cancel; })
            .Written.size(),
        2 * count);
    for (int i = 0; i < count; ++i) {
        const QString out = png.Folder + QLatin1Char('/') +
                            QFileInfo(Batch.Item(i)->CurrentPath).completeBaseName() +
                            QStringLiteral(".png");
        EXPECT_EQ(GapBetween(QImage(out), QImage(Batch.Item(count + i)->CurrentPath)).Max, 0)
            << cases[i].name;
    }
}
