/*
 * Tests how placeholder texts such as {file}, {date} and {n} are filled from a photo's facts, how
 * those facts are read from a file and its EXIF block, and how the watermark engine uses them for
 * each photo. ResolvePlaceholders is checked alone first. ReadPhotoFacts is then fed real files
 * tagged by an outside tool. Last, TWTMEngine applies a placeholder layer across a batch, where
 * each photo must get its own text and its place in the strip's order.
 */
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "core/batch.h"
#include "imaging/picture.h"
#include "saveupload/engine/saverun.h"
#include "support/batchtest.h"
#include "support/imagemaker.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/placeholders.h"

namespace {

// Every fact is set except the artist, and the file date differs from the taken date, so the
// fallback case can tell the two apart.
TPhotoFacts SomeFacts() {
    TPhotoFacts f;
    f.FileBase = QStringLiteral("IMG_0042");
    f.Taken = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10));
    f.FileDate = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
    f.Camera = QStringLiteral("Canon EOS R5");
    f.Copyright = QStringLiteral("Ann Lee 2024");
    f.Position = 7;
    return f;  // no artist
}

}  // namespace

// undated clears only Taken, so {date} must fall back to FileDate. nothing is default-constructed,
// so every field in it resolves to empty.
TEST(PlaceholderTest, TextsFilledInPerPhoto) {
    const TPhotoFacts facts = SomeFacts();
    TPhotoFacts undated = facts;
    undated.Taken = QDateTime();
    TPhotoFacts nothing;
    struct TCase {
        const char* text;
        const TPhotoFacts* facts;
        const char* expected;
    };
    // The third argument is the date format {date} uses when it has none of its own, and an empty
    // format after the colon also takes it. Names match in any case, as {FILE} shows. A malformed
    // or unknown field, or a format on a field that takes none, is copied as typed. Doubled braces
    // collapse to one, even around a valid field.
    const TCase cases[] = {
        {"no braces at all", &facts, "no braces at all"},
        {"{file}", &facts, "IMG_0042"},
        {"\u00A9 {copyright}, shot {n}", &facts, "\u00A9 Ann Lee 2024, shot 7"},
        {"{date}", &facts, "2024-05-01"},
        {"{date:dd.MM.yyyy HH:mm}", &facts, "01.05.2024 13:45"},
        {"{date:}", &facts, "2024-05-01"},
        {"{date}", &undated, "2025-01-02"},  // no date taken: the file's date
        {"{camera} / {FILE}", &facts, "Canon EOS R5 / IMG_0042"},
        // Tags the photo lacks give nothing.
        {"by {artist}.", &facts, "by ."},
        {"[{camera}{date}{n}{file}]", &nothing, "[]"},
        // Malformed: left as typed.
        {"{date", &facts, "{date"},
        {"{unknown} }", &facts, "{unknown} }"},
        {"{file:x}", &facts, "{file:x}"},
        {"{ {file}", &facts, "{ IMG_0042"},
        // Doubled braces stand for one.
        {"{{file}}", &facts, "{file}"},
        {"{{{file}}}", &facts, "{IMG_0042}"},
        {"a{{b}}c", &facts, "a{b}c"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(
            ResolvePlaceholders(QString::fromUtf8(c.text), *c.facts, QStringLiteral("yyyy-MM-dd")),
            QString::fromUtf8(c.expected))
            << c.text;
    }
    // With another default format, {date} follows it: the year comes out in two digits and the
    // month and day unpadded.
    EXPECT_EQ(ResolvePlaceholders(QStringLiteral("{date}"), facts, QStringLiteral("yy/M/d")),
              QStringLiteral("24/5/1"))
        << "the style's own date format";
    // One well-formed field is enough for HasPlaceholders to report true.
    EXPECT_FALSE(HasPlaceholders(QStringLiteral("plain")));
    EXPECT_TRUE(HasPlaceholders(QStringLiteral("{n}")));
}

class PhotoFactsTest : public TTempDataTest {
protected:
    // Loads the file through TPicture and returns its raw EXIF block, the form in which
    // ReadPhotoFacts takes it.
    QByteArray ExifOf(const QString& path) {
        imaging::TPicture picture;
        EXPECT_TRUE(picture.Load(path));
        return picture.ExifBlock();
    }
};

// Tags from real files: present, missing, malformed and unruly.
TEST_F(PhotoFactsTest, TagsAsTheFileHoldsThem) {
    const QString tagged = Scratch(QStringLiteral("in/Holiday 01.jpg"));
    WritePattern(tagged, 64, 48);
    // The tags are written with the exiv2 command-line tool. The artist carries a tab, so the
    // dropping of control characters can be checked. The make repeats the first word of the model,
    // so the camera name must not come out doubled.
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"),
             QStringLiteral("set Exif.Photo.DateTimeOriginal 2023:07:14 09:30:00"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Canon"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Model Canon EOS R5"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Artist Ann\tLee"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Copyright (c) Ann Lee"), tagged});
    // The last argument becomes Position unchanged. FileBase is the name without folder or
    // extension, with its space kept.
    const TPhotoFacts facts = ReadPhotoFacts(tagged, ExifOf(tagged), 3);
    EXPECT_EQ(facts.FileBase, QStringLiteral("Holiday 01"));
    EXPECT_EQ(facts.Taken, QDateTime(QDate(2023, 7, 14), QTime(9, 30)));
    EXPECT_EQ(facts.Camera, QStringLiteral("Canon EOS R5")) << "the maker is not said twice";
    EXPECT_EQ(facts.Artist, QStringLiteral("Ann Lee")) << "control characters go";
    EXPECT_EQ(facts.Copyright, QStringLiteral("(c) Ann Lee"));
    EXPECT_EQ(facts.Position, 3);

    // A date that is no date: the file's own date stands in for it.
    const QString badDate = Scratch(QStringLiteral("in/bad.jpg"));
    WritePattern(badDate, 64, 48);
    // The date has a month and an hour out of range, so Taken stays invalid. The model here lacks
    // the make, so the make is put in front of it.
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"),
             QStringLiteral("set Exif.Photo.DateTimeOriginal 2023:13:99 99:00:00"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Model D750"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Nikon"), badDate});
    const TPhotoFacts bad = ReadPhotoFacts(badDate, ExifOf(badDate), 1);
    EXPECT_FALSE(bad.Taken.isValid());
    // An empty default format still works because the field carries its own. The expected year
    // comes from the file's modification time.
    EXPECT_EQ(ResolvePlaceholders(QStringLiteral("{date:yyyy}"), bad, QString()),
              QString::number(QFileInfo(badDate).lastModified().date().year()));
    EXPECT_EQ(bad.Camera, QStringLiteral("Nikon D750"));

    // No EXIF at all: the name and the file's date, nothing else.
    const QString plain = Scratch(QStringLiteral("in/plain.png"));
    WritePattern(plain, 64, 48);
    const TPhotoFacts none = ReadPhotoFacts(plain, ExifOf(plain), 2);
    EXPECT_EQ(none.FileBase, QStringLiteral("plain"));
    EXPECT_TRUE(none.FileDate.isValid());
    EXPECT_TRUE(none.Camera.isEmpty() && none.Artist.isEmpty() && none.Copyright.isEmpty());
    EXPECT_FALSE(none.Taken.isValid());
    // The block starts with the EXIF header but holds no valid data. It must give empty facts
    // rather than fail. The length 13 counts the two embedded zero bytes, which a plain C-string
    // constructor would cut short.
    EXPECT_EQ(ReadPhotoFacts(plain, QByteArray("Exif\0\0garbage", 13), 2).Camera, QString())
        << "a damaged block quotes nothing";
}

class PlaceholderApplyTest : public TBatchDataTest {
protected:
    TWTMEngine Engine{Batch, 96.0};
};

// Two photos of one size and one content, told apart only by their names: the overlays
// drawn for the first must not be reused for the second.
TEST_F(PlaceholderApplyTest, PhotosOfOneSizeGetTheirOwnTexts) {
    for (const char* name : {"alpha", "omega"}) {
        const QString path = Scratch(QStringLiteral("in/%1.jpg").arg(QLatin1String(name)));
        WritePattern(path, 400, 300);
        Batch.AddFile(path);
    }
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[5]);
    Engine.SetText(row, QStringLiteral("{file} #{n}"));
    Engine.SetOpacity(row, 254);
    // Item 1 is shown first, so a stale text left from item 0 cannot pass. ShowItem picks the
    // photo the preview quotes.
    ASSERT_TRUE(Engine.ShowItem(1));
    EXPECT_EQ(Engine.DrawnText(Engine.Layer(row)), QStringLiteral("omega #2"))
        << "the preview quotes the photo shown";
    ASSERT_TRUE(Engine.ShowItem(0));
    EXPECT_EQ(Engine.DrawnText(Engine.Layer(row)), QStringLiteral("alpha #1"));

    TListStrip strip(Batch);
    TRecordingReport report;
    // Both copies are written, and different bytes show that their texts differed.
    ASSERT_EQ(Engine.ApplyWatermark(strip, report).Processed(), 2);
    const QByteArray first = ReadBytes(Batch.Item(0)->CurrentPath);
    const QByteArray second = ReadBytes(Batch.Item(1)->CurrentPath);
    EXPECT_NE(first, second);

    // Each is what the literal text gives on that photo alone.
    for (int i = 0; i < 2; ++i) {
        // Each reference batch holds the same photos up to i, so photo i sits at the same place
        // with the same file. Its layer holds the literal text, with no placeholders. Byte
        // equality with the batch run then shows that filling the placeholders is the only
        // difference.
        TBatch alone;
        alone.BatchesFolder = Data() + QStringLiteral("alone%1/").arg(i);
        alone.NewBatch();
        for (int j = 0; j <= i; ++j) {
            alone.AddFile(Batch.Item(j)->SourcePath);
        }
        TWTMEngine engine(alone, 96.0);
        const int r = engine.AddLayer(wkText, BuiltInPresets()[5]);
        engine.SetText(r, i == 0 ? QStringLiteral("alpha #1") : QStringLiteral("omega #2"));
        engine.SetOpacity(r, 254);
        TListStrip one(alone);
        one.Select(i);
        ASSERT_EQ(engine.ApplyWatermark(one, report).Processed(), 1);
        EXPECT_EQ(ReadBytes(alone.Item(i)->CurrentPath), i == 0 ? first : second) << i;
    }
}

// {n} is the photo's place among the photos the batch holds, as the strip shows them and as
// "%C" numbers them on save: after #3 of 4 is removed and a photo is added, the photos are
// #1 to #4, not #1, #2, #4 and #5.
TEST_F(PlaceholderApplyTest, NumberIsThePlaceInTheBatchAfterARemoveAndAnAdd) {
    for (int i = 0; i < 4; ++i) {
        const QString path = Scratch(QStringLiteral("in/p%1.jpg").arg(i));
        WritePattern(path, 200, 150);
        Batch.AddFile(path);
    }
    // After index 2 is removed and a photo is added, four photos remain. The added photo's Index
    // is taken from AddFile rather than assumed.
    ASSERT_TRUE(Batch.Remove(2));
    const QString added = Scratch(QStringLiteral("in/added.jpg"));
    WritePattern(added, 200, 150);
    const int addedIndex = Batch.AddFile(added)->Index;
    const int row = Engine.AddLayer(wkText, BuiltInPresets()[5]);
    Engine.SetText(row, QStringLiteral("{file} #{n}"));

    TListStrip strip(Batch);
    ASSERT_EQ(strip.Count(), 4);
    TRecordingReport report;
    TSaveRunSettings settings;
    settings.Folder = QFileInfo(Scratch(QStringLiteral("out/x"))).absolutePath();
    settings.RenamePanelOpen = true;
    // With the rename panel open and the template %C, each written file's base name is that
    // photo's counter. The test compares {n} with that number.
    settings.Template = QStringLiteral("%C");
    const TSaveRunResult saved = RunSave(Batch, strip, report, settings,
                                         [](const TSaveQuestion&) { return TSaveAnswer::Cancel; });
    ASSERT_EQ(saved.Written.size(), 4);
    // Written follows the strip order, so the k-th file belongs to the k-th photo in the strip.
    // Reading its base name as a number drops any zero padding the counter adds.
    for (int k = 0; k < strip.Count(); ++k) {
        ASSERT_TRUE(Engine.ShowItem(strip.ImageId(k)));
        const QString number = QFileInfo(saved.Written[k]).completeBaseName();
        EXPECT_EQ(Engine.DrawnText(Engine.Layer(row)),
                  QFileInfo(Batch.Item(strip.ImageId(k))->SourcePath).completeBaseName() +
                      QStringLiteral(" #") + QString::number(number.toInt()))
            << "the same place as %C gave it";
    }
    // The photo added last is fourth in the strip, whatever Index it holds.
    ASSERT_TRUE(Engine.ShowItem(addedIndex));
    EXPECT_EQ(Engine.DrawnText(Engine.Layer(row)), QStringLiteral("added #4"));
}
