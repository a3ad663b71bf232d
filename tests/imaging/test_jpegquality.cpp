/*
 * Checks the JPEG quality estimate against ImageMagick's identify and against the quality each
 * file was written at. The files come from three encoders at every quality from 10 to 100, in
 * colour and in grey. SetUp writes one small pattern as colour PNG, grey PNG and PPM, and Encode
 * turns one of these into a JPEG through the named tool. Further tests cover cjpeg's 16-bit tables
 * at low quality and inputs that are not JPEG, missing, cut short or carry only an unusable table,
 * where the estimate must be 0.
 */
#include <QImage>

#include "imaging/jpegquality.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using namespace imaging;

// Each encoder writes the same picture at every quality from 10 to 100, in colour and in
// grey; our estimate must agree with ImageMagick's within one step.
class JpegQualityTest : public TTempDataTest, public ::testing::WithParamInterface<const char*> {
protected:
    QString Encode(const QString& encoder, bool grey, int q) {
        const QString tag = grey ? QStringLiteral("grey") : QStringLiteral("colour");
        const QString out = Scratch(QStringLiteral("%1-%2-%3.jpg").arg(encoder, tag).arg(q));
        const QString src = grey ? FGreySource : FColourSource;
        // cjpeg reads the PPM rather than src, so its grey files come from -grayscale applied to
        // the colour pattern.
        if (encoder == QLatin1String("cjpeg")) {
            // -baseline: 8-bit tables, as cameras and editors write them (below quality 25
            // cjpeg would otherwise write 16-bit tables, which ImageMagick misreads).
            QStringList args{QStringLiteral("-baseline"), QStringLiteral("-quality"),
                             QString::number(q)};
            if (grey) {
                args << QStringLiteral("-grayscale");
            }
            RunTool(QStringLiteral("cjpeg"),
                    args << QStringLiteral("-outfile") << out << FPpmSource);
        } else if (encoder == QLatin1String("vips")) {
            RunTool(QStringLiteral("vips"), {QStringLiteral("jpegsave"), src, out,
                                             QStringLiteral("--Q"), QString::number(q)});
        } else {
            // Any encoder name other than cjpeg or vips goes to ImageMagick's convert.
            RunTool(QStringLiteral("convert"),
                    {src, QStringLiteral("-quality"), QString::number(q), out});
        }
        return out;
    }

    void SetUp() override {
        TTempDataTest::SetUp();
        // All three sources come from the same pattern, and the grey one is the colour one
        // converted, so both variants show the same picture.
        const QImage colour = PatternImage(64, 48);
        FColourSource = Scratch(QStringLiteral("colour.png"));
        FGreySource = Scratch(QStringLiteral("grey.png"));
        FPpmSource = Scratch(QStringLiteral("colour.ppm"));
        ASSERT_TRUE(colour.save(FColourSource));
        ASSERT_TRUE(colour.save(FPpmSource, "PPM"));
        ASSERT_TRUE(colour.convertToFormat(QImage::Format_Grayscale8).save(FGreySource));
    }

    QString FColourSource, FGreySource, FPpmSource;
};

TEST_P(JpegQualityTest, AgreesWithImageMagickFrom10To100) {
    const QString encoder = QString::fromLatin1(GetParam());
    for (bool grey : {false, true}) {
        QStringList files;
        // Files are listed in quality order, so file i was written at quality 10 + i; the last
        // check relies on this.
        for (int q = 10; q <= 100; ++q) {
            files << Encode(encoder, grey, q);
        }
        const QStringList reference =
            RunTool(QStringLiteral("identify"),
                    QStringList{QStringLiteral("-format"), QStringLiteral("%Q\n")} + files)
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // identify prints one %Q line per file in argument order, so equal counts keep each
        // reference paired with its file.
        ASSERT_EQ(reference.size(), files.size());
        for (int i = 0; i < files.size(); ++i) {
            const auto tables = ReadQuantTables(files[i]);
            ASSERT_TRUE(tables) << files[i].toStdString();
            EXPECT_EQ(tables->Grey, grey) << files[i].toStdString();
            const int ours = EstimateJpegQuality(files[i]);
            // One step either way passes: an estimate of 74 against identify's 75 is accepted.
            EXPECT_NEAR(ours, reference[i].toInt(), 1) << files[i].toStdString();
            EXPECT_NEAR(ours, 10 + i, 1) << files[i].toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, JpegQualityTest, ::testing::Values("cjpeg", "vips", "convert"));

TEST_F(TTempDataTest, SixteenBitTablesGiveTheirTrueQuality) {
    const QString ppm = Scratch(QStringLiteral("c.ppm"));
    ASSERT_TRUE(PatternImage(32, 32).save(ppm, "PPM"));
    // All three qualities are below 25, where cjpeg without -baseline writes 16-bit tables; here
    // the estimate must match exactly.
    for (int q : {10, 15, 24}) {
        const QString out = Scratch(QStringLiteral("wide%1.jpg").arg(q));
        RunTool(QStringLiteral("cjpeg"), {QStringLiteral("-quality"), QString::number(q),
                                          QStringLiteral("-outfile"), out, ppm});
        EXPECT_EQ(EstimateJpegQuality(out), q);
    }
}

TEST_F(TTempDataTest, QualityOfWhatIsNoJpegIsZero) {
    const QString png = Scratch(QStringLiteral("a.png"));
    WritePattern(png, 10, 10);
    EXPECT_EQ(EstimateJpegQuality(png), 0);
    EXPECT_EQ(EstimateJpegQuality(Scratch(QStringLiteral("missing.jpg"))), 0);
    WriteBytes(Scratch(QStringLiteral("soi-only.jpg")), QByteArray("\xFF\xD8\xFF\xDB\x00", 5));
    EXPECT_EQ(EstimateJpegQuality(Scratch(QStringLiteral("soi-only.jpg"))), 0);

    // A header whose only table has id 3 has no quality to read: no tables, not a table set
    // that no quality fits.
    QByteArray table3("\xFF\xD8\xFF\xDB\x00\x43\x03", 7);
    // The segment length 0x43 is 67: 2 length bytes, 1 precision/id byte (8-bit, id 3), then 64
    // entries, followed by an end-of-image marker.
    table3 += QByteArray(64, '\x10') + QByteArray("\xFF\xD9", 2);
    WriteBytes(Scratch(QStringLiteral("table3.jpg")), table3);
    EXPECT_FALSE(ReadQuantTables(Scratch(QStringLiteral("table3.jpg"))).has_value());
    EXPECT_EQ(EstimateJpegQuality(Scratch(QStringLiteral("table3.jpg"))), 0);
    // An empty table segment, and the file ending inside a marker.
    WriteBytes(Scratch(QStringLiteral("empty-dqt.jpg")),
               QByteArray("\xFF\xD8\xFF\xDB\x00\x02\xFF", 7));
    EXPECT_FALSE(ReadQuantTables(Scratch(QStringLiteral("empty-dqt.jpg"))).has_value());
}
