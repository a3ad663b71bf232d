#include <unistd.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <cstdio>

#include "imaging/exifedit.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using namespace imaging;

namespace {
// Reads one tag with the exiv2 command-line tool, independent of our code.
QString ExifTag(const QString& file, const QString& key) {
    return RunTool(QStringLiteral("exiv2"),
                   {QStringLiteral("-Pv"), QStringLiteral("-g"), key, file})
        .trimmed();
}
}  // namespace

class ExifTest : public TTempDataTest {};

TEST_F(ExifTest, RotateSetsOrientationSwapsDimensionsAndKeepsTheRest) {
    const QString src = Scratch(QStringLiteral("cam.jpg"));
    WritePattern(src, 64, 48, 87);
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 6"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelXDimension Long 64"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelYDimension Long 48"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii TestCam"), src});
    const QByteArray before = ReadBytes(src);

    QString current = src;
    for (int turn = 1; turn <= 4; ++turn) {
        TPicture picture;
        ASSERT_TRUE(picture.Load(current));
        EXPECT_EQ(picture.Size(), turn % 2 ? QSize(48, 64) : QSize(64, 48)) << "read upright";
        picture.SetExifOrientationNormal();
        picture.Rotate(-90);
        picture.SwapExifPixelDimensions();
        const QString out = Scratch(QStringLiteral("turn%1.jpg").arg(turn));
        QString error;
        ASSERT_TRUE(picture.Save(out, EstimateJpegQuality(current), &error)) << error.toStdString();

        const QSize stored = *ReadPictureSize(out);
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Photo.PixelXDimension")),
                  QString::number(stored.width()));
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Photo.PixelYDimension")),
                  QString::number(stored.height()));
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Image.Make")), QStringLiteral("TestCam"));
        EXPECT_NEAR(EstimateJpegQuality(out), 87, 1) << "re-encoded at about the quality it had";
        current = out;
    }
    EXPECT_EQ(ReadBytes(src), before);
}

TEST_F(ExifTest, PicturesWithoutExifRotateFine) {
    const QString src = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(src, 30, 20);
    TPicture picture;
    ASSERT_TRUE(picture.Load(src));
    EXPECT_TRUE(picture.ExifBlock().isEmpty());
    picture.SetExifOrientationNormal();
    picture.Rotate(90);
    picture.SwapExifPixelDimensions();
    const QString out = Scratch(QStringLiteral("plain-out.jpg"));
    ASSERT_TRUE(picture.Save(out, 75));
    EXPECT_EQ(ReadPictureSize(out), QSize(20, 30));
}

namespace {
// Stored 40x20 in four quarters: red top-left, green top-right, blue bottom-left, white
// bottom-right.
void WriteQuarters(const QString& path, int orientation) {
    QImage image(40, 20, QImage::Format_RGB888);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            image.setPixelColor(x, y, colours[(y >= 10) * 2 + (x >= 20)]);
        }
    }
    ASSERT_TRUE(image.save(path, "JPEG", 95));
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"),
             QStringLiteral("set Exif.Image.Orientation Short %1").arg(orientation),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelXDimension Long 40"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelYDimension Long 20"), path});
}

// The corners of a picture as letters (R, G, B, W), top-left, top-right, bottom-left,
// bottom-right.
QString Corners(const QImage& image) {
    auto letter = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
            return QLatin1Char('W');
        }
        return c.red() > 200     ? QLatin1Char('R')
               : c.green() > 200 ? QLatin1Char('G')
                                 : QLatin1Char('B');
    };
    const int r = image.width() - 3;
    const int b = image.height() - 3;
    QString corners;
    corners.append(letter(2, 2)).append(letter(r, 2)).append(letter(2, b)).append(letter(r, b));
    return corners;
}
}  // namespace

// A photo is loaded, drawn on and saved the way up its EXIF orientation shows it; the copy
// says orientation 1, so no viewer turns it a second time.
TEST_F(ExifTest, PhotosAreReadAsTheirOrientationShowsThem) {
    const struct {
        int orientation;
        QSize seen;
        const char* corners;
    } cases[] = {
        {1, {40, 20}, "RGBW"}, {2, {40, 20}, "GRWB"}, {3, {40, 20}, "WBGR"},
        {5, {20, 40}, "RBGW"}, {6, {20, 40}, "BRWG"}, {8, {20, 40}, "GWRB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString src = Scratch(QStringLiteral("o%1.jpg").arg(c.orientation));
        WriteQuarters(src, c.orientation);
        EXPECT_EQ(ReadPictureSize(src), c.seen);

        for (const TAccess access : {TAccess::Random, TAccess::Sequential}) {
            TPicture picture;
            QString error;
            ASSERT_TRUE(picture.Load(src, TLoadBy::Extension, &error, access))
                << error.toStdString();
            EXPECT_EQ(picture.Size(), c.seen);
            EXPECT_EQ(Corners(picture.ToQImage()), QLatin1String(c.corners));
        }

        TPicture picture;
        ASSERT_TRUE(picture.Load(src));
        const QString out = Scratch(QStringLiteral("o%1-out.jpg").arg(c.orientation));
        ASSERT_TRUE(picture.Save(out, 95));
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
        EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Photo.PixelXDimension")),
                  QString::number(c.seen.width()));
        TPicture again;
        ASSERT_TRUE(again.Load(out));
        EXPECT_EQ(Corners(again.ToQImage()), QLatin1String(c.corners)) << "saved as seen";

        const auto thumb = MakeThumbnail(src, 100, 100);
        ASSERT_TRUE(thumb.has_value());
        EXPECT_EQ(thumb->OriginalSize, c.seen);
        EXPECT_EQ(Corners(thumb->Image), QLatin1String(c.corners));
    }
}

// An EXIF block whose PixelXDimension holds no value: editing it leaves the block alone and
// throws nothing (the library's own reader throws std::out_of_range on it).
TEST(ExifEditTest, AnEntryWithoutValuesIsLeftAloneAndThrowsNothing) {
    // Little-endian TIFF: IFD0 with the Exif pointer; the Exif IFD with PixelXDimension
    // (LONG, count 0) and PixelYDimension (LONG, 1, 100).
    const QByteArray tiff = QByteArray::fromHex(
        "49492a0008000000"  // header, IFD0 at 8
        "0100"
        "6987"
        "0400"
        "01000000"
        "1a000000"  // 1 entry: ExifIFD -> 26
        "00000000"  // no next IFD
        "0200"      // Exif IFD at 26: 2 entries
        "02a0"
        "0400"
        "00000000"
        "00000000"  // PixelXDimension, no values
        "03a0"
        "0400"
        "01000000"
        "64000000"  // PixelYDimension = 100
        "00000000");
    const QByteArray block = QByteArray("Exif\0\0", 6) + tiff;
    std::optional<QByteArray> swapped;
    EXPECT_NO_THROW(swapped = ExifSwapPixelDimensions(block));
    EXPECT_TRUE(!swapped || swapped->startsWith(QByteArray("Exif\0\0", 6)));
    EXPECT_NO_THROW(ExifSetOrientation(block, 6));
}

namespace {
// A JPEG of `pattern` with `block` as its EXIF segment, so a reader of files can check it.
QByteArray JpegWithExif(const QByteArray& pattern, const QByteArray& block) {
    const qsizetype length = block.size() + 2;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xff));
    return pattern.left(2) + app1 + block + pattern.mid(2);
}
}  // namespace

// Each edit gives a block the next edit reads: a value the block keeps over its own header or
// directory is not written there in place, which would leave a block nothing can read.
TEST_F(ExifTest, EditedBlocksCanBeEditedAgainAnyNumberOfTimes) {
    const QByteArray exif("Exif\0\0", 6);
    const struct {
        const char* name;
        QByteArray block;
        bool keepsSize;  // a sound block is changed in place
    } cases[] = {
        {"orientation in place",
         exif + QByteArray::fromHex("49492a00080000000100"
                                    "120103000100000003000000"
                                    "00000000"),
         true},
        // Found by the fuzzer: six orientation values stored from the header's second byte.
        {"values over the header",
         ReadBytes(QStringLiteral(BRONTAIL_SOURCE_DIR "/fuzz/corpus/exif/"
                                                      "crash-orientation-over-header.bin")),
         false},
        {"values over the directory",
         exif + QByteArray::fromHex("4d4d002a000000080001"
                                    "011200030000000300000008"
                                    "00000000"),
         false},
    };
    const QString base = Scratch(QStringLiteral("base.jpg"));
    WritePattern(base, 16, 12);
    const QByteArray pattern = ReadBytes(base);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.block.isEmpty());
        QByteArray block = c.block;
        for (int round = 1; round <= 6; ++round) {
            const int orientation = round % 2 ? 6 : 8;
            const std::optional<QByteArray> edited = ExifSetOrientation(block, orientation);
            ASSERT_TRUE(edited.has_value()) << "round " << round;
            const QString file = Scratch(QStringLiteral("edited%1.jpg").arg(round));
            WriteBytes(file, JpegWithExif(pattern, *edited));
            EXPECT_EQ(ExifTag(file, QStringLiteral("Exif.Image.Orientation")),
                      QString::number(orientation))
                << "round " << round;
            if (c.keepsSize) {
                EXPECT_EQ(edited->size(), c.block.size());
            }
            block = *edited;
        }
    }
}

namespace {
QStringList gExifLog;
void CollectExifLog(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (QByteArray(context.category) == "brontail.exif") {
        gExifLog << text;
    }
}
}  // namespace

// The EXIF library's complaints about a damaged block go to our log under their own
// category, not to standard error.
TEST(ExifEditTest, TheLibrarysComplaintsGoToOurLog) {
    // IFD0 with one Make entry whose text lies far past the end of the block.
    const QByteArray tiff = QByteArray::fromHex(
        "49492a0008000000"
        "0100"
        "0f01020064000000ffff0000"
        "00000000");
    const QByteArray block = QByteArray("Exif\0\0", 6) + tiff;

    QTemporaryFile errors;
    ASSERT_TRUE(errors.open());
    fflush(stderr);
    const int saved = dup(2);
    dup2(errors.handle(), 2);
    QLoggingCategory::setFilterRules(QStringLiteral("brontail.exif.info=true"));
    gExifLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectExifLog);
    ExifSetOrientation(block, 6);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    fflush(stderr);
    dup2(saved, 2);
    close(saved);

    ASSERT_FALSE(gExifLog.isEmpty()) << "the library said nothing about the damaged entry";
    EXPECT_TRUE(gExifLog.join(QLatin1Char('\n')).contains(QStringLiteral("out of bounds")))
        << gExifLog.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(errors.readAll(), QByteArray()) << "nothing on standard error";
}

// The resolution tag is carried as the source has it: a unit the image library does not know,
// or none (the figures then give the pixels' aspect), stays, and a JPEG that states its density
// only in its JFIF header gets that density in its own unit. Both ways of writing are checked.
TEST_F(ExifTest, TheResolutionTagIsCarriedAsTheSourceHasIt) {
    const struct {
        const char* name;
        const char* x;  // as set with the exiv2 tool; null: a JFIF header instead
        const char* unit;
        double expectedX;
        const char* expectedUnit;
    } cases[] = {
        {"none", "1/1", "1", 1.0, "1"},          {"unknown", "300/1", "4", 300.0, "4"},
        {"inch", "300/1", "2", 300.0, "2"},      {"cm", "118/1", "3", 118.0, "3"},
        {"jfif-aspect", nullptr, "0", 1.0, "1"},  // JFIF units: 0 none, 1 inch, 2 cm
        {"jfif-cm", nullptr, "2", 118.0, "3"},
    };
    auto value = [](const QString& rational) {
        const QStringList parts = rational.split(QLatin1Char('/'));
        return parts.size() == 2 ? parts[0].toDouble() / parts[1].toDouble() : -1.0;
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString src = Scratch(name + QStringLiteral(".jpg"));
        if (c.x) {
            WritePattern(src, 64, 48);
            const QString x = QString::fromLatin1(c.x);
            RunTool(
                QStringLiteral("exiv2"),
                {QStringLiteral("-M"), QStringLiteral("set Exif.Image.XResolution ") + x,
                 QStringLiteral("-M"), QStringLiteral("set Exif.Image.YResolution ") + x,
                 QStringLiteral("-M"),
                 QStringLiteral("set Exif.Image.ResolutionUnit ") + QLatin1String(c.unit), src});
        } else {
            // A JPEG as ImageMagick writes it, a JFIF header first and no EXIF; then the
            // header's units and densities as the case has them.
            const QString png = Scratch(name + QStringLiteral(".png"));
            WritePattern(png, 64, 48);
            RunTool(QStringLiteral("convert"), {png, QStringLiteral("-strip"), src});
            QByteArray bytes = ReadBytes(src);
            ASSERT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5)) << c.name;
            const auto density = static_cast<char>(c.expectedX);
            bytes[13] = static_cast<char>(QByteArray(c.unit).toInt());
            bytes.replace(14, 4, QByteArray("\0", 1) + density + QByteArray("\0", 1) + density);
            WriteBytes(src, bytes);
        }
        TPicture picture;
        ASSERT_TRUE(picture.Load(src)) << c.name;
        const QString saved = Scratch(name + QStringLiteral("-saved.jpg"));
        QString error;
        ASSERT_TRUE(picture.SaveWorkCopy(saved, 90, &error)) << error.toStdString();
        const QString encoded = Scratch(name + QStringLiteral("-encoded.jpg"));
        WriteBytes(encoded, picture.Encode(TPicFormat::Jpeg, {90, false}, &error));
        for (const QString& out : {saved, encoded}) {
            EXPECT_DOUBLE_EQ(value(ExifTag(out, QStringLiteral("Exif.Image.XResolution"))),
                             c.expectedX)
                << c.name;
            EXPECT_DOUBLE_EQ(value(ExifTag(out, QStringLiteral("Exif.Image.YResolution"))),
                             c.expectedX)
                << c.name;
            EXPECT_EQ(ExifTag(out, QStringLiteral("Exif.Image.ResolutionUnit")),
                      QLatin1String(c.expectedUnit))
                << c.name;
        }
        EXPECT_EQ(DecodedByVipsTool(saved).size(), QSize(64, 48)) << "still a whole picture";
    }
}
