/*
 * Tests saving and opening watermark files. A stack built through TWTMEngine is written with
 * SaveWatermark, read back with OpenWatermark into a second engine on another batch, and compared
 * layer by layer and by the bytes both engines write onto the same photo. Damaged, newer,
 * first-format and pre-shadow files check that a refused open leaves the engine's layers untouched
 * and that the error names the key at fault. A last test covers the credits section, read back
 * with WatermarkCredits. Each engine gets its own TBatch from NewBatch, which the fixture keeps
 * alive until the test ends.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "core/batch.h"
#include "core/inifile.h"
#include "imaging/formats.h"
#include "support/imagemaker.h"
#include "support/layertest.h"
#include "support/runfakes.h"
#include "support/tempdata.h"
#include "watermark/engine/engine.h"
#include "watermark/engine/wtmfile.h"

namespace {

// A style no machine has among its presets, with every key off its default.
TTxtPreset OwnStyle() {
    // The save test looks for some of these values in the file text, OffsX=7 among them. The
    // damaged-file cases rewrite the FontSize=30 line and the Text line.
    TTxtPreset s = WithNewerKeys(BuiltInPresets()[5]);
    s.Name = QStringLiteral("Studio corner");
    // The text holds a '=' and a non-ASCII sign, so saving must keep everything after the first
    // '=' and must not lose the non-ASCII sign. The giant case replaces this exact line.
    s.Text = QStringLiteral("© Studio = 2026");
    s.FontSize = 30;
    s.FontColor = 0x10E0F0;
    s.FontBold = s.FontItalic = true;
    s.FontOpacity = 200;
    s.BackRoundness = 12;
    s.BackColor = 0x203040;
    s.BackOpacity = 140;
    s.Align = waBR;
    s.OffsX = 7;
    s.OffsY = 9;
    return s;
}

}  // namespace

class WTMFileTest : public TTempDataTest {
protected:
    // A stack with every kind, a picture, a switched-off layer and edited sliders.
    void BuildStack(TWTMEngine& engine, const QString& logo) {
        // The rows come out as 0 text, 1 tiled, 2 picture, 3 switched off, 4 placed. Tests rely on
        // this order through Layer(2).ImageFile and Layer(3).Enabled, and through error names such
        // as Layer1/Opacity, Layer2/Repeat and Layer3/LongEdge, whose sections count from 1.
        const int text = engine.AddLayer(wkText, OwnStyle());
        engine.SetOpacity(text, 230);
        engine.SetSize(text, 80);
        const int tiles = engine.AddLayer(wkTiledText, BuiltInPresets()[3]);
        engine.SetText(tiles, QStringLiteral("PROOF"));
        engine.SetRepeat(tiles, 30);
        const int image = engine.AddLayer(wkImage, BuiltInPresets()[0]);
        // An ASSERT in this void helper returns only from BuildStack; the calling test goes on
        // running.
        ASSERT_TRUE(engine.SetLayerPicture(image, logo));
        engine.PickAlign(image, waTL);
        engine.SetSizeBy(image, sbLongEdge);
        engine.SetLongEdge(image, 35);
        const int off = engine.AddLayer(wkText, BuiltInPresets()[1]);
        engine.SetLayerEnabled(off, false);
        // A picture with no alignment stands where it was put, on every photo.
        const int placed = engine.AddLayer(wkImage, BuiltInPresets()[0]);
        ASSERT_TRUE(engine.SetLayerPicture(placed, logo));
        engine.Layer(placed).SetAlign(waNS);
        // The rectangle is moved on the canvas object itself, with no alignment to place it, so
        // the file must carry Left=333 and Top=121 to put it back.
        engine.Canvas().Object(engine.Layer(placed).ObjectId).Rect.moveTo(333, 121);
        engine.SetSize(placed, 30);
    }
    // Applies the engine's layers to `photo` in the engine's batch; the working copy's bytes.
    static QByteArray ApplyTo(TWTMEngine& engine, TBatch& batch, const QString& photo) {
        // Each batch passed in is new, so the photo added here is its item 0 and exactly one photo
        // is processed.
        batch.AddFile(photo);
        TListStrip strip(batch);
        TRecordingReport report;
        const TWTMEngine::TApplyResult result = engine.ApplyWatermark(strip, report);
        EXPECT_EQ(result.Processed(), 1);
        return ReadBytes(batch.Item(0)->WorkPath);
    }
    TBatch& NewBatch(const QString& name) {
        // unique_ptr keeps each TBatch at a fixed address, so references returned earlier stay
        // valid when the vector grows.
        Batches.push_back(std::make_unique<TBatch>());
        // Chopping the trailing "x" off Scratch's path for name/x leaves that folder's path ending
        // in a slash.
        Batches.back()->BatchesFolder = Scratch(name + QStringLiteral("/x")).chopped(1);
        Batches.back()->NewBatch();
        return *Batches.back();
    }
    std::vector<std::unique_ptr<TBatch>> Batches;
};

TEST_F(WTMFileTest, ASavedWatermarkOpensElsewhereAndMarksThePhotoTheSame) {
    const QString logo = Scratch(QStringLiteral("logos/logo.png"));
    PatternImage(120, 60, true).save(logo);
    const QString photo = Scratch(QStringLiteral("photos/shot.jpg"));
    WritePattern(photo, 800, 600, 90);

    TBatch& firstBatch = NewBatch(QStringLiteral("b1"));
    TWTMEngine first(firstBatch);
    BuildStack(first, logo);
    const QString file = Scratch(QStringLiteral("carry/mark.btwm"));
    QString error;
    // The third argument true copies the pictures beside the file, which the Picture=logo.png line
    // confirms.
    ASSERT_TRUE(SaveWatermark(first, file, true, &error)) << error.toStdString();
    const QString text = QString::fromUtf8(ReadBytes(file));
    EXPECT_TRUE(text.contains(QStringLiteral("Picture=logo.png"))) << "copied, stored beside";
    EXPECT_TRUE(text.contains(QStringLiteral("FontName=Tahoma")));
    EXPECT_TRUE(text.contains(QStringLiteral("OffsX=7")));
    EXPECT_TRUE(text.contains(QStringLiteral("Left=333\nTop=121"))) << "where it stands";
    // With the original logo gone, the second engine can draw the picture layer only from the copy
    // beside the file.
    ASSERT_TRUE(QFile::remove(logo)) << "the copy is what the file uses from now on";

    TBatch& secondBatch = NewBatch(QStringLiteral("b2"));
    TWTMEngine second(secondBatch);
    ASSERT_TRUE(OpenWatermark(second, file, &error)) << error.toStdString();
    ASSERT_EQ(second.LayerCount(), first.LayerCount());
    for (int row = 0; row < first.LayerCount(); ++row) {
        const TWTMInfo& a = first.Layer(row);
        const TWTMInfo& b = second.Layer(row);
        {
            SCOPED_TRACE(row);
            ExpectSameSettings(b, a);
        }
        EXPECT_EQ(b.Enabled, a.Enabled);
        EXPECT_EQ(second.Canvas().Object(b.ObjectId).Rect.topLeft(),
                  first.Canvas().Object(a.ObjectId).Rect.topLeft())
            << "row " << row;
    }
    // Row 2 is the aligned picture layer; it now points at the copy in the file's folder.
    EXPECT_EQ(second.Layer(2).ImageFile, QFileInfo(file).absolutePath() + "/logo.png");

    const QByteArray fromFirst = ApplyTo(first, firstBatch, photo);
    const QByteArray fromSecond = ApplyTo(second, secondBatch, photo);
    ASSERT_FALSE(fromFirst.isEmpty());
    EXPECT_EQ(fromFirst, fromSecond) << "the same file, byte for byte";
}

TEST_F(WTMFileTest, ADamagedOrNewerFileChangesNothingAndSaysWhy) {
    const QString logo = Scratch(QStringLiteral("logo.png"));
    PatternImage(40, 40, true).save(logo);
    TWTMEngine source(NewBatch(QStringLiteral("b1")));
    BuildStack(source, logo);
    const QString good = Scratch(QStringLiteral("good.btwm"));
    // false keeps the pictures where they are, so the file names logo.png and the lost-picture and
    // not-a-picture cases can swap that name.
    ASSERT_TRUE(SaveWatermark(source, good, false));
    const QString text = QString::fromUtf8(ReadBytes(good));

    struct TCase {
        const char* Name;
        QString Content;  // the file's text; empty: no file at all
        const char* Says;
    };
    // Only the first layer's Opacity=230 line goes. The ASSERT_NE below confirms there was such a
    // line to remove.
    const QString noKey = QString(text).replace(QStringLiteral("Opacity=230\n"), QString());
    const QString notPicture = Scratch(QStringLiteral("notes.png"));
    // A file with a .png name but text content, so the picture must be judged by its content.
    WriteBytes(notPicture, "these are notes, not a picture");
    // Within every key's range, yet a box of some 10 gigapixels.
    const QString giant =
        QString(text)
            .replace(QStringLiteral("FontSize=30"), QStringLiteral("FontSize=999"))
            .replace(QStringLiteral("Text=© Studio = 2026"),
                     QStringLiteral("Text=") + QString(900, QLatin1Char('W')));
    // Each case gives a file text and a fragment the error must contain. Keys are named as
    // section/key, layers count from 1, and style keys are reported under Style. Opacity=255 is
    // refused even though it fits in a byte.
    const TCase cases[] = {
        {"newer",
         QString(text).replace(QStringLiteral("Format=%1").arg(kWatermarkFormat),
                               QStringLiteral("Format=%1").arg(kWatermarkFormat + 1)),
         "newer version"},
        {"missing key", noKey, "Layer1/Opacity"},
        {"bad number", QString(text).replace("Size=80", "Size=eighty"), "Layer1/Size"},
        {"out of range", QString(text).replace("Repeat=30", "Repeat=5000"), "Layer2/Repeat"},
        {"style key", QString(text).replace("FontSize=30", "FontSize=-3"), "Style/FontSize"},
        {"size rule", QString(text).replace("SizeBy=LongEdge", "SizeBy=Huge"), "Huge"},
        {"long edge", QString(text).replace("LongEdge=35", "LongEdge=0"), "Layer3/LongEdge"},
        {"shadow key", QString(text).replace("ShadowBlur=12", "ShadowBlur=500"),
         "Style/ShadowBlur"},
        {"unknown kind", QString(text).replace("Kind=TiledText", "Kind=Sparkle"), "Sparkle"},
        {"too many", QString(text).replace("Layers=5", "Layers=100000"), "Watermark/Layers"},
        {"absurd opacity", QString(text).replace("Opacity=230", "Opacity=1e9"), "Layer1/Opacity"},
        {"past the slider", QString(text).replace("Opacity=230", "Opacity=255"), "Layer1/Opacity"},
        {"negative size", QString(text).replace("Size=80", "Size=-80"), "Layer1/Size"},
        {"huge font", QString(text).replace("FontSize=30", "FontSize=5000"), "Style/FontSize"},
        {"huge box", QString(text).replace("BackHeight=24", "BackHeight=100000"), "BackHeight"},
        {"giant text box", giant, "far too large"},
        {"lost picture", QString(text).replace("logo.png", "gone.png"), "cannot be read"},
        {"not a picture", QString(text).replace("logo.png", "notes.png"), "not a JPEG"},
        {"not ini", QStringLiteral("\x01\x02 binary junk"), "not a watermark file"},
        {"absent", QString(), "cannot be read"},
    };
    ASSERT_NE(noKey, text);
    for (const TCase& c : cases) {
        const QString path =
            Scratch(QStringLiteral("bad-%1.btwm").arg(QString::fromLatin1(c.Name)));
        // An empty Content writes nothing, so the absent case opens a path where no file exists.
        if (!c.Content.isEmpty()) {
            WriteBytes(path, c.Content.toUtf8());
        }
        // Each case opens into a fresh engine holding one layer with text "kept"; after the
        // refused open that layer must still be there, unchanged.
        TWTMEngine engine(NewBatch(QStringLiteral("e")));
        engine.AddLayer(wkText, BuiltInPresets()[2]);
        engine.SetText(0, QStringLiteral("kept"));
        QString error;
        EXPECT_FALSE(OpenWatermark(engine, path, &error)) << c.Name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Says)))
            << c.Name << ": " << error.toStdString();
        EXPECT_EQ(engine.LayerCount(), 1) << c.Name;
        // The count is checked before indexing so a lost layer fails the check rather than reading
        // past the end.
        EXPECT_EQ(engine.LayerCount() > 0 ? engine.Layer(0).Text : QString(),
                  QStringLiteral("kept"))
            << c.Name;
    }

    // A picture larger than the program takes: the limit lowered below the logo's pixels.
    struct TLimit {
        // The logo's 40 × 40 = 1600 pixels exceed the 1000 set here. The destructor puts 0 back
        // when the test leaves this scope, even after a failed assertion.
        TLimit() { imaging::SetPixelLimit(1000); }
        ~TLimit() { imaging::SetPixelLimit(0); }
    } limit;
    TWTMEngine engine(NewBatch(QStringLiteral("limit")));
    QString error;
    EXPECT_FALSE(OpenWatermark(engine, good, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("megapixels"))) << error.toStdString();
    // This engine had no layers, and the refused open adds none.
    EXPECT_EQ(engine.LayerCount(), 0);
}

// The file keeps the stack in its order; a file of the first format, which drew every tiled
// layer under the others, opens with its tiled layers first so it draws as it did.
TEST_F(WTMFileTest, TheStackKeepsItsOrderAndFirstFormatFilesKeepTheirLook) {
    const QString logo = Scratch(QStringLiteral("logo.png"));
    PatternImage(40, 40, true).save(logo);
    TWTMEngine source(NewBatch(QStringLiteral("b1")));
    BuildStack(source, logo);
    // text, tiles, picture, off, placed -> tiles, picture, text, off, placed
    ASSERT_TRUE(source.MoveLayer(0, 2));
    const QString file = Scratch(QStringLiteral("stack.btwm"));
    ASSERT_TRUE(SaveWatermark(source, file, false));
    const QString text = QString::fromUtf8(ReadBytes(file));
    const QString first = Scratch(QStringLiteral("first.btwm"));
    // The same layers with the picture at the bottom, as the first format wrote them.
    TWTMEngine reordered(NewBatch(QStringLiteral("b2")));
    BuildStack(reordered, logo);
    ASSERT_TRUE(reordered.MoveLayer(2, 0));  // picture, text, tiles, off
    ASSERT_TRUE(SaveWatermark(reordered, first, false));
    // Rewriting only the Format number turns the same content into a first-format file.
    WriteBytes(first, QString::fromUtf8(ReadBytes(first))
                          .replace(QStringLiteral("Format=%1").arg(kWatermarkFormat),
                                   QStringLiteral("Format=1"))
                          .toUtf8());
    // The file must carry the current Format line, or the replace above changed nothing.
    ASSERT_TRUE(text.contains(QStringLiteral("Format=%1").arg(kWatermarkFormat)));

    const struct {
        const char* Name;
        QString File;
        QList<int32_t> Kinds;
    } cases[] = {
        {"current", file, {wkTiledText, wkImage, wkText, wkText, wkImage}},
        {"first format", first, {wkTiledText, wkImage, wkText, wkText, wkImage}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Spaces are removed from the case name before it is used as the batch folder name.
        TWTMEngine opened(NewBatch(QString::fromLatin1(c.Name).remove(QLatin1Char(' '))));
        ASSERT_TRUE(OpenWatermark(opened, c.File));
        QList<int32_t> kinds;
        for (int row = 0; row < opened.LayerCount(); ++row) {
            kinds << opened.Layer(row).Kind;
        }
        EXPECT_EQ(kinds, c.Kinds);
        // In both files the switched-off layer ends up at row 3.
        EXPECT_FALSE(opened.Layer(3).Enabled) << "the switched-off one stays last and off";
    }
}

// A file written before shadows, outlines and the long-edge size opens with them off.
TEST_F(WTMFileTest, AFileWithoutTheNewerStyleKeysOpensWithThemOff) {
    TWTMEngine source(NewBatch(QStringLiteral("b1")));
    source.AddLayer(wkText, BuiltInPresets()[5]);
    source.SetText(0, QStringLiteral("Old"));
    const QString file = Scratch(QStringLiteral("old.btwm"));
    ASSERT_TRUE(SaveWatermark(source, file, false));
    QStringList lines = QString::fromUtf8(ReadBytes(file)).split(QLatin1Char('\n'));
    // removeIf returns how many lines it removed.
    const auto newer = lines.removeIf([](const QString& line) {
        return line.startsWith(QLatin1String("Shadow")) ||
               line.startsWith(QLatin1String("Outline")) ||
               line.startsWith(QLatin1String("SizeBy")) ||
               line.startsWith(QLatin1String("LongEdge")) ||
               line.startsWith(QLatin1String("DateFormat")) ||
               line.startsWith(QLatin1String("AutoContrast"));
    });
    // The count shows the save did write the newer keys, so the file that opens below really lacks
    // them.
    EXPECT_EQ(newer, 12);
    WriteBytes(file, lines.join(QLatin1Char('\n')).toUtf8());

    TWTMEngine opened(NewBatch(QStringLiteral("b2")));
    QString error;
    ASSERT_TRUE(OpenWatermark(opened, file, &error)) << error.toStdString();
    // With the newer keys missing, the opened style must equal the built-in style the source layer
    // started from.
    EXPECT_TRUE(opened.Layer(0).Style == source.Layer(0).Style);
    EXPECT_FALSE(opened.Layer(0).Style.Decorated());
    EXPECT_EQ(opened.Layer(0).SizeBy, sbArea);
}

// The credits written into the photos belong to the watermark: they travel in its file, and a
// file from before them opens as it always did, with no credits.
TEST_F(WTMFileTest, TheCreditsTravelWithTheWatermarkAndAnOlderFileHasNone) {
    TWTMEngine source(NewBatch(QStringLiteral("b1")));
    source.AddLayer(wkText, BuiltInPresets()[2]);
    imaging::TMetadataSettings credits;
    credits.Artist = QStringLiteral("Jane Doe");
    credits.Copyright = QStringLiteral("\u00a9 {date:yyyy} {artist}");
    // The line break is read back as a space, as the check on Credit further down shows.
    credits.Credit = QStringLiteral("Doe\nPictures");  // a line break would end the line
    credits.Contact = QStringLiteral("jane@example.org");
    credits.RemoveLocation = true;  // the user's choice, not the watermark's
    const QString file = Scratch(QStringLiteral("credits.btwm"));
    // The credits are passed after a null error pointer.
    ASSERT_TRUE(SaveWatermark(source, file, false, nullptr, credits));
    const QString text = QString::fromUtf8(ReadBytes(file));
    EXPECT_TRUE(text.contains(QStringLiteral("[Credits]\nArtist=Jane Doe\n")))
        << text.toStdString();
    // RemoveLocation is not written to the file and reads back false.
    EXPECT_FALSE(text.contains(QStringLiteral("RemoveLocation")));

    const imaging::TMetadataSettings read = WatermarkCredits(file);
    EXPECT_EQ(read.Artist, credits.Artist);
    EXPECT_EQ(read.Copyright, credits.Copyright) << "placeholders are kept as typed";
    EXPECT_EQ(read.Credit, QStringLiteral("Doe Pictures"));
    EXPECT_EQ(read.Contact, credits.Contact);
    EXPECT_FALSE(read.RemoveLocation);

    // Keys this program does not know, from a later one, change nothing of what it reads.
    WriteBytes(file, text.toUtf8() + "Licence=CC BY 4.0\n[Later]\nKey=1\n");
    TWTMEngine withMore(NewBatch(QStringLiteral("b2")));
    QString error;
    ASSERT_TRUE(OpenWatermark(withMore, file, &error)) << error.toStdString();
    EXPECT_EQ(WatermarkCredits(file).Contact, credits.Contact);

    // A file as the program wrote it before the credits.
    QStringList lines = text.split(QLatin1Char('\n'));
    const qsizetype at = lines.indexOf(QStringLiteral("[Credits]"));
    ASSERT_GE(at, 0);
    // This removes the [Credits] header and the four key lines after it.
    lines.erase(lines.begin() + at, lines.begin() + at + 5);
    const QString old = Scratch(QStringLiteral("old.btwm"));
    WriteBytes(old, lines.join(QLatin1Char('\n')).toUtf8());
    ASSERT_FALSE(QString::fromUtf8(ReadBytes(old)).contains(QStringLiteral("Artist")));
    TWTMEngine opened(NewBatch(QStringLiteral("b3")));
    ASSERT_TRUE(OpenWatermark(opened, old, &error)) << error.toStdString();
    EXPECT_EQ(opened.LayerCount(), 1);
    // A file without a Credits section and a file that does not exist both give default settings.
    EXPECT_EQ(WatermarkCredits(old), imaging::TMetadataSettings());
    EXPECT_EQ(WatermarkCredits(Scratch(QStringLiteral("none.btwm"))), imaging::TMetadataSettings())
        << "no file, no credits";
}
