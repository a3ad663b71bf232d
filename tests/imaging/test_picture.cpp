/*
 * Exercises the imaging library end to end on files made in a scratch area: format detection by
 * name and by content, loading a TPicture in either access mode, the rules that size a resample,
 * quarter turns, atomic saves, QImage round trips, thumbnails and the pixel limit. Pictures come
 * from WritePattern, a pattern with a white mark in its top-left corner, and are compared with
 * GapBetween or with what the vips and exiv2 tools report. The pixel limit is shared state: the
 * last test changes it and sets it back to the default by passing 0.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

#include "imaging/formats.h"
#include "imaging/picture.h"
#include "imaging/thumbnail.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using namespace imaging;

// Every test gets its scratch paths from the TTempDataTest base through Scratch; the fixture adds
// nothing of its own.
class PictureTest : public TTempDataTest {};

// Extension matching ignores letter case ("a.JPG", "a.Gif"), sends "avif" to Heif, and gives
// Unknown for a near miss such as "jp" or for no extension at all.
TEST_F(PictureTest, FormatsByExtensionAndByContent) {
    const struct {
        const char* name;
        TPicFormat byExt;
    } cases[] = {
        {"a.JPG", TPicFormat::Jpeg},  {"a.jpeg", TPicFormat::Jpeg}, {"a.png", TPicFormat::Png},
        {"a.Gif", TPicFormat::Gif},   {"a.bmp", TPicFormat::Bmp},   {"a.TIF", TPicFormat::Tiff},
        {"a.tiff", TPicFormat::Tiff}, {"a.webp", TPicFormat::Webp}, {"a.HEIC", TPicFormat::Heif},
        {"a.heif", TPicFormat::Heif}, {"a.avif", TPicFormat::Heif}, {"a.jp", TPicFormat::Unknown},
        {"a", TPicFormat::Unknown}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFromExtension(QString::fromLatin1(c.name)), c.byExt) << c.name;
    }

    const struct {
        const char* file;
        TPicFormat content;
    } files[] = {{"p.jpg", TPicFormat::Jpeg},  {"p.png", TPicFormat::Png},
                 {"p.gif", TPicFormat::Gif},   {"p.bmp", TPicFormat::Bmp},
                 {"p.tif", TPicFormat::Tiff},  {"p.webp", TPicFormat::Webp},
                 {"p.heic", TPicFormat::Heif}, {"p.avif", TPicFormat::Heif}};
    for (const auto& f : files) {
        // Each picture is written under its own extension, then checked by content, where only the
        // bytes count.
        const QString path = Scratch(QString::fromLatin1(f.file));
        WritePattern(path, 40, 30);
        EXPECT_EQ(FormatFromContent(path), f.content) << f.file;
        EXPECT_EQ(ReadPictureSize(path), QSize(40, 30)) << f.file;
        // The same content under an extension that says nothing is still a picture.
        const QString renamed = Scratch(QString::fromLatin1(f.file) + QStringLiteral(".jp"));
        QFile::copy(path, renamed);
        EXPECT_TRUE(IsKnownPicture(renamed));
        TPicture picture;
        EXPECT_TRUE(picture.Load(renamed, TLoadBy::Extension)) << f.file;
        EXPECT_EQ(picture.Size(), QSize(40, 30));
        EXPECT_EQ(picture.SourceFormat(), f.content);
    }
}

// TIFF, WebP and HEIF files made by the vips tool read as the picture that went in: exactly
// what the vips tool itself decodes from the file, which is the pattern itself where the file
// keeps every pixel and close to it where it does not. Each gets its thumbnail, and the
// header tells a lossless WebP from a lossy one.
TEST_F(PictureTest, TiffWebpAndHeifReadAsThePictureThatWentIn) {
    // The options are passed in brackets to WritePattern; lossless marks the cases whose pixels
    // must come back unchanged.
    const struct {
        const char* name;
        const char* options;
        bool lossless;
    } cases[] = {{"p.tif", "", true},
                 {"lossless.webp", "[lossless]", true},
                 {"lossy.webp", "[Q=90]", false},
                 {"p.heic", "[Q=90]", false},
                 {"p.avif", "[Q=90]", false}};
    const QImage pattern = PatternImage(96, 64);
    for (const auto& c : cases) {
        const QString path = Scratch(QString::fromLatin1(c.name));
        WritePattern(path, 96, 64, 90, QString::fromLatin1(c.options));
        TPicture picture;
        QString error;
        ASSERT_TRUE(picture.Load(path, TLoadBy::Extension, &error)) << error.toStdString();
        const QImage ours = picture.ToQImage();
        // At most one level from what vips itself decodes, so our decoder and the tool agree even
        // where the file is lossy.
        EXPECT_LE(GapBetween(ours, DecodedByVipsTool(path)).Max, 1) << c.name;
        // Equality with the pattern must follow the lossless flag exactly: a lossy case that came
        // back identical would fail here too.
        EXPECT_EQ(GapBetween(ours, pattern).Max == 0, c.lossless) << c.name;
        // Coarse compares the two pictures at low detail, so lossy files must still stay within a
        // mean of 4 of the pattern.
        EXPECT_LE(GapBetween(Coarse(ours), Coarse(pattern)).Mean, 4) << c.name;
        // Only the lossless WebP says yes; the TIFF is lossless too but is not a WebP, so it must
        // say no.
        EXPECT_EQ(IsLosslessWebp(path), c.lossless && FormatFromContent(path) == TPicFormat::Webp)
            << c.name;
        const auto thumb = MakeThumbnail(path, 48, 48, &error);
        ASSERT_TRUE(thumb) << c.name << ": " << error.toStdString();
        EXPECT_EQ(thumb->OriginalSize, QSize(96, 64)) << c.name;
        // 96x64 fitted into a 48x48 box halves both sides, giving 48x32.
        EXPECT_EQ(thumb->Image.size(), QSize(48, 32)) << c.name;
        EXPECT_GT(qGray(thumb->Image.pixel(1, 1)), 200) << c.name << ": the mark is top left";
    }
    // What a changed copy of each becomes: the formats whose writer loses detail become
    // PNG after an edit, and everything but a JPEG after a watermark.
    const struct {
        TPicFormat source, edited, watermarked;
    } copies[] = {{TPicFormat::Jpeg, TPicFormat::Jpeg, TPicFormat::Jpeg},
                  {TPicFormat::Png, TPicFormat::Png, TPicFormat::Png},
                  {TPicFormat::Gif, TPicFormat::Gif, TPicFormat::Png},
                  {TPicFormat::Bmp, TPicFormat::Bmp, TPicFormat::Png},
                  {TPicFormat::Tiff, TPicFormat::Tiff, TPicFormat::Png},
                  {TPicFormat::Webp, TPicFormat::Png, TPicFormat::Png},
                  {TPicFormat::Heif, TPicFormat::Png, TPicFormat::Png}};
    // Lossy writers (WebP, HEIF) turn an edited copy into PNG; a watermarked copy stays JPEG only
    // when the source was JPEG.
    for (const auto& c : copies) {
        EXPECT_EQ(WorkCopyFormat(c.source), c.edited) << static_cast<int>(c.source);
        EXPECT_EQ(WatermarkCopyFormat(c.source), c.watermarked) << static_cast<int>(c.source);
    }
    const QString jpeg = Scratch(QStringLiteral("q60.jpg"));
    WritePattern(jpeg, 96, 64, 60);
    // The quality is estimated back from the saved JPEG, so it only has to land within 2 of the 60
    // it was written with.
    EXPECT_NEAR(WorkCopyEncoding(jpeg, TPicFormat::Jpeg).Quality, 60, 2);
}

TEST_F(PictureTest, DamagedInputsFailCleanly) {
    const QString good = Scratch(QStringLiteral("good.jpg"));
    WritePattern(good, 300, 200);
    const QByteArray jpeg = ReadBytes(good);
    WritePattern(Scratch(QStringLiteral("good.png")), 300, 200);
    const QByteArray png = ReadBytes(Scratch(QStringLiteral("good.png")));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"empty.jpg", QByteArray()},
                 {"text.jpg", QByteArray("just some words, no picture")},
                 {"cut.jpg", jpeg.left(jpeg.size() / 2)},
                 {"header-only.jpg", jpeg.left(40)},
                 {"cut.png", png.left(png.size() / 2)},
                 {"cut.bmp", QByteArray("BM\x10\x00\x00\x00", 6)}};
    for (const auto& c : cases) {
        const QString path = Scratch(QString::fromLatin1(c.name));
        WriteBytes(path, c.bytes);
        const QString out = Scratch(QStringLiteral("out/") + QString::fromLatin1(c.name));
        // Each damaged file is tried in both access modes, because a sequential load may defer the
        // decode.
        for (TAccess access : {TAccess::Random, TAccess::Sequential}) {
            TPicture picture;
            QString error;
            // Load may report success when decoding is put off; then the failure must show up in
            // Save and ToQImage instead.
            if (picture.Load(path, TLoadBy::Extension, &error, access)) {
                // Lazily read pictures fail when their pixels are needed, leaving nothing behind.
                EXPECT_FALSE(picture.Save(out, 80, &error)) << c.name;
                EXPECT_TRUE(picture.ToQImage().isNull()) << c.name;
            }
            // Whichever way the failure shows, a reason is always given.
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
        // Neither the output nor any hidden temporary file may remain in the out folder after a
        // failed save.
        EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
        EXPECT_TRUE(QDir(QFileInfo(out).absolutePath())
                        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)
                        .isEmpty())
            << c.name << ": no temporary file left";
        EXPECT_FALSE(MakeThumbnail(path, 64, 64)) << c.name;
    }
    TPicture missing;
    QString error;
    // A missing file fails even when read by content, and the reason names the file.
    EXPECT_FALSE(
        missing.Load(Scratch(QStringLiteral("nothing-here.jpg")), TLoadBy::Content, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nothing-here.jpg")));
    EXPECT_FALSE(ReadPictureSize(Scratch(QStringLiteral("nothing-here.jpg"))));
    // What is there but holds no picture is called what it is, and never waited on.
    const QString pipe = Scratch(QStringLiteral("pipe.png"));
    // A named pipe would block any reader that opened it and waited for data, so a load that
    // waited would hang the run here.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Removing "/x" leaves the path of folder.png itself, which mkpath then makes a folder.
    const QString folder = Scratch(QStringLiteral("folder.png/x")).chopped(2);
    QDir().mkpath(folder);
    for (const auto& [path, says] :
         {std::pair{pipe, "not a regular file"},
          {folder, "it is a folder"},
          {Scratch(QStringLiteral("nothing-here.jpg")), "no such file"}}) {
        // Both load modes must give the same reason, checked at the end of the error text.
        for (const TLoadBy by : {TLoadBy::Content, TLoadBy::Extension}) {
            EXPECT_FALSE(missing.Load(path, by, &error));
            EXPECT_TRUE(error.endsWith(QString::fromLatin1(says))) << error.toStdString();
        }
    }
}

// A side of -1 follows the other side's proportion, 0 keeps the source side, and two positive
// sides are taken as they are. A derived side is truncated: 800 wide from 3000x4000 is
// 800*4000/3000 = 1066.67, so 1066, and 9999 from 4000x3000 gives 7499.25, so 7499. A side that
// would round to 0 is held at 1, as in 1000x10 to width 1 (0.01 high).
TEST_F(PictureTest, ResampleTargetRules) {
    const struct {
        QSize source;
        int w, h;
        QSize expected;
    } cases[] = {
        {{4000, 3000}, 500, -1, {500, 375}},
        {{3000, 4000}, 800, -1, {800, 1066}},
        {{4000, 3000}, 800, -1, {800, 600}},
        {{4000, 3000}, -1, 300, {400, 300}},
        {{4000, 3000}, 0, -1, {4000, 3000}},
        {{4000, 3000}, 0, 0, {4000, 3000}},
        {{4000, 3000}, 500, 0, {500, 3000}},
        {{4000, 3000}, 123, 45, {123, 45}},
        {{1000, 10}, 1, -1, {1, 1}},
        {{10, 1000}, -1, 1, {1, 1}},
        {{3, 1}, 1, -1, {1, 1}},
        {{4000, 3000}, 9999, -1, {9999, 7499}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResampleTarget(c.source, c.w, c.h), c.expected)
            << c.source.width() << "x" << c.source.height() << " to " << c.w << "," << c.h;
    }
}

// Resampling 400x300 to width 101 gives 75.75, truncated to 75, in every format, with the picture
// read sequentially.
TEST_F(PictureTest, ResampleSavesExactSizeInTheSourceFormat) {
    for (const char* ext : {"jpg", "png", "gif", "bmp", "tif", "webp", "heic", "avif"}) {
        const QString src = Scratch(QStringLiteral("src.") + QString::fromLatin1(ext));
        WritePattern(src, 400, 300);
        const QByteArray before = ReadBytes(src);
        TPicture picture;
        ASSERT_TRUE(picture.Load(src, TLoadBy::Extension, nullptr, TAccess::Sequential));
        picture.Resample(101, -1);
        EXPECT_EQ(picture.Size(), QSize(101, 75));
        const QString out = Scratch(QStringLiteral("out/small.") + QString::fromLatin1(ext));
        QString error;
        ASSERT_TRUE(picture.Save(out, 85, &error)) << error.toStdString();
        // The saved file's content must match its extension, so each writer really encodes that
        // format.
        EXPECT_EQ(FormatFromContent(out), FormatFromExtension(out)) << ext;
        EXPECT_EQ(ReadPictureSize(out), QSize(101, 75)) << ext;
        if (QByteArray(ext) == "avif") {
            // Bytes 8 to 11 of an ISO media file are the major brand in its leading ftyp box,
            // which must be "avif" here and not "heic".
            EXPECT_EQ(ReadBytes(out).mid(8, 4), QByteArray("avif")) << "AV1, as its name says";
        }
        // Saving under another name must leave the source bytes untouched.
        EXPECT_EQ(ReadBytes(src), before) << "the source is never written";

        // The same TPicture is loaded again, replacing the resampled pixels with the source.
        ASSERT_TRUE(picture.Load(src));
        // Width 0 keeps the source width of 400 while the height is set to 400, so the result is
        // square and not in proportion.
        picture.Resample(0, 400);  // upsizing works too
        EXPECT_EQ(picture.Size(), QSize(400, 400));
        picture.Rotate(90);
        ASSERT_TRUE(picture.Save(out, 85));
        EXPECT_EQ(ReadPictureSize(out), QSize(400, 400)) << ext;
    }
}

// Our resample gives the pixels of the vips tool's Lanczos-3 resize, down and up, and with
// the two sides scaled apart. PNG both ways, so only the kernel can tell them apart; the
// small allowance is for rounding, far below what another kernel makes of the stripes.
TEST_F(PictureTest, ResampleMatchesTheVipsToolsLanczos3) {
    const QString src = Scratch(QStringLiteral("pattern.png"));
    WritePattern(src, 400, 300);
    // Cases cover downsizing, a proportional width, upsizing, and the two sides scaled by
    // different factors.
    const struct { int w, h; } cases[] = {{148, 111}, {250, -1}, {640, 480}, {300, 90}, {200, 450}};
    for (const auto& c : cases) {
        TPicture picture;
        ASSERT_TRUE(picture.Load(src));
        picture.Resample(c.w, c.h);
        const QString ours = Scratch(QStringLiteral("ours-%1x%2.png").arg(c.w).arg(c.h));
        ASSERT_TRUE(picture.Save(ours, 0));

        // The target size uses the same rule as ours, and the scale factors are printed with 17
        // significant digits so vips lands on exactly that size.
        const QSize target = ResampleTarget({400, 300}, c.w, c.h);
        const QString theirs = Scratch(QStringLiteral("vips-%1x%2.png").arg(c.w).arg(c.h));
        RunTool(QStringLiteral("vips"),
                {QStringLiteral("resize"), src, theirs,
                 QString::number(target.width() / 400.0, 'g', 17), QStringLiteral("--vscale"),
                 QString::number(target.height() / 300.0, 'g', 17), QStringLiteral("--kernel"),
                 QStringLiteral("lanczos3")});

        const QImage a(ours);
        const QImage b(theirs);
        ASSERT_EQ(a.size(), target) << c.w << "," << c.h;
        ASSERT_EQ(b.size(), target) << c.w << "," << c.h;
        const TPixelGap gap = GapBetween(a, b);
        // The limits are for rounding only: mean 0.25 and max 2 levels.
        EXPECT_LE(gap.Mean, 0.25) << c.w << "," << c.h;
        EXPECT_LE(gap.Max, 2) << c.w << "," << c.h;
    }
}

TEST_F(PictureTest, QuarterTurnsMoveTheCornerAndFourGiveBackThePixels) {
    const QString src = Scratch(QStringLiteral("turn.png"));
    WritePattern(src, 50, 30);
    // Converting both sides to RGB32 lets QImage equality compare pixels regardless of the format
    // each decoder chose.
    const QImage original = QImage(src).convertToFormat(QImage::Format_RGB32);

    TPicture picture;
    ASSERT_TRUE(picture.Load(src));
    // QTransform's rotate(90) in Qt's y-down coordinates turns the picture the same way, which the
    // comparison below relies on.
    picture.Rotate(-90);  // clockwise
    const QImage cw = picture.ToQImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(cw.size(), QSize(30, 50));
    EXPECT_EQ(cw, original.transformed(QTransform().rotate(90)));
    // 50x30 turned clockwise is 30x50, and the top-left mark ends at column 29, row 0.
    EXPECT_EQ(cw.pixel(29, 0), qRgb(255, 255, 255)) << "top-left mark went to the top right";

    ASSERT_TRUE(picture.Load(src, TLoadBy::Extension, nullptr, TAccess::Sequential));
    picture.Rotate(90);  // counter-clockwise, even on a picture opened for streaming
    EXPECT_EQ(picture.ToQImage().convertToFormat(QImage::Format_RGB32),
              original.transformed(QTransform().rotate(-90)));

    // Four clockwise turns through saved files give the identical picture back.
    QString current = src;
    // Four clockwise turns, each saved to PNG and loaded again, must give the original back
    // exactly, so turning and PNG saving both keep every pixel.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(picture.Load(current));
        picture.Rotate(-90);
        current = Scratch(QStringLiteral("turn%1.png").arg(i));
        ASSERT_TRUE(picture.Save(current, 0));
    }
    EXPECT_EQ(QImage(current).convertToFormat(QImage::Format_RGB32), original);
}

TEST_F(PictureTest, SaveReplacesAtomicallyAndRefusesUnknownTargets) {
    const QString src = Scratch(QStringLiteral("a.jpg"));
    WritePattern(src, 64, 48);
    TPicture picture;
    ASSERT_TRUE(picture.Load(src));
    const QString target = Scratch(QStringLiteral("w/a.jpg"));
    // The target already exists with text content, so this checks that Save replaces an existing
    // file.
    WriteBytes(target, "older working copy");
    ASSERT_TRUE(picture.Save(target, 90));
    EXPECT_EQ(FormatFromContent(target), TPicFormat::Jpeg);

    QString error;
    // An unknown extension has no writer, so Save refuses and says why.
    EXPECT_FALSE(picture.Save(Scratch(QStringLiteral("w/a.xyz")), 90, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(picture.Save(
        Scratch(QStringLiteral("w/no-such-folder/x")) + QStringLiteral("/b.jpg"), 90, &error));
    // After one successful and two refused saves the folder holds only a.jpg, with no leftover
    // temporary file.
    EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.jpg")});
}

TEST_F(PictureTest, QImageRoundTripKeepsPixelsAlphaAndMetadata) {
    const QImage pattern = PatternImage(33, 21, true);
    // PatternImage is called with true here, giving the pattern an alpha channel, which the round
    // trip must keep.
    TPicture picture = TPicture::FromQImage(pattern);
    const QImage back = picture.ToQImage();
    // The picture comes back premultiplied, so the comparison converts the pattern to the same
    // format first.
    EXPECT_EQ(back.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(back, pattern.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const QString png = Scratch(QStringLiteral("alpha.png"));
    ASSERT_TRUE(picture.Save(png, 0));
    // Saved as PNG and read as plain ARGB32, the alpha pattern must match exactly.
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_ARGB32), pattern);

    // Replacing the pixels of a loaded JPEG keeps its EXIF block.
    const QString jpg = Scratch(QStringLiteral("exif.jpg"));
    WritePattern(jpg, 40, 30);
    // exiv2 writes a Make tag into the JPEG so the EXIF block is not empty.
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii Cam"), jpg});
    TPicture photo;
    ASSERT_TRUE(photo.Load(jpg));
    const QByteArray exif = photo.ExifBlock();
    ASSERT_FALSE(exif.isEmpty());
    QImage pixels = photo.ToQImage();
    // A loaded JPEG converts to RGB888, without alpha.
    EXPECT_EQ(pixels.format(), QImage::Format_RGB888);
    pixels.fill(Qt::red);
    photo.SetPixels(pixels);  // shared with `pixels`
    pixels.fill(Qt::blue);    // the copy-on-write leaves the picture red
    EXPECT_EQ(photo.Size(), QSize(40, 30));
    EXPECT_EQ(photo.ExifBlock(), exif);
    const QString saved = Scratch(QStringLiteral("red.jpg"));
    ASSERT_TRUE(photo.Save(saved, 95));
    // The middle pixel of the saved JPEG must still be red at quality 95, showing that the red
    // pixels were saved and not the blue ones.
    EXPECT_GT(qRed(QImage(saved).pixel(20, 15)), 240);
    EXPECT_LT(qBlue(QImage(saved).pixel(20, 15)), 15);
    // exiv2 prints the tag's value alone, so the saved file must still carry the Make set before
    // the edit.
    EXPECT_EQ(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-Pv"), QStringLiteral("-g"),
                                                QStringLiteral("Exif.Image.Make"), saved})
                  .trimmed(),
              QStringLiteral("Cam"));
}

// Each picture is fitted inside 160x160 without upscaling: 1600x1200 gives 160x120, 300x900 gives
// 160*300/900 = 53.3, so about 53x160, and 100x50 stays as it is. Sides may differ by 1 for
// rounding.
TEST_F(PictureTest, ThumbnailsFitTheBoxAndReportTheOriginalSize) {
    const struct {
        const char* name;
        int w, h;
        QSize expected;
    } cases[] = {{"big.jpg", 1600, 1200, {160, 120}},
                 {"tall.png", 300, 900, {53, 160}},
                 {"small.gif", 100, 50, {100, 50}},
                 {"wide.bmp", 800, 200, {160, 40}}};
    for (const auto& c : cases) {
        const QString path = Scratch(QString::fromLatin1(c.name));
        WritePattern(path, c.w, c.h);
        QString error;
        const auto thumb = MakeThumbnail(path, 160, 160, &error);
        ASSERT_TRUE(thumb) << c.name << ": " << error.toStdString();
        EXPECT_EQ(thumb->OriginalSize, QSize(c.w, c.h)) << c.name;
        EXPECT_NEAR(thumb->Image.width(), c.expected.width(), 1) << c.name;
        EXPECT_NEAR(thumb->Image.height(), c.expected.height(), 1) << c.name;
        // The white corner mark is still at the top left: the picture is not turned or flipped.
        EXPECT_GT(qGray(thumb->Image.pixel(1, 1)), 200) << c.name;
    }
    // A name with brackets is a name, not a set of loader options.
    const QString odd = Scratch(QStringLiteral("photo[1].jpg"));
    WritePattern(odd, 200, 100);
    // "[1]" looks like a loader option suffix, yet the file must still load by its full name.
    EXPECT_TRUE(MakeThumbnail(odd, 50, 50));
}

namespace {

// Standard CRC-32 as PNG uses it, one bit at a time with the reflected polynomial; 0u - (crc & 1u)
// is all ones when the low bit is set and zero otherwise, so the polynomial is XORed in without a
// branch.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<quint8>(ch);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    // The register starts at all ones and is inverted at the end, as that CRC requires.
    return ~crc;
}

// Most significant byte first, the order PNG uses for chunk lengths, sizes and CRCs.
QByteArray BigEndian(quint32 v) {
    const char bytes[] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                          static_cast<char>(v >> 8), static_cast<char>(v)};
    return QByteArray(bytes, 4);
}

// A PNG that is nearly all header: it declares width x height and holds next to no pixels.
QByteArray PngHeaderOnly(quint32 width, quint32 height) {
    // The IHDR data is 13 bytes: 4 for the width, 4 for the height and five fixed bytes, which is
    // why its length below is BigEndian(13).
    const QByteArray ihdr = QByteArray("IHDR") + BigEndian(width) + BigEndian(height) +
                            QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat = QByteArray("IDAT") + QByteArray("\x78\x9c\x63\x00\x00", 5);
    const QByteArray iend("IEND");
    // Each chunk is its length, then its type and data, then a CRC over type and data only;
    // because ihdr and idat begin with their type names, Crc32 covers exactly that span. IEND has
    // no data, so its length is 0.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + ihdr + BigEndian(Crc32(ihdr)) +
           BigEndian(5) + idat + BigEndian(Crc32(idat)) + BigEndian(0) + iend +
           BigEndian(Crc32(iend));
}

}  // namespace

// A header that declares more pixels than the limit is refused before anything is decoded,
// with the size in the reason.
TEST_F(PictureTest, APictureOverThePixelLimitIsRefusedFromItsHeader) {
    const QString big = Scratch(QStringLiteral("big.png"));
    WriteBytes(big, PngHeaderOnly(20000, 20000));
    // ReadPictureSize reads only the header, so it reports the declared size although no such
    // pixels exist.
    ASSERT_EQ(ReadPictureSize(big), QSize(20000, 20000)) << "the header is well formed";
    QString error;
    EXPECT_FALSE(MakeThumbnail(big, 64, 64, &error));
    // 20000x20000 is 400 million pixels, twice the 200 megapixel default, and the reason gives
    // both numbers.
    EXPECT_TRUE(error.contains(QStringLiteral("20000x20000, more than the 200 megapixels")))
        << error.toStdString();
    TPicture picture;
    error.clear();
    EXPECT_FALSE(picture.Load(big, TLoadBy::Content, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("200 megapixels"))) << error.toStdString();
    // 20000x10000 is exactly 200 million pixels and passes, so only sizes above the limit are
    // refused.
    EXPECT_TRUE(PixelLimitProblem(QSize(20000, 10000)).isEmpty()) << "exactly the limit is taken";

    // 29 bytes of GIF: a 1x1 screen with one 65535x65535 frame (16 GB once decoded).
    const QString gif = Scratch(QStringLiteral("frame.gif"));
    QByteArray bytes("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13);
    bytes += QByteArray(",\x00\x00\x00\x00\xff\xff\xff\xff\x00\x02\x02\x44\x01\x00;", 16);
    WriteBytes(gif, bytes);
    EXPECT_FALSE(MakeThumbnail(gif, 64, 64, &error));
    // The reason names the frame's size, not the 1x1 screen, so each frame's declared size is
    // checked too.
    EXPECT_TRUE(error.contains(QStringLiteral("65535x65535"))) << error.toStdString();

    // The limit is the user's to lower (or raise); a small one refuses an ordinary photo.
    const QString small = Scratch(QStringLiteral("small.png"));
    WritePattern(small, 40, 30);
    // A limit of 1000 pixels refuses 40x30 = 1200, and the reason shows 1000 pixels as 0.001
    // megapixels.
    SetPixelLimit(1000);
    EXPECT_FALSE(MakeThumbnail(small, 64, 64, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("40x30, more than the 0.001 megapixels")))
        << error.toStdString();
    // 0 restores the default limit, which leaves the shared setting as other tests expect it.
    SetPixelLimit(0);
    EXPECT_EQ(PixelLimit(), kDefaultPixelLimit);
    EXPECT_TRUE(MakeThumbnail(small, 64, 64, &error));
}
