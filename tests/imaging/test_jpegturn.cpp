#include <QFile>
#include <QImage>
#include <QTransform>

#include <csetjmp>
#include <cstdio>
#include <vector>

// libjpeg's header needs the C types first.
#include <jpeglib.h>
#include <turbojpeg.h>

#include "core/batch.h"
#include "imaging/formats.h"
#include "imaging/jpegquality.h"
#include "imaging/jpegturn.h"
#include "imaging/phototurn.h"
#include "importedit/engine/editruns.h"
#include "support/imagemaker.h"
#include "support/jpegcoefs.h"
#include "support/runfakes.h"
#include "support/tempdata.h"

using namespace imaging;

namespace {

// How a test JPEG is written with libjpeg itself, so that every layout a camera or an editor
// may produce can be asked for.
struct TJpegRecipe {
    const char* Name;
    int Width;
    int Height;
    int Components;  // 1 grey, 3 YCbCr, 4 CMYK
    int H = 1;       // sampling factors of the first component; the others are 1x1
    int V = 1;
    bool Progressive = false;
    int RestartRows = 0;
};

// Detail in every block and every channel: gradients, a diagonal wave and a hash, so that
// each coefficient position carries values and any block out of place shows.
uint8_t Sample(int x, int y, int channel) {
    const unsigned hash = (static_cast<unsigned>(x) * 73856093u) ^
                          (static_cast<unsigned>(y) * 19349663u) ^
                          (static_cast<unsigned>(channel) * 83492791u);
    return static_cast<uint8_t>((x * 3 + y * (channel + 1) + (hash >> 11) % 48) & 0xFF);
}

bool CompressInto(const TJpegRecipe& recipe, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info{};
    TJpegFailure failure;
    info.err = jpeg_std_error(&failure.Manager);
    failure.Manager.error_exit = JumpOut;
    if (setjmp(failure.Jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(recipe.Width);
    info.image_height = static_cast<JDIMENSION>(recipe.Height);
    info.input_components = recipe.Components;
    info.in_color_space = recipe.Components == 1   ? JCS_GRAYSCALE
                          : recipe.Components == 3 ? JCS_RGB
                                                   : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 88, TRUE);
    info.comp_info[0].h_samp_factor = recipe.H;
    info.comp_info[0].v_samp_factor = recipe.V;
    if (recipe.Progressive) {
        jpeg_simple_progression(&info);
    }
    info.restart_in_rows = recipe.RestartRows;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(recipe.Width * recipe.Components));
    while (info.next_scanline < info.image_height) {
        const int y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < recipe.Width; ++x) {
            for (int c = 0; c < recipe.Components; ++c) {
                row[static_cast<size_t>(x * recipe.Components + c)] = Sample(x, y, c);
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

void WriteJpeg(const QString& path, const TJpegRecipe& recipe) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(CompressInto(recipe, &out, &size)) << recipe.Name;
    WriteBytes(path, QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size)));
    std::free(out);
}

TCoefficients Coefficients(const QString& path) {
    TCoefficients result;
    EXPECT_TRUE(ReadJpegCoefficients(ReadBytes(path), result))
        << path.toStdString() << " reads as a JPEG";
    return result;
}

// The first block where two JPEGs differ, for the failure message.
std::string FirstDifference(const TCoefficients& a, const TCoefficients& b) {
    if (a.Width != b.Width || a.Height != b.Height) {
        return "sizes differ";
    }
    if (a.Components.size() != b.Components.size()) {
        return "component counts differ";
    }
    for (size_t c = 0; c < a.Components.size(); ++c) {
        const auto& ca = a.Components[c];
        const auto& cb = b.Components[c];
        if (ca.Quant != cb.Quant) {
            return "quantization of component " + std::to_string(c) + " differs";
        }
        for (size_t i = 0; i < std::min(ca.Blocks.size(), cb.Blocks.size()); ++i) {
            if (ca.Blocks[i] != cb.Blocks[i]) {
                return "component " + std::to_string(c) + " block " + std::to_string(i / DCTSIZE2) +
                       " differs";
            }
        }
        if (ca.Blocks.size() != cb.Blocks.size() || ca.H != cb.H || ca.V != cb.V) {
            return "layout of component " + std::to_string(c) + " differs";
        }
    }
    return a.Progressive != b.Progressive ? "progression differs" : "equal";
}

QImage Pixels(const QString& path) {
    return DecodedByVipsTool(path).convertToFormat(QImage::Format_RGB888);
}

// The decoded source as the user sees it (the vips tool stands it upright by its EXIF
// orientation), turned by `degrees` with Qt: a reference outside our own turning code.
QImage TurnedReference(const QString& source, int degrees) {
    const QString png = source + QStringLiteral(".upright.png");
    RunTool(QStringLiteral("vips"), {QStringLiteral("autorot"), source, png});
    const QImage upright = QImage(png).convertToFormat(QImage::Format_RGB888);
    QFile::remove(png);
    return upright.transformed(QTransform().rotate(-degrees));
}

QString Tag(const QString& file, const QString& key) {
    return RunTool(QStringLiteral("exiv2"),
                   {QStringLiteral("-Pv"), QStringLiteral("-g"), key, file})
        .trimmed();
}

const TJpegRecipe kFitting[] = {
    {"444", 64, 48, 3},
    {"422", 96, 64, 3, 2, 1},
    {"420", 96, 64, 3, 2, 2},
    {"440", 64, 96, 3, 1, 2},
    {"420-progressive", 112, 80, 3, 2, 2, true},
    {"420-restarts", 128, 64, 3, 2, 2, false, 1},
    {"444-progressive-restarts", 40, 56, 3, 1, 1, true, 2},
    {"grey", 40, 24, 1},
    {"grey-progressive", 48, 72, 1, 1, 1, true},
    {"cmyk", 64, 32, 4},
};

class JpegTurnTest : public TTempDataTest {
protected:
    // Turns `from` by `degrees` into `to`, which must take the block way.
    void TurnByBlocks(const QString& from, const QString& to, int degrees) {
        QString error;
        TTurnPath path = TTurnPath::Decoded;
        ASSERT_TRUE(TurnPhoto(from, to, degrees, &error, &path)) << error.toStdString();
        EXPECT_EQ(path, TTurnPath::Blocks) << to.toStdString();
    }
};

}  // namespace

// Four quarter turns either way, through files, give back every coefficient of every block
// of every component, the quantization tables and the progression; one turn equals what
// jpegtran makes of the source, coefficient for coefficient.
TEST_F(JpegTurnTest, FourTurnsGiveBackTheSourcesCoefficients) {
    for (const TJpegRecipe& recipe : kFitting) {
        SCOPED_TRACE(recipe.Name);
        const QString name = QString::fromLatin1(recipe.Name);
        const QString source = Scratch(name + QStringLiteral(".jpg"));
        WriteJpeg(source, recipe);
        const TCoefficients original = Coefficients(source);
        ASSERT_EQ(original.Components.size(), static_cast<size_t>(recipe.Components));
        ASSERT_EQ(original.Progressive, recipe.Progressive);

        for (const int degrees : {-90, 90}) {
            QString current = source;
            for (int turn = 1; turn <= 4; ++turn) {
                const QString next =
                    Scratch(QStringLiteral("%1-%2-%3.jpg").arg(name).arg(degrees).arg(turn));
                TurnByBlocks(current, next, degrees);
                const TCoefficients turned = Coefficients(next);
                EXPECT_EQ(QSize(turned.Width, turned.Height),
                          turn % 2 ? QSize(recipe.Height, recipe.Width)
                                   : QSize(recipe.Width, recipe.Height));
                EXPECT_EQ(turned.Progressive, recipe.Progressive) << "turn " << turn;
                if (turn == 1) {
                    // jpegtran turns clockwise.
                    const QString reference = Scratch(name + QStringLiteral("-jpegtran.jpg"));
                    RunTool(QStringLiteral("jpegtran"),
                            {QStringLiteral("-rotate"),
                             degrees < 0 ? QStringLiteral("90") : QStringLiteral("270"),
                             QStringLiteral("-perfect"), QStringLiteral("-copy"),
                             QStringLiteral("all"), QStringLiteral("-outfile"), reference, source});
                    TCoefficients expected = Coefficients(reference);
                    expected.Progressive = recipe.Progressive;  // jpegtran writes baseline
                    EXPECT_TRUE(turned == expected) << FirstDifference(turned, expected);
                }
                current = next;
            }
            const TCoefficients back = Coefficients(current);
            EXPECT_TRUE(back == original) << degrees << ": " << FirstDifference(back, original);
        }
    }
}

// The grid rule we check before reading a file agrees with what the library refuses when
// asked for a perfect move, for every move, sampling and a spread of sizes.
TEST_F(JpegTurnTest, TheGridRuleIsTheLibrarysOwn) {
    const TJpegRecipe layouts[] = {
        {"444", 0, 0, 3},       {"422", 0, 0, 3, 2, 1}, {"420", 0, 0, 3, 2, 2},
        {"440", 0, 0, 3, 1, 2}, {"411", 0, 0, 3, 4, 1}, {"grey-2x2", 0, 0, 1, 2, 2},
    };
    const QSize sizes[] = {{32, 32}, {40, 16}, {33, 32}, {32, 17}, {24, 8}, {9, 31}, {64, 48}};
    const TGridOp ops[] = {TGridOp::HFlip, TGridOp::VFlip,  TGridOp::Transpose, TGridOp::Transverse,
                           TGridOp::Rot90, TGridOp::Rot180, TGridOp::Rot270};
    const int turboOps[] = {TJXOP_HFLIP, TJXOP_VFLIP,  TJXOP_TRANSPOSE, TJXOP_TRANSVERSE,
                            TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
    int fitting = 0;
    int refused = 0;
    tjhandle handle = tjInitTransform();
    ASSERT_NE(handle, nullptr);
    for (TJpegRecipe recipe : layouts) {
        for (const QSize size : sizes) {
            recipe.Width = size.width();
            recipe.Height = size.height();
            unsigned char* jpeg = nullptr;
            unsigned long jpegSize = 0;
            ASSERT_TRUE(CompressInto(recipe, &jpeg, &jpegSize));
            const QByteArray bytes(reinterpret_cast<const char*>(jpeg),
                                   static_cast<qsizetype>(jpegSize));
            std::free(jpeg);
            const std::optional<TJpegLayout> layout = ReadJpegLayout(bytes);
            ASSERT_TRUE(layout.has_value()) << recipe.Name;
            EXPECT_EQ(layout->Size, size);
            for (size_t i = 0; i < std::size(ops); ++i) {
                tjtransform transform{};
                transform.op = turboOps[i];
                transform.options = TJXOPT_PERFECT;
                unsigned char* out = nullptr;
                unsigned long outSize = 0;
                const bool perfect =
                    tjTransform(handle, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                static_cast<unsigned long>(bytes.size()), 1, &out, &outSize,
                                &transform, 0) == 0;
                tjFree(out);
                EXPECT_EQ(FitsMcuGrid(ops[i], *layout), perfect)
                    << recipe.Name << " " << size.width() << "x" << size.height() << " op "
                    << turboOps[i];
                (perfect ? fitting : refused) += 1;
            }
        }
    }
    tjDestroy(handle);
    EXPECT_GT(fitting, 0);
    EXPECT_GT(refused, 0) << "the table holds sizes the grid refuses";
}

// A size that does not fit the grid for the move is decoded and turned, never trimmed: the
// turned photo is the source's size swapped and shows the source turned. A move the size
// does fit takes the block way, and shows the same picture.
TEST_F(JpegTurnTest, ASizeOffTheGridIsDecodedWholeAndShowsTheSameTurn) {
    const struct {
        int width;
        int height;
        int degrees;
        TTurnPath expected;
    } cases[] = {
        {100, 75, -90, TTurnPath::Decoded},  // neither side a whole number of MCUs
        {96, 75, -90, TTurnPath::Decoded},   // clockwise, the bottom edge goes left
        {96, 75, 90, TTurnPath::Blocks},     // counter-clockwise, the right edge goes up
        {100, 64, 90, TTurnPath::Decoded},  {100, 64, -90, TTurnPath::Blocks},
        {96, 64, 90, TTurnPath::Blocks},
    };
    for (const auto& c : cases) {
        const QString tag = QStringLiteral("%1x%2_%3").arg(c.width).arg(c.height).arg(c.degrees);
        SCOPED_TRACE(tag.toStdString());
        const QString source = Scratch(tag + QStringLiteral(".jpg"));
        WritePattern(source, c.width, c.height, 90);  // 4:2:0, 16x16 MCUs
        const QString out = Scratch(tag + QStringLiteral("-turned.jpg"));
        QString error;
        TTurnPath path = TTurnPath::Blocks;
        ASSERT_TRUE(TurnPhoto(source, out, c.degrees, &error, &path)) << error.toStdString();
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(ReadPictureSize(out), QSize(c.height, c.width)) << "nothing trimmed";
        const QImage turned = Pixels(out);
        const QImage reference = TurnedReference(source, c.degrees);
        ASSERT_EQ(turned.size(), reference.size());
        // Within what one more encode at the same quality costs.
        EXPECT_GT(Psnr(turned, reference), 36.0);

        // The decoding way is the one the photo took before block turns existed.
        const QString decoded = Scratch(tag + QStringLiteral("-decoded.jpg"));
        ASSERT_TRUE(TurnPhoto(source, decoded, c.degrees, &error, &path, TTurnWays::DecodeOnly));
        EXPECT_EQ(path, TTurnPath::Decoded);
        if (c.expected == TTurnPath::Decoded) {
            EXPECT_EQ(ReadBytes(out), ReadBytes(decoded));
        }
        EXPECT_NEAR(EstimateJpegQuality(out), 90, 1);
    }
}

// Photos of every EXIF orientation take the block way with the one move that both stands
// them upright and turns them; the copy shows what the decoding way shows, and its EXIF says
// what that way's says: orientation 1, the pixel dimensions of the new size, the camera's
// tags as they were.
TEST_F(JpegTurnTest, EveryOrientationTurnsAsTheDecodedWayTurnsIt) {
    const QStringList keys = {
        QStringLiteral("Exif.Image.Orientation"),     QStringLiteral("Exif.Photo.PixelXDimension"),
        QStringLiteral("Exif.Photo.PixelYDimension"), QStringLiteral("Exif.Image.Make"),
        QStringLiteral("Exif.Image.XResolution"),     QStringLiteral("Exif.Image.YResolution"),
        QStringLiteral("Exif.Image.ResolutionUnit"),
    };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const QString source = Scratch(QStringLiteral("o%1.jpg").arg(orientation));
        WritePattern(source, 64, 48, 90);
        RunTool(
            QStringLiteral("exiv2"),
            {QStringLiteral("-M"),
             QStringLiteral("set Exif.Image.Orientation Short %1").arg(orientation),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelXDimension Long 64"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Photo.PixelYDimension Long 48"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.XResolution 300/1"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.YResolution 150/1"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.ResolutionUnit 2"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii TestCam"), source});
        for (const int degrees : {-90, 90}) {
            const QString tag = QStringLiteral("o%1_%2").arg(orientation).arg(degrees);
            SCOPED_TRACE(tag.toStdString());
            const QString blocks = Scratch(tag + QStringLiteral("-blocks.jpg"));
            const QString decoded = Scratch(tag + QStringLiteral("-decoded.jpg"));
            TurnByBlocks(source, blocks, degrees);
            QString error;
            ASSERT_TRUE(TurnPhoto(source, decoded, degrees, &error, nullptr, TTurnWays::DecodeOnly))
                << error.toStdString();
            const QImage a = Pixels(blocks);
            const QImage b = Pixels(decoded);
            ASSERT_EQ(a.size(), b.size());
            EXPECT_GT(Psnr(a, b), 36.0);
            EXPECT_GT(Psnr(a, TurnedReference(source, degrees)), 36.0);
            for (const QString& key : keys) {
                EXPECT_EQ(Tag(blocks, key), Tag(decoded, key)) << key.toStdString();
            }
            EXPECT_EQ(Tag(blocks, QStringLiteral("Exif.Image.Orientation")), QStringLiteral("1"));
        }
    }
}

// A layout the library cannot move is decoded instead. 4:1:1 moves once; turned, its
// luminance is sampled 1x4, which the library's transform does not take.
TEST_F(JpegTurnTest, ALayoutTheLibraryCannotMoveIsDecoded) {
    const QString source = Scratch(QStringLiteral("411.jpg"));
    WriteJpeg(source, {"411", 128, 40, 3, 4, 1});
    const QString once = Scratch(QStringLiteral("411-once.jpg"));
    TurnByBlocks(source, once, -90);
    const QString twice = Scratch(QStringLiteral("411-twice.jpg"));
    QString error;
    TTurnPath path = TTurnPath::Blocks;
    ASSERT_TRUE(TurnPhoto(once, twice, -90, &error, &path)) << error.toStdString();
    EXPECT_EQ(path, TTurnPath::Decoded);
    EXPECT_EQ(ReadPictureSize(twice), QSize(128, 40));
    const QString today = Scratch(QStringLiteral("411-today.jpg"));
    ASSERT_TRUE(TurnPhoto(once, today, -90, &error, nullptr, TTurnWays::DecodeOnly));
    EXPECT_EQ(ReadBytes(twice), ReadBytes(today)) << "decoded as every photo was before";
    // The fine hash of the fixture does not survive a second encode; its gradients do.
    EXPECT_GT(Psnr(Coarse(Pixels(twice), 4), Coarse(TurnedReference(source, 180), 4)), 30.0);
}

// What the source carries besides its EXIF comes along byte for byte: the colour profile,
// XMP, IPTC and the comment.
TEST_F(JpegTurnTest, TheSourcesOtherMetadataIsCarried) {
    const QString plain = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(plain, 64, 48, 90);
    const QString source = Scratch(QStringLiteral("tagged.jpg"));
    RunTool(QStringLiteral("vips"),
            {QStringLiteral("icc_transform"), plain, source + QStringLiteral("[Q=90]"),
             QStringLiteral("srgb"), QStringLiteral("--input-profile"), QStringLiteral("srgb")});
    RunTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Xmp.dc.title lang=x-default Harbour"),
             QStringLiteral("-M"), QStringLiteral("set Iptc.Application2.Caption String Quay"),
             QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii TestCam"),
             QStringLiteral("-c"), QStringLiteral("Shot at dawn"), source});
    auto dump = [](const QString& file, const char* option) {
        return RunTool(QStringLiteral("exiv2"), {QLatin1String(option), file});
    };
    const QString icc = dump(source, "-pC");
    ASSERT_GT(icc.size(), 100) << "the source has a colour profile";
    const QString out = Scratch(QStringLiteral("tagged-turned.jpg"));
    TurnByBlocks(source, out, 90);
    EXPECT_EQ(dump(out, "-pC"), icc);
    EXPECT_EQ(dump(out, "-pc").trimmed(), QStringLiteral("Shot at dawn"));
    EXPECT_EQ(Tag(out, QStringLiteral("Xmp.dc.title")),
              Tag(source, QStringLiteral("Xmp.dc.title")));
    EXPECT_EQ(Tag(out, QStringLiteral("Iptc.Application2.Caption")), QStringLiteral("Quay"));
    EXPECT_EQ(Tag(out, QStringLiteral("Exif.Image.Make")), QStringLiteral("TestCam"));
    EXPECT_EQ(Tag(out, QStringLiteral("Exif.Photo.PixelXDimension")), QStringLiteral("48"));
}

// A file the block way cannot trust goes to the decoder, which refuses it as it always has:
// the same answer either way, and no working copy written.
TEST_F(JpegTurnTest, DamagedAndOversizedJpegsAreRefusedAsBefore) {
    const QString good = Scratch(QStringLiteral("good.jpg"));
    WritePattern(good, 96, 64, 90);
    const QByteArray bytes = ReadBytes(good);
    QByteArray huge = bytes;
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    huge.replace(sof + 5, 4, QByteArray("\xEA\x60\xEA\x60", 4));  // 60000 x 60000
    const struct {
        const char* name;
        QByteArray content;
        const char* reason;
    } cases[] = {
        {"huge", huge, "more than"},
        {"no-scan", bytes.left(bytes.indexOf(QByteArray("\xFF\xDA", 2))), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Scratch(QLatin1String(c.name) + QStringLiteral(".jpg"));
        WriteBytes(source, c.content);
        QString blocksError;
        QString decodedError;
        const QString out = Scratch(QLatin1String(c.name) + QStringLiteral("-out.jpg"));
        EXPECT_FALSE(TurnPhoto(source, out, -90, &blocksError));
        EXPECT_FALSE(TurnPhoto(source, out, -90, &decodedError, nullptr, TTurnWays::DecodeOnly));
        EXPECT_EQ(blocksError.toStdString(), decodedError.toStdString());
        EXPECT_TRUE(blocksError.contains(QLatin1String(c.reason))) << blocksError.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // Cut short, the data would be moved with its damage; the block way refuses it and
    // leaves it to the decoder, which fails or fills as it does for every photo (the add run
    // keeps such files out of the batch).
    QString why;
    EXPECT_FALSE(TransformJpeg(bytes.left(bytes.size() / 2), TGridOp::Rot90, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Premature end"))) << why.toStdString();
    EXPECT_TRUE(TransformJpeg(bytes, TGridOp::Rot90, &why));
}

class JpegTurnRunTest : public TTempDataTest {};

// The rotate run turns a JPEG that fits the grid without loss, however often the user
// turns it, and still turns one that does not.
TEST_F(JpegTurnRunTest, TheRotateRunTurnsWithoutLoss) {
    TBatch batch;
    batch.BatchesFolder = Data() + QStringLiteral("batches/");
    batch.NewBatch();
    const QString fits = Scratch(QStringLiteral("fits.jpg"));
    WriteJpeg(fits, {"420", 96, 64, 3, 2, 2});
    const QString off = Scratch(QStringLiteral("off.jpg"));
    WritePattern(off, 100, 75, 90);
    batch.AddFile(fits);
    batch.AddFile(off);
    const QByteArray fitsBytes = ReadBytes(fits);
    TListStrip strip(batch);
    strip.SelectAll();
    TRecordingReport report;
    for (int turn = 1; turn <= 4; ++turn) {
        ASSERT_EQ(RotateSelected(batch, strip, report, 90).Processed(), 2);
        EXPECT_EQ(ReadPictureSize(batch.Item(1)->CurrentPath),
                  turn % 2 ? QSize(75, 100) : QSize(100, 75));
    }
    const TBatchItem* item = batch.Item(0);
    ASSERT_NE(item->CurrentPath, fits);
    EXPECT_EQ(item->Turns, 0);
    const TCoefficients back = Coefficients(item->CurrentPath);
    const TCoefficients original = Coefficients(fits);
    EXPECT_TRUE(back == original) << FirstDifference(back, original);
    EXPECT_EQ(ReadBytes(fits), fitsBytes) << "the user's file is never written";
}

// A resolution with a unit stays as it was through a turn; one that only gives the shape of
// a pixel turns with the picture. The block way writes what the decoding way writes.
TEST_F(JpegTurnTest, TheResolutionTagsSayWhatADecodedTurnSays) {
    const struct {
        const char* name;
        const char* x;  // as set with the exiv2 tool; null: a JFIF header instead, no EXIF
        const char* y;
        const char* unit;  // EXIF unit, or the JFIF one
    } cases[] = {
        {"aspect", "2/1", "1/1", "1"},        {"unknown-unit", "300/1", "150/1", "4"},
        {"cm", "118/1", "59/1", "3"},         {"jfif-aspect", nullptr, nullptr, "0"},
        {"jfif-inch", nullptr, nullptr, "1"},
    };
    const QStringList keys = {QStringLiteral("Exif.Image.XResolution"),
                              QStringLiteral("Exif.Image.YResolution"),
                              QStringLiteral("Exif.Image.ResolutionUnit")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = Scratch(QLatin1String(c.name) + QStringLiteral(".jpg"));
        // Qt writes a JFIF header and no EXIF.
        ASSERT_TRUE(PatternImage(64, 48).save(source, "JPEG", 90));
        if (c.x) {
            RunTool(
                QStringLiteral("exiv2"),
                {QStringLiteral("-M"),
                 QStringLiteral("set Exif.Image.XResolution ") + QLatin1String(c.x),
                 QStringLiteral("-M"),
                 QStringLiteral("set Exif.Image.YResolution ") + QLatin1String(c.y),
                 QStringLiteral("-M"),
                 QStringLiteral("set Exif.Image.ResolutionUnit ") + QLatin1String(c.unit), source});
        } else {
            QByteArray bytes = ReadBytes(source);
            ASSERT_EQ(bytes.mid(6, 5), QByteArray("JFIF\0", 5));
            bytes[13] = static_cast<char>(QByteArray(c.unit).toInt());
            bytes.replace(14, 4, QByteArray("\0\x60\0\x30", 4));  // 96 across, 48 down
            WriteBytes(source, bytes);
        }
        const QString blocks = Scratch(QLatin1String(c.name) + QStringLiteral("-blocks.jpg"));
        const QString decoded = Scratch(QLatin1String(c.name) + QStringLiteral("-decoded.jpg"));
        TurnByBlocks(source, blocks, -90);
        QString error;
        ASSERT_TRUE(TurnPhoto(source, decoded, -90, &error, nullptr, TTurnWays::DecodeOnly))
            << error.toStdString();
        if (QByteArray(c.name) == "jfif-inch") {
            // No EXIF to carry it: the JFIF header keeps the figures the decoding way writes
            // into a new EXIF block, unturned as they are there.
            const QByteArray head = ReadBytes(blocks).left(18);
            ASSERT_EQ(head.mid(6, 5), QByteArray("JFIF\0", 5));
            EXPECT_EQ(head.mid(13, 5), QByteArray("\x01\0\x60\0\x30", 5));
            EXPECT_EQ(Tag(decoded, keys[0]), QStringLiteral("96000/1000"));
            EXPECT_EQ(Tag(decoded, keys[1]), QStringLiteral("48000/1000"));
            EXPECT_EQ(Tag(decoded, keys[2]), QStringLiteral("2"));
            continue;
        }
        for (const QString& key : keys) {
            EXPECT_EQ(Tag(blocks, key), Tag(decoded, key)) << key.toStdString();
        }
    }
}
