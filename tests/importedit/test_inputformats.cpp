#include <QFileInfo>
#include <QImage>
#include <QTransform>

#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/picture.h"
#include "importedit/engine/addrun.h"
#include "importedit/engine/editruns.h"
#include "support/batchtest.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"

using imaging::TPicFormat;

TEST(InputFormatTest, DroppedNamesAreTakenByTheirExtension) {
    const struct {
        const char* name;
        bool taken;
    } cases[] = {{"a.JPG", true},  {"b.tif", true},  {"c.TIFF", true}, {"d.webp", true},
                 {"e.heic", true}, {"f.HEIF", true}, {"g.avif", true}, {"h.png", true},
                 {"x.jp", true},  // ".jp" occurs in the list; the content decides
                 {"b.txt", false}, {"c", false},     {"d.psd", false}, {"e.raw", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(HasPictureExtension(QStringLiteral("/photos/") + QString::fromLatin1(c.name)),
                  c.taken)
            << c.name;
    }
    EXPECT_TRUE(NotAPictureFileText().contains(QStringLiteral(".webp")));
    EXPECT_TRUE(NotAPictureFileText().endsWith(QStringLiteral(" or .avif)")));
}

class InputFormatRunTest : public TBatchDataTest {
protected:
    TRecordingReport Report;
};

// Each new input format is added with its thumbnail, turned into a working copy that keeps
// every pixel (its own format, or PNG where that format's writer would lose some), and
// watermarked into a PNG; the files the user gave are never written.
TEST_F(InputFormatRunTest, EachFormatIsAddedTurnedAndWatermarked) {
    const struct {
        const char* name;
        const char* options;
        const char* turnedExt;  // the working copy after a turn
    } cases[] = {
        {"scan.tif", "", ".tif"},         {"clip.webp", "[lossless]", ".png"},
        {"shot.webp", "[Q=90]", ".png"},  {"phone.heic", "[Q=90]", ".png"},
        {"still.avif", "[Q=90]", ".png"},
    };
    QStringList files;
    QList<QByteArray> before;
    for (const auto& c : cases) {
        files << Scratch(QString::fromLatin1(c.name));
        WritePattern(files.back(), 96, 64, 90, QString::fromLatin1(c.options));
        before << ReadBytes(files.back());
    }
    std::vector<QSize> thumbs;
    const std::vector<TAddOutcome> added =
        AddPhotos(Batch, files, QSize(48, 48), Report,
                  [&](const TBatchItem&, const imaging::TThumbnail& thumb) {
                      EXPECT_GT(qGray(thumb.Image.pixel(1, 1)), 200) << "the mark is top left";
                      thumbs.push_back(thumb.Image.size());
                  });
    for (const TAddOutcome& outcome : added) {
        ASSERT_TRUE(outcome.Item) << outcome.Path.toStdString() << ": "
                                  << outcome.Reason.toStdString();
    }
    EXPECT_EQ(thumbs, std::vector<QSize>(files.size(), QSize(48, 32)));

    TListStrip strip(Batch);
    strip.SelectAll();
    EXPECT_EQ(RotateSelected(Batch, strip, Report, -90).Processed(), files.size());
    const QTransform clockwise = QTransform().rotate(90);
    for (int i = 0; i < files.size(); ++i) {
        const auto& c = cases[i];
        const QString work = Batch.Item(i)->WorkPath;
        const QString base = QFileInfo(files[i]).completeBaseName();
        EXPECT_TRUE(work.endsWith(QLatin1Char('/') + base + QLatin1String(c.turnedExt)))
            << work.toStdString();
        EXPECT_EQ(Batch.Item(i)->CurrentPath, work);
        EXPECT_EQ(imaging::FormatFromContent(work), imaging::FormatFromExtension(work)) << c.name;
        imaging::TPicture copy;
        ASSERT_TRUE(copy.Load(work));
        // Against the source as the vips tool decodes it, turned the same way: the same
        // pixels, so the only lossy encode left is the one made when the photo is saved.
        const QImage turned = DecodedByVipsTool(files[i]).transformed(clockwise);
        EXPECT_EQ(GapBetween(copy.ToQImage(), turned).Max, 0) << c.name;
    }

    TWTMEngine engine(Batch, 96.0);
    const int text = engine.AddLayer(wkText, BuiltInPresets()[5]);  // white on black
    engine.SetOpacity(text, 254);
    strip.SelectAll();
    EXPECT_EQ(engine.ApplyWatermark(strip, Report).Processed(), files.size());
    const TWTMInfo& box = engine.Layer(text);
    for (int i = 0; i < files.size(); ++i) {
        const QString work = Batch.Item(i)->WorkPath;
        EXPECT_TRUE(work.endsWith(QFileInfo(files[i]).completeBaseName() + QLatin1String(".png")))
            << work.toStdString();
        EXPECT_EQ(imaging::FormatFromContent(work), TPicFormat::Png);
        EXPECT_EQ(imaging::ReadPictureSize(work), QSize(64, 96));
        EXPECT_LT(qGray(QImage(work).pixel(box.Left + box.Width / 2, box.Top + 2)), 40)
            << "a black box over the photo";
        EXPECT_EQ(ReadBytes(files[i]), before[i]) << "the user's file is never written";
    }
}
