#include <QFileInfo>

#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/picture.h"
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
        EXPECT_EQ(picture.Size(), turn % 2 ? QSize(64, 48) : QSize(48, 64)) << "read as stored";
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
