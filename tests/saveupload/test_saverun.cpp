#include <QDir>
#include <QFileInfo>

#include "controls/ThumbsView.h"
#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/overlay.h"
#include "imaging/picture.h"
#include "saveupload/engine/saverun.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/smalldisk.h"
#include "support/tempdata.h"

TEST(OutputNameTest, Template) {
    const struct {
        const char* file;
        const char* tmpl;
        const char* counter;
        const char* expected;
    } cases[] = {
        {"Beach.JPG", "%N_BT", "01", "Beach_BT.JPG"},  // the defaults
        {"Beach.JPG", "img_%N_BT", "03", "img_Beach_BT.JPG"},
        {"Beach.JPG", "img_%D-%C_BT", "03", "img_2026-12-14-03_BT.JPG"},
        {"Beach.JPG", "%n_%c", "07", "Beach_07.JPG"},          // any letter case
        {"Beach.JPG", "50%%N", "01", "50Beach.JPG"},           // prefix "50%"
        {"Beach.JPG", "x%Nice_BT", "01", "xBeachice_BT.JPG"},  // "%N" across two fields
        {"a%Nb.jpg", "%N", "01", "a%Nb.jpg"},                  // inserted once, as it is
        {"archive.jpg.jpg", "%N_BT", "01", "archive.jpg_BT.jpg"},
        {"noext", "%N_BT", "01", "noext_BT"},
        {"Beach.JPG", "photo", "02", "photo.JPG"},
        {"Beach.JPG", "%X%%", "01", "X.JPG"},
        {"b.png", "%C", "100", "100.png"},
        {"%D.png", "%N", "01", "%D.png"},             // a file name is not expanded again
        {"100%.jpg", "%N_%%C", "04", "100%_04.jpg"},  // nor its "%" dropped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildOutputName(QString::fromUtf8(c.file), QString::fromUtf8(c.tmpl),
                                  QString::fromUtf8(c.counter), QStringLiteral("2026-12-14")),
                  QString::fromUtf8(c.expected))
            << c.file << " / " << c.tmpl;
    }
}

class SaveRunTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
        Out = Scratch(QStringLiteral("out/x"));
        Out = QFileInfo(Out).absolutePath();
        for (const char* name : {"one.jpg", "two.png", "three.jpg"}) {
            const QString path = Scratch(QString::fromLatin1(name));
            WriteBytes(path, QByteArray("bytes of ") + name);
            Batch.AddFile(path);
            View.SetImageId(View.AppendImage(QImage(8, 8, QImage::Format_RGB32), QSize(8, 8)),
                            Batch.Count() - 1);
        }
    }
    TSaveRunResult Save(bool rename, const QString& tmpl, QList<TSaveAnswer> answers = {}) {
        Asked.clear();
        TSaveRunSettings settings;
        settings.Folder = Out;
        settings.RenamePanelOpen = rename;
        settings.Template = tmpl;
        settings.Date = QDate(2026, 12, 14);
        return RunSave(Batch, View, Report, settings, [&](const TSaveQuestion& q) {
            Asked << q;
            return answers.isEmpty() ? TSaveAnswer::Cancel : answers.takeFirst();
        });
    }
    TBatch Batch;
    TThumbsView View;
    TRecordingReport Report;
    QString Out;
    QList<TSaveQuestion> Asked;
};

TEST_F(SaveRunTest, CopiesInSelectionOrderAndAsksBeforeOverwriting) {
    View.Select(2, true);
    View.Select(0, true);
    TSaveRunResult r = Save(true, QStringLiteral("%C_%N"));
    EXPECT_FALSE(r.Cancelled);
    EXPECT_EQ(r.Written, (QStringList{Out + QStringLiteral("/01_three.jpg"),
                                      Out + QStringLiteral("/02_one.jpg")}));
    EXPECT_EQ(ReadBytes(Out + QStringLiteral("/02_one.jpg")), QByteArray("bytes of one.jpg"))
        << "a byte copy";
    EXPECT_EQ(Report.Calls.first(), QStringLiteral("start 2"));
    EXPECT_EQ(View.SelectedCount(), 2);

    // Nothing selected: everything, which stays selected. Panel closed: names unchanged.
    View.DeselectAll();
    r = Save(false, QString());
    EXPECT_EQ(r.Written.size(), 3);
    EXPECT_EQ(View.SelectedCount(), 3);
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/two.png")));

    // Again into the same folder: every file asks. Yes is for one file only; No skips.
    WriteBytes(Batch.Item(0)->CurrentPath, "new bytes of one");
    r = Save(false, QString(), {TSaveAnswer::Yes, TSaveAnswer::No, TSaveAnswer::No});
    ASSERT_EQ(Asked.size(), 3);
    EXPECT_TRUE(Asked[0].Exists);
    EXPECT_EQ(Asked[0].OutputName, QStringLiteral("one.jpg"));
    EXPECT_EQ(ReadBytes(Out + QStringLiteral("/one.jpg")), QByteArray("new bytes of one"));
    EXPECT_EQ(r.Written.size(), 1);

    // Yes to all: no more questions.
    r = Save(false, QString(), {TSaveAnswer::YesToAll});
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_EQ(r.Written.size(), 3);

    // Cancel stops at once; what was copied stays.
    QDir(Out).removeRecursively();
    QDir().mkpath(Out);
    WriteBytes(Out + QStringLiteral("/two.png"), "already there");
    r = Save(false, QString(), {TSaveAnswer::Cancel});
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Written, QStringList{Out + QStringLiteral("/one.jpg")});
    EXPECT_FALSE(QFileInfo::exists(Out + QStringLiteral("/three.jpg")));
}

TEST_F(SaveRunTest, CounterIsUsedUpBySkippedPhotosAndErrorsCarryTheSystemsText) {
    // The counter keeps names apart; a skipped photo still uses up its number.
    TSaveRunResult r = Save(true, QStringLiteral("photo_%C"), {});
    EXPECT_EQ(r.Written.size(), 3) << "%C keeps them apart";
    QDir(Out).removeRecursively();
    QDir().mkpath(Out);
    WriteBytes(Out + QStringLiteral("/x_02.png"), "in the way");
    r = Save(true, QStringLiteral("x_%C"), {TSaveAnswer::No});
    EXPECT_EQ(r.Written,
              (QStringList{Out + QStringLiteral("/x_01.jpg"), Out + QStringLiteral("/x_03.jpg")}))
        << "the skipped photo still used up 02";

    EXPECT_EQ(SaveSummary(r), QStringLiteral("Saved 2, skipped 1"));

    // A folder that cannot be written: "File saving error" with the system's reason, asked
    // once; Yes goes on past every photo that fails the same way, and the counts say so.
    const QString blocked = Scratch(QStringLiteral("blocked"));
    WriteBytes(blocked, "a file, not a folder");
    Out = blocked;
    r = Save(false, QString(), {TSaveAnswer::Yes, TSaveAnswer::Cancel});
    ASSERT_EQ(Asked.size(), 1) << "one question, not one per photo";
    EXPECT_FALSE(Asked[0].Exists);
    EXPECT_FALSE(Asked[0].SystemError.isEmpty());
    EXPECT_FALSE(r.Cancelled);
    EXPECT_TRUE(r.Written.isEmpty());
    EXPECT_EQ(r.Failed(), 3);
    EXPECT_EQ(SaveSummary(r), QStringLiteral("Saved 0, failed 3"));
    // Cancel at the question stops the run there.
    r = Save(false, QString(), {TSaveAnswer::Cancel});
    EXPECT_EQ(Asked.size(), 1);
    EXPECT_TRUE(r.Cancelled);
    EXPECT_EQ(r.Failed(), 1);
}

// On a full disk the question gives the system's own words, for a new file and for an
// overwrite alike, and nothing half-written is left behind.
TEST_F(SaveRunTest, AFullDiskIsNamedAsSuch) {
    TSmallDisk disk(Scratch(QStringLiteral("full")), 64 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "a small disk cannot be mounted here";
    }
    WriteBytes(Batch.Item(0)->CurrentPath, QByteArray(256 * 1024, 'x'));
    // One photo at a time: written beside each other, the big one can fill the small disk
    // for a moment under a small one, and which of them fails would be up to the timing.
    const TWorkersScope oneWorker(1);
    Out = disk.Folder();
    const QString target = Out + QStringLiteral("one.jpg");

    TSaveRunResult r = Save(false, QString(), {TSaveAnswer::Yes, TSaveAnswer::Cancel});
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_FALSE(Asked[0].Exists);
    EXPECT_EQ(Asked[0].SystemError, QStringLiteral("No space left on device"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "no partial copy";

    WriteBytes(target, "the old one");
    r = Save(false, QString(), {TSaveAnswer::Yes, TSaveAnswer::Cancel});
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[0].Exists);
    EXPECT_FALSE(Asked[1].Exists);
    EXPECT_EQ(Asked[1].SystemError, QStringLiteral("No space left on device"));
    EXPECT_EQ(ReadBytes(target), QByteArray("the old one")) << "a failed overwrite keeps it";
    EXPECT_EQ(QDir(Out).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"one.jpg", "three.jpg", "two.png"}))
        << "the small ones fit, and no temporary file is left";
}

// Saving into the folder the photos came from, under their own names: each original is asked
// about as such, and "Yes to all" covers the other files, never an original.
TEST_F(SaveRunTest, OriginalsAreAskedAboutOneByOne) {
    Out = QFileInfo(Batch.Item(0)->SourcePath).absolutePath();
    const QByteArray before = ReadBytes(Batch.Item(1)->SourcePath);
    const TSaveRunResult r =
        Save(false, QString(), {TSaveAnswer::YesToAll, TSaveAnswer::No, TSaveAnswer::Yes});
    ASSERT_EQ(Asked.size(), 3) << "one question per original, whatever the first answer";
    for (const TSaveQuestion& q : Asked) {
        EXPECT_TRUE(q.Exists && q.Original) << q.OutputName.toStdString();
    }
    EXPECT_EQ(r.Written.size(), 2);
    EXPECT_EQ(r.Skipped(), 1);
    EXPECT_EQ(ReadBytes(Batch.Item(1)->SourcePath), before) << "the one answered No is untouched";

    // The same folder reached through a link: still the originals.
    const QString link = Scratch(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(Out, link));
    Out = link;
    Save(false, QString(), {TSaveAnswer::YesToAll, TSaveAnswer::No, TSaveAnswer::No});
    ASSERT_EQ(Asked.size(), 3) << "\"Yes to all\" covers no original behind a link";
    for (const TSaveQuestion& q : Asked) {
        EXPECT_TRUE(q.Original) << q.OutputName.toStdString();
    }

    // Elsewhere an existing file is not an original.
    QDir().mkpath(Scratch(QStringLiteral("elsewhere/x")));
    Out = QFileInfo(Scratch(QStringLiteral("elsewhere/x"))).absolutePath();
    WriteBytes(Out + QStringLiteral("/one.jpg"), "old");
    Save(false, QString(), {TSaveAnswer::No});
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_FALSE(Asked[0].Original);
}

// Saving in a chosen format: a photo already in it (and at the quality asked for) is copied
// byte for byte; any other is read and written anew in it on the workers, at the quality
// asked for, under a name with the format's extension when it came in another format. Each result
// is checked by decoding it with the vips tool.
class SaveFormatTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
        for (const char* name : {"a.png", "b.jpg", "c.webp"}) {
            const QString path = Scratch(QStringLiteral("src/") + QString::fromLatin1(name));
            WritePattern(path, 120, 80, 90, QStringLiteral("[lossless]"));
            Batch.AddFile(path);
            View.SetImageId(View.AppendImage(QImage(8, 8, QImage::Format_RGB32), QSize(8, 8)),
                            Batch.Count() - 1);
        }
    }
    TSaveRunResult Save(imaging::TPicFormat format, int quality, const QString& folder) {
        TSaveRunSettings settings;
        settings.Folder = QFileInfo(Scratch(folder + QStringLiteral("/x"))).absolutePath();
        settings.RenamePanelOpen = true;
        settings.Template = QStringLiteral("%N_BT");
        settings.Format = format;
        settings.Quality = quality;
        return RunSave(Batch, View, Report, settings, [&](const TSaveQuestion& q) {
            Asked << q;
            return TSaveAnswer::Yes;
        });
    }
    TBatch Batch;
    TThumbsView View;
    TRecordingReport Report;
    QList<TSaveQuestion> Asked;
};

TEST_F(SaveFormatTest, PngAndWebpOutputsHoldTheSourcePixels) {
    const TWorkersScope workers(2);
    const struct {
        imaging::TPicFormat format;
        const char* folder;
        const char* ext;
    } cases[] = {{imaging::TPicFormat::Png, "png", ".png"},
                 {imaging::TPicFormat::Webp, "webp", ".webp"}};
    for (const auto& c : cases) {
        const TSaveRunResult r = Save(c.format, 90, QString::fromLatin1(c.folder));
        ASSERT_EQ(r.Written.size(), 3) << c.folder;
        for (int i = 0; i < 3; ++i) {
            const QString source = Batch.Item(i)->CurrentPath;
            const QString out = r.Written[i];
            EXPECT_EQ(QFileInfo(out).fileName(), QFileInfo(source).completeBaseName() +
                                                     QStringLiteral("_BT") +
                                                     QString::fromLatin1(c.ext));
            EXPECT_EQ(imaging::FormatFromContent(out), c.format) << out.toStdString();
            // A PNG is copied into PNG; a WebP's quality cannot be read, so it is written anew.
            EXPECT_EQ(ReadBytes(out) == ReadBytes(source),
                      c.format == imaging::TPicFormat::Png &&
                          imaging::FormatFromContent(source) == c.format)
                << out.toStdString();
            // Decoded, the output is the source's picture: to the pixel in PNG, and in WebP
            // once the fine detail the codec blurs is averaged out.
            const QImage in = DecodedByVipsTool(source);
            const QImage saved = DecodedByVipsTool(out);
            ASSERT_EQ(saved.size(), in.size()) << out.toStdString();
            if (c.format == imaging::TPicFormat::Png) {
                EXPECT_EQ(GapBetween(saved, in).Max, 0) << out.toStdString();
            } else {
                EXPECT_LE(GapBetween(Coarse(saved), Coarse(in)).Mean, 3) << out.toStdString();
            }
        }
    }
    EXPECT_TRUE(Asked.isEmpty());
}

TEST_F(SaveFormatTest, TheQualityReachesTheJpegAndWebpEncoders) {
    // JPEG: every file is written at the quality asked for; the JPEG photo (of quality 90) is
    // copied as it is only when that is the quality asked for.
    for (const int quality : {40, 85, 90}) {
        const TSaveRunResult r =
            Save(imaging::TPicFormat::Jpeg, quality, QStringLiteral("jpeg%1").arg(quality));
        ASSERT_EQ(r.Written.size(), 3);
        EXPECT_EQ(imaging::EstimateJpegQuality(r.Written[0]), quality) << "from the PNG";
        EXPECT_EQ(imaging::EstimateJpegQuality(r.Written[1]), quality) << "from the JPEG";
        EXPECT_EQ(imaging::EstimateJpegQuality(r.Written[2]), quality) << "from the WebP";
        EXPECT_EQ(QFileInfo(r.Written[1]).fileName(), QStringLiteral("b_BT.jpg"));
        EXPECT_EQ(ReadBytes(r.Written[1]) == ReadBytes(Batch.Item(1)->CurrentPath), quality == 90)
            << "the JPEG is copied only at its own quality, " << quality;
    }
    // WebP: a lower quality gives a smaller file.
    const TSaveRunResult low = Save(imaging::TPicFormat::Webp, 20, QStringLiteral("low"));
    const TSaveRunResult high = Save(imaging::TPicFormat::Webp, 95, QStringLiteral("high"));
    ASSERT_EQ(low.Written.size(), 3);
    ASSERT_EQ(high.Written.size(), 3);
    for (const int i : {0, 1}) {
        EXPECT_LT(QFileInfo(low.Written[i]).size(), QFileInfo(high.Written[i]).size()) << i;
    }
}

// A photo that cannot be read is not written: the user is asked once with the reason, and
// the others are saved.
TEST_F(SaveFormatTest, AnUnreadablePhotoIsAskedAboutAndPassedOver) {
    WriteBytes(Batch.Item(0)->CurrentPath, "not a picture any more");
    const TSaveRunResult r = Save(imaging::TPicFormat::Webp, 80, QStringLiteral("out"));
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_FALSE(Asked[0].Exists);
    EXPECT_EQ(Asked[0].OutputName, QStringLiteral("a_BT.webp"));
    EXPECT_TRUE(Asked[0].SystemError.contains(QStringLiteral("a.png")))
        << Asked[0].SystemError.toStdString();
    EXPECT_EQ(r.Failed(), 1);
    EXPECT_EQ(r.Written.size(), 2);
    EXPECT_FALSE(
        QFileInfo::exists(QFileInfo(r.Written[0]).absolutePath() + QStringLiteral("/a_BT.webp")));
}

// "Files that fail for the same reason are then passed over without asking": three photos
// that cannot be read fail with one reason, though each message names its own file.
TEST_F(SaveFormatTest, OneReasonIsAskedAboutOncePerRun) {
    for (int i = 0; i < 3; ++i) {
        WriteBytes(Batch.Item(i)->CurrentPath, "not a picture any more");
    }
    const TSaveRunResult r = Save(imaging::TPicFormat::Gif, 80, QStringLiteral("out"));
    ASSERT_EQ(Asked.size(), 1) << Asked.value(1).SystemError.toStdString();
    EXPECT_EQ(r.Failed(), 3);
    ASSERT_EQ(r.Reached(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Photos[i].Kind, TOutcomeKind::Failed);
        EXPECT_TRUE(r.Photos[i].Reason.contains(QFileInfo(Batch.Item(i)->CurrentPath).fileName()))
            << "each photo keeps its own words: " << r.Photos[i].Reason.toStdString();
    }
    EXPECT_EQ(SaveSummary(r), QStringLiteral("Saved 0, failed 3"));
}

namespace {

// Another team draws the real marks; this one draws a square a quarter of the photo's size,
// an eighth in from its top left corner.
class TSquareMarks : public TMarkSource {
public:
    std::vector<TPhotoOverlay> OverlaysFor(const QImage& photo, QString*) const override {
        QImage mark(photo.width() / 4, photo.height() / 4, QImage::Format_ARGB32_Premultiplied);
        mark.fill(qRgb(30, 144, 255));
        TPhotoOverlay overlay;
        overlay.Image = mark;
        overlay.Pos = QPoint(photo.width() / 8, photo.height() / 8);
        return {overlay};
    }
};

QString ProfileDescription(const QString& path) {
    return RunTool(QStringLiteral("exiftool"),
                   {QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), path})
        .trimmed();
}

}  // namespace

// The output settings in a save: a photo they change is written anew even where its file is
// in the run's format already, one they leave alone is copied, and "As is" copies them all.
class SaveOutputTest : public TTempDataTest {
protected:
    void SetUp() override {
        TTempDataTest::SetUp();
        Batch.BatchesFolder = Data() + QStringLiteral("batches/");
        Batch.NewBatch();
        // An Adobe RGB JPEG, a plain JPEG at the run's quality, a portrait PNG.
        const QString png = Scratch(QStringLiteral("src/pattern.png"));
        ASSERT_TRUE(PatternImage(320, 240).save(png, "PNG"));
        const QString adobe = Scratch(QStringLiteral("src/adobe.jpg"));
        RunTool(QStringLiteral("vips"),
                {QStringLiteral("icc_transform"), png, adobe + QStringLiteral("[Q=90]"),
                 QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"),
                 QStringLiteral("--input-profile"), QStringLiteral("srgb")});
        const QString plain = Scratch(QStringLiteral("src/plain.jpg"));
        WritePattern(plain, 320, 240, 90);
        const QString portrait = Scratch(QStringLiteral("src/portrait.png"));
        WritePattern(portrait, 240, 320);
        for (const QString& path : {adobe, plain, portrait}) {
            Batch.AddFile(path);
            View.SetImageId(View.AppendImage(QImage(8, 8, QImage::Format_RGB32), QSize(8, 8)),
                            Batch.Count() - 1);
        }
    }
    TSaveRunResult Save(imaging::TPicFormat format, const imaging::TOutputSettings& output,
                        const QString& folder) {
        TSaveRunSettings settings;
        settings.Folder = QFileInfo(Scratch(folder + QStringLiteral("/x"))).absolutePath();
        settings.Format = format;
        settings.Quality = 90;
        settings.Output = output;
        View.SelectAll();
        return RunSave(Batch, View, Report, settings, [&](const TSaveQuestion& q) {
            Asked << q;
            return TSaveAnswer::Yes;
        });
    }
    bool Copied(const TSaveRunResult& r, int i) {
        return ReadBytes(r.Written[i]) == ReadBytes(Batch.Item(i)->CurrentPath);
    }
    TBatch Batch;
    TThumbsView View;
    TRecordingReport Report;
    QList<TSaveQuestion> Asked;
};

TEST_F(SaveOutputTest, PhotosTheSettingsChangeAreWrittenAnewAndTheRestCopied) {
    const TWorkersScope workers(2);
    // The defaults: only the Adobe RGB photo is changed, by its conversion to sRGB.
    TSaveRunResult r = Save(imaging::TPicFormat::Jpeg, {}, QStringLiteral("defaults"));
    ASSERT_EQ(r.Written.size(), 3);
    EXPECT_FALSE(Copied(r, 0));
    EXPECT_EQ(ProfileDescription(r.Written[0]), QStringLiteral("sRGB"));
    EXPECT_TRUE(Copied(r, 1)) << "a JPEG at the run's quality that nothing changes";
    EXPECT_EQ(imaging::FormatFromContent(r.Written[2]), imaging::TPicFormat::Jpeg);

    // A long edge of 160: every photo written anew at that size, its proportions kept.
    imaging::TOutputSettings small;
    small.Size.Mode = imaging::TSizeMode::LongEdge;
    small.Size.Edge = 160;
    r = Save(imaging::TPicFormat::Jpeg, small, QStringLiteral("small"));
    ASSERT_EQ(r.Written.size(), 3);
    const QSize sizes[] = {{160, 120}, {160, 120}, {120, 160}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(DecodedByVipsTool(r.Written[i]).size(), sizes[i]) << i;
        EXPECT_EQ(imaging::EstimateJpegQuality(r.Written[i]), 90) << i;
    }

    // "As is" copies each file, whatever the settings say.
    r = Save(imaging::TPicFormat::Unknown, small, QStringLiteral("asis"));
    ASSERT_EQ(r.Written.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Copied(r, i)) << i;
    }
    EXPECT_TRUE(Asked.isEmpty());
}

// Under a size limit every file fits; a photo that cannot is asked about with the reason and
// not written, and the others are saved.
TEST_F(SaveOutputTest, ALimitIsKeptOrThePhotoReported) {
    imaging::TOutputSettings limited;
    limited.LimitKB = 6;
    limited.QualityFloor = 10;
    TSaveRunResult r = Save(imaging::TPicFormat::Jpeg, limited, QStringLiteral("fits"));
    ASSERT_EQ(r.Written.size(), 3);
    for (const QString& out : r.Written) {
        EXPECT_LE(QFileInfo(out).size(), 6 * 1024) << out.toStdString();
    }
    limited.LimitKB = 1;
    limited.QualityFloor = 80;
    r = Save(imaging::TPicFormat::Jpeg, limited, QStringLiteral("tight"));
    EXPECT_EQ(r.Written.size(), 0);
    EXPECT_EQ(r.Failed(), 3);
    ASSERT_EQ(Asked.size(), 1) << "one reason, asked about once";
    EXPECT_EQ(Asked[0].SystemError,
              QStringLiteral("adobe.jpg does not fit in 1 KB even at quality 80"));
}

// A watermarked photo saved at another size has its marks drawn again for that size.
TEST_F(SaveOutputTest, MarksAreDrawnForTheSizeSaved) {
    TBatchItem* item = Batch.Item(2);
    const QString base = item->CurrentPath;
    const QString copy = Scratch(QStringLiteral("work/portrait.png"));
    auto marks = std::make_shared<TMarkedFrom>();
    marks->Source = std::make_shared<TSquareMarks>();
    imaging::TPicture picture;
    ASSERT_TRUE(picture.Load(base));
    marks->Overlays = marks->Source->OverlaysFor(picture.ToQImage(), nullptr);
    ASSERT_TRUE(picture.ComposeOver(marks->Overlays));
    ASSERT_TRUE(picture.Save(copy, 90));
    marks->Base = base;
    marks->BaseStamp = StampOf(base);
    marks->Copy = copy;
    marks->CopyStamp = StampOf(copy);
    item->CurrentPath = copy;
    item->MarkedFrom = marks;

    imaging::TOutputSettings small;
    small.Size.Mode = imaging::TSizeMode::LongEdge;
    small.Size.Edge = 160;
    const TSaveRunResult r = Save(imaging::TPicFormat::Png, small, QStringLiteral("marked"));
    ASSERT_EQ(r.Written.size(), 3);
    const QImage out = DecodedByVipsTool(r.Written[2]);
    ASSERT_EQ(out.size(), QSize(120, 160));
    // The square is a quarter of the new size, an eighth in: 30 x 40 at (15, 20).
    EXPECT_EQ(out.pixel(15, 20), qRgb(30, 144, 255));
    EXPECT_EQ(out.pixel(44, 59), qRgb(30, 144, 255));
    EXPECT_NE(out.pixel(46, 61), qRgb(30, 144, 255));
}
