#include <lcms2.h>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <memory>

#include "imaging/export.h"
#include "imaging/exportsize.h"
#include "imaging/picture.h"
#include "imaging/sizelimit.h"
#include "imaging/srgbcolour.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using imaging::TColourMode;
using imaging::TExportRequest;
using imaging::TExportResult;
using imaging::TExportSize;
using imaging::TPicFormat;
using imaging::TSizeMode;

TEST(ExportSizeTest, EachModeKeepsProportionsAndNeverEnlargesWhenTold) {
    const QSize landscape(4000, 3000), portrait(3000, 4000), square(3000, 3000), small(800, 600);
    auto size = [](TSizeMode mode, bool dontEnlarge) {
        TExportSize s;
        s.Mode = mode;
        s.Edge = mode == TSizeMode::ShortEdge ? 1080 : 2048;
        s.Width = 1920;
        s.Height = 1080;
        s.Megapixels = 2.0;
        s.DontEnlarge = dontEnlarge;
        return s;
    };
    const struct {
        TSizeMode mode;
        QSize source;
        bool dontEnlarge;
        QSize expected;
    } cases[] = {
        {TSizeMode::Original, landscape, true, landscape},
        {TSizeMode::LongEdge, landscape, true, {2048, 1536}},
        {TSizeMode::LongEdge, portrait, true, {1536, 2048}},
        {TSizeMode::LongEdge, square, true, {2048, 2048}},
        {TSizeMode::LongEdge, small, true, small},
        {TSizeMode::LongEdge, small, false, {2048, 1536}},
        {TSizeMode::ShortEdge, landscape, true, {1440, 1080}},
        {TSizeMode::ShortEdge, portrait, true, {1080, 1440}},
        {TSizeMode::ShortEdge, square, true, {1080, 1080}},
        {TSizeMode::ShortEdge, small, true, small},
        {TSizeMode::ShortEdge, small, false, {1440, 1080}},
        {TSizeMode::FitInside, landscape, true, {1440, 1080}},
        {TSizeMode::FitInside, portrait, true, {810, 1080}},
        {TSizeMode::FitInside, square, true, {1080, 1080}},
        {TSizeMode::FitInside, {4000, 1000}, true, {1920, 480}},  // the width bounds it
        {TSizeMode::FitInside, small, true, small},
        {TSizeMode::FitInside, small, false, {1440, 1080}},
        {TSizeMode::Megapixels, landscape, true, {1633, 1225}},
        {TSizeMode::Megapixels, portrait, true, {1225, 1633}},
        {TSizeMode::Megapixels, square, true, {1414, 1414}},
        {TSizeMode::Megapixels, small, true, small},
        {TSizeMode::Megapixels, small, false, {1633, 1225}},
        {TSizeMode::LongEdge, {4000, 2999}, true, {2048, 1535}},  // 1535.49: to the nearest
        {TSizeMode::LongEdge, {4000, 2998}, true, {2048, 1535}},  // 1534.98
        {TSizeMode::LongEdge, {100000, 10}, true, {2048, 1}},     // never below one pixel
    };
    for (const auto& c : cases) {
        EXPECT_EQ(imaging::ExportTarget(c.source, size(c.mode, c.dontEnlarge)), c.expected)
            << static_cast<int>(c.mode) << " " << c.source.width() << "x" << c.source.height()
            << (c.dontEnlarge ? " don't enlarge" : "");
    }
    // A figure of zero asks for nothing.
    TExportSize none = size(TSizeMode::LongEdge, false);
    none.Edge = 0;
    EXPECT_EQ(imaging::ExportTarget(landscape, none), landscape);
}

// A codec whose files do not shrink steadily with the quality: the search still returns a
// quality that fits with the one above it too big, in the few encodes it promises.
TEST(SizeLimitTest, BisectionEndsOnAFitWithTheNextQualityTooBig) {
    auto sizeAt = [](int q) { return 1000 + q * 40 + ((q % 7) * 90); };
    for (const int limit : {1500, 3000, 4200, 5000}) {
        for (const auto& [asked, floor] :
             {std::pair{90, 60}, std::pair{100, 1}, std::pair{75, 70}}) {
            std::vector<int> tried;
            const imaging::TFitted fitted = imaging::FitInLimit(
                [&](int q, QString*) {
                    tried.push_back(q);
                    return QByteArray(sizeAt(q), 'x');
                },
                asked, floor, limit);
            const int most = 2 + static_cast<int>(std::ceil(std::log2(asked - floor)));
            EXPECT_LE(fitted.Encodes, most) << limit << " " << asked;
            EXPECT_EQ(fitted.Encodes, static_cast<int>(tried.size()));
            if (sizeAt(floor) > limit && sizeAt(asked) > limit) {
                EXPECT_FALSE(fitted.Fits()) << limit;
                continue;
            }
            ASSERT_TRUE(fitted.Fits()) << limit << " " << asked;
            EXPECT_LE(fitted.Bytes.size(), limit);
            EXPECT_EQ(fitted.Bytes.size(), sizeAt(fitted.Quality));
            EXPECT_GE(fitted.Quality, floor);
            EXPECT_LE(fitted.Quality, asked);
            if (fitted.Quality < asked) {
                EXPECT_GT(sizeAt(fitted.Quality + 1), limit) << limit << " " << fitted.Quality;
            }
        }
    }
    // A failing encode is a failure with its reason, not a photo that does not fit.
    const imaging::TFitted broken = imaging::FitInLimit(
        [](int, QString* error) {
            *error = QStringLiteral("disk on fire");
            return QByteArray();
        },
        90, 60, 1000);
    EXPECT_FALSE(broken.Fits());
    EXPECT_EQ(broken.Error, QStringLiteral("disk on fire"));
}

namespace {

// ---------------------------------------------------------------- colour measurement (lcms2)

struct TProfileHandle {
    cmsHPROFILE P;
    explicit TProfileHandle(cmsHPROFILE p) : P(p) {}
    ~TProfileHandle() {
        if (P) {
            cmsCloseProfile(P);
        }
    }
};

// Display P3 as published: DCI-P3 primaries, D65 white, sRGB's curve. Debian ships no such
// profile file, so the test makes one with lcms2.
void WriteDisplayP3Profile(const QString& path) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    TProfileHandle profile(cmsCreateRGBProfile(&d65, &primaries, curves));
    cmsFreeToneCurve(curve);
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "Display P3");
    cmsWriteTag(profile.P, cmsSigProfileDescriptionTag, mlu);
    cmsMLUfree(mlu);
    ASSERT_TRUE(cmsSaveProfileToFile(profile.P, QFile::encodeName(path).constData()));
}

cmsCIELab LabOfSrgb(QRgb c) {
    TProfileHandle srgb(cmsCreate_sRGBProfile());
    TProfileHandle lab(cmsCreateLab4Profile(nullptr));
    cmsHTRANSFORM t = cmsCreateTransform(srgb.P, TYPE_RGB_8, lab.P, TYPE_Lab_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, 0);
    const cmsUInt8Number rgb[3] = {static_cast<cmsUInt8Number>(qRed(c)),
                                   static_cast<cmsUInt8Number>(qGreen(c)),
                                   static_cast<cmsUInt8Number>(qBlue(c))};
    cmsCIELab out{};
    cmsDoTransform(t, rgb, &out, 1);
    cmsDeleteTransform(t);
    return out;
}

// CIEDE2000 between two sRGB colours.
double DeltaE2000(QRgb a, QRgb b) {
    const cmsCIELab la = LabOfSrgb(a);
    const cmsCIELab lb = LabOfSrgb(b);
    return cmsCIE2000DeltaE(&la, &lb, 1, 1, 1);
}

// The profile embedded in a file, as exiftool extracts it.
QByteArray EmbeddedProfile(const QString& path) {
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), path});
    EXPECT_TRUE(exiftool.waitForFinished(60000));
    return exiftool.readAllStandardOutput();
}

// Whether a profile turns every colour as lcms2's own sRGB does, within a level.
bool ActsAsSrgb(const QByteArray& icc) {
    TProfileHandle from(
        cmsOpenProfileFromMem(icc.constData(), static_cast<cmsUInt32Number>(icc.size())));
    TProfileHandle srgb(cmsCreate_sRGBProfile());
    if (!from.P) {
        return false;
    }
    cmsHTRANSFORM t =
        cmsCreateTransform(from.P, TYPE_RGB_8, srgb.P, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (!t) {
        return false;
    }
    int worst = 0;
    for (int v = 0; v < 256 * 256 * 256; v += 4099) {
        const cmsUInt8Number in[3] = {static_cast<cmsUInt8Number>(v >> 16),
                                      static_cast<cmsUInt8Number>(v >> 8),
                                      static_cast<cmsUInt8Number>(v)};
        cmsUInt8Number out[3];
        cmsDoTransform(t, in, out, 1);
        for (int k = 0; k < 3; ++k) {
            worst = std::max(worst, std::abs(int(in[k]) - int(out[k])));
        }
    }
    cmsDeleteTransform(t);
    return worst <= 1;
}

// ---------------------------------------------------------------- test photos

// Flat patches of known sRGB colours, inside sRGB's gamut, in a row.
const QRgb kPatches[] = {qRgb(200, 40, 40),   qRgb(40, 160, 60),   qRgb(50, 60, 200),
                         qRgb(224, 172, 140), qRgb(128, 128, 128), qRgb(230, 210, 60),
                         qRgb(20, 20, 20),    qRgb(245, 245, 245)};
constexpr int kPatch = 48;

QImage PatchImage() {
    QImage image(kPatch * static_cast<int>(std::size(kPatches)), kPatch, QImage::Format_RGB32);
    QPainter painter(&image);
    for (size_t i = 0; i < std::size(kPatches); ++i) {
        painter.fillRect(static_cast<int>(i) * kPatch, 0, kPatch, kPatch, QColor(kPatches[i]));
    }
    return image;
}

// The mean colour of patch i's middle, away from edges a codec blurs.
QRgb PatchColour(const QImage& image, size_t i) {
    const int x0 = static_cast<int>(i) * kPatch + kPatch / 4;
    qint64 sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = kPatch / 4; y < 3 * kPatch / 4; ++y) {
        for (int x = x0; x < x0 + kPatch / 2; ++x) {
            const QRgb p = image.pixel(x, y);
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++n;
        }
    }
    return qRgb(static_cast<int>((sum[0] + n / 2) / n), static_cast<int>((sum[1] + n / 2) / n),
                static_cast<int>((sum[2] + n / 2) / n));
}

const char* const kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// An image saved into the colour space of `profile` by the vips tool, the profile embedded.
void WriteInProfile(const QImage& image, const QString& path, const QString& profile,
                    const QString& options) {
    const QString png = path + QStringLiteral(".src.png");
    ASSERT_TRUE(image.save(png, "PNG"));
    RunTool(QStringLiteral("vips"), {QStringLiteral("icc_transform"), png, path + options, profile,
                                     QStringLiteral("--input-profile"), QStringLiteral("srgb"),
                                     QStringLiteral("--intent"), QStringLiteral("relative")});
    QFile::remove(png);
}

QString ExifTool(const QStringList& args) {
    return RunTool(QStringLiteral("exiftool"), args).trimmed();
}

}  // namespace

class ExportTest : public TTempDataTest {
protected:
    // Runs the export and writes its file to `name` in the scratch folder.
    QString Export(TExportRequest request, const QString& name, TExportResult* out = nullptr) {
        const TExportResult result = imaging::ExportPhoto(request);
        EXPECT_TRUE(result.Ok()) << result.Error.toStdString();
        const QString path = Scratch(QStringLiteral("out/") + name);
        WriteBytes(path, result.Bytes);
        if (out) {
            *out = result;
        }
        return path;
    }
};

// Wide-gamut photos of known colours saved as sRGB: every patch within ΔE2000 2 of the colour
// it was made from, and the file's profile is sRGB, a compact one.
TEST_F(ExportTest, AdobeRgbAndDisplayP3PhotosComeOutInSrgb) {
    const QString p3 = Scratch(QStringLiteral("DisplayP3.icc"));
    WriteDisplayP3Profile(p3);
    const struct {
        const char* name;
        QString profile;
        const char* options;
        const char* description;
    } cases[] = {
        {"adobe.jpg", QString::fromLatin1(kAdobeRgb), "[Q=98,subsample_mode=off]", "Adobe"},
        {"p3.heic", p3, "[Q=96]", "Display P3"}};
    for (const auto& c : cases) {
        const QString source = Scratch(QStringLiteral("in/") + QString::fromLatin1(c.name));
        WriteInProfile(PatchImage(), source, c.profile, QString::fromLatin1(c.options));
        ASSERT_TRUE(ExifTool({QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), source})
                        .contains(QLatin1String(c.description)))
            << c.name << " carries its own profile";
        const QImage asStored = DecodedByVipsTool(source);
        double before = 0;
        for (size_t i = 0; i < std::size(kPatches); ++i) {
            before = std::max(before, DeltaE2000(PatchColour(asStored, i), kPatches[i]));
        }
        EXPECT_GT(before, 3) << c.name << ": read as sRGB, its colours are off";

        TExportRequest request;
        request.Path = source;
        request.Format = TPicFormat::Jpeg;
        request.Quality = 95;
        const QString out = Export(request, QFileInfo(source).baseName() + QStringLiteral(".jpg"));
        const QImage decoded = DecodedByVipsTool(out);
        for (size_t i = 0; i < std::size(kPatches); ++i) {
            const QRgb got = PatchColour(decoded, i);
            EXPECT_LE(DeltaE2000(got, kPatches[i]), 2.0)
                << c.name << " patch " << i << ": " << QColor(got).name().toStdString() << " for "
                << QColor(kPatches[i]).name().toStdString();
        }
        const QByteArray icc = EmbeddedProfile(out);
        EXPECT_TRUE(ActsAsSrgb(icc)) << c.name;
        EXPECT_LE(icc.size(), 1200) << c.name << ": a compact profile";
        EXPECT_EQ(ExifTool({QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), out}),
                  QStringLiteral("sRGB"));
    }
}

// "Keep the photo's profile" keeps pixels and profile; a photo without a profile is taken as
// sRGB and left as it is, no profile added.
TEST_F(ExportTest, KeptProfilesAndPhotosWithoutOneAreLeftAsTheyAre) {
    const QString adobe = Scratch(QStringLiteral("in/adobe.png"));
    WriteInProfile(PatchImage(), adobe, QString::fromLatin1(kAdobeRgb), QString());
    const QString plain = Scratch(QStringLiteral("in/plain.png"));
    ASSERT_TRUE(PatchImage().save(plain, "PNG"));
    EXPECT_FALSE(imaging::IsForeignProfile(imaging::CompactSrgbProfile()));
    EXPECT_TRUE(ActsAsSrgb(imaging::CompactSrgbProfile()));

    TExportRequest keep;
    keep.Path = adobe;
    keep.Format = TPicFormat::Png;
    keep.Output.Colour = TColourMode::KeepProfile;
    keep.Output.Sharpen = imaging::TSharpen::Off;
    const QString kept = Export(keep, QStringLiteral("kept.png"));
    EXPECT_EQ(GapBetween(DecodedByVipsTool(kept), DecodedByVipsTool(adobe)).Max, 0);
    EXPECT_TRUE(ExifTool({QStringLiteral("-s3"), QStringLiteral("-ProfileDescription"), kept})
                    .contains(QLatin1String("Adobe")));

    TExportRequest convert;
    convert.Path = plain;
    convert.Format = TPicFormat::Png;
    convert.Output.Size.Mode = TSizeMode::LongEdge;
    convert.Output.Size.Edge = 192;  // written anew
    const QString out = Export(convert, QStringLiteral("plain.png"));
    EXPECT_TRUE(EmbeddedProfile(out).isEmpty());
    imaging::TPicture reference;
    ASSERT_TRUE(reference.Load(plain));
    reference.Resample(192, -1);
    EXPECT_EQ(GapBetween(DecodedByVipsTool(out), reference.ToQImage()).Max, 0);
}

namespace {

// Another team draws the real marks; this one draws a square a quarter of the photo's size,
// an eighth in from its top left corner, in one colour.
class TSquareMarks : public TMarkSource {
public:
    explicit TSquareMarks(QRgb colour) : FColour(colour) {}
    std::vector<TPhotoOverlay> OverlaysFor(const QImage& photo, QString*) const override {
        QImage mark(std::max(1, photo.width() / 4), std::max(1, photo.height() / 4),
                    QImage::Format_ARGB32_Premultiplied);
        mark.fill(FColour);
        TPhotoOverlay overlay;
        overlay.Image = mark;
        overlay.Pos = QPoint(photo.width() / 8, photo.height() / 8);
        return {overlay};
    }

private:
    QRgb FColour;
};

// A watermarked copy of `base` as Apply makes one, and the record of how it was made.
std::shared_ptr<TMarkedFrom> MarkCopy(const QString& base, const QString& copy, QRgb colour,
                                      bool canRedraw) {
    auto marks = std::make_shared<TMarkedFrom>();
    auto source = std::make_shared<TSquareMarks>(colour);
    imaging::TPicture picture;
    EXPECT_TRUE(picture.Load(base));
    marks->Overlays = source->OverlaysFor(picture.ToQImage(), nullptr);
    EXPECT_TRUE(picture.ComposeOver(marks->Overlays));
    EXPECT_TRUE(picture.Save(copy, 95));
    marks->Base = base;
    marks->BaseStamp = StampOf(base);
    marks->Copy = copy;
    marks->CopyStamp = StampOf(copy);
    if (canRedraw) {
        marks->Source = source;
    }
    return marks;
}

}  // namespace

// The marks are drawn after the conversion to sRGB: a white mark stays (255,255,255) and a
// blue one keeps its very values, over an Adobe RGB photo whose own colours are converted.
TEST_F(ExportTest, MarksKeepTheirColoursInTheOutputsSpace) {
    const QString base = Scratch(QStringLiteral("in/adobe.png"));
    WriteInProfile(PatchImage(), base, QString::fromLatin1(kAdobeRgb), QString());
    for (const QRgb colour : {qRgb(255, 255, 255), qRgb(30, 144, 255)}) {
        const QString copy = Scratch(QStringLiteral("in/adobe_marked.jpg"));
        TExportRequest request;
        request.Path = copy;
        request.Marks = MarkCopy(base, copy, colour, true);
        request.Format = TPicFormat::Png;
        const QImage out = DecodedByVipsTool(Export(request, QStringLiteral("marked.png")));
        const QRect mark(out.width() / 8, out.height() / 8, out.width() / 4, out.height() / 4);
        for (const QPoint p : {mark.topLeft(), mark.center(), mark.bottomRight()}) {
            EXPECT_EQ(out.pixel(p), colour) << QColor(out.pixel(p)).name().toStdString();
        }
        // Past the mark the photo is converted: the last patch but one, near black.
        EXPECT_LE(DeltaE2000(PatchColour(out, 6), kPatches[6]), 2.0);
    }
}

// Sized for the output, the marks are drawn as they would be on a photo resized before
// Apply: the same pixels as the resize of the Import/Edit page followed by the marks. Marks
// that cannot be drawn again scale with the photo they are on.
TEST_F(ExportTest, MarksAreDrawnAgainForTheOutputSize) {
    const QString base = Scratch(QStringLiteral("in/base.png"));
    ASSERT_TRUE(PatternImage(640, 480).save(base, "PNG"));
    const TSquareMarks marks(qRgb(250, 250, 250));
    for (const bool canRedraw : {true, false}) {
        const QString copy = Scratch(QStringLiteral("in/base_marked.png"));
        TExportRequest request;
        request.Path = copy;
        request.LoadBy = imaging::TLoadBy::Extension;
        request.Marks = MarkCopy(base, copy, qRgb(250, 250, 250), canRedraw);
        request.Format = TPicFormat::Png;
        request.Output.Size.Mode = TSizeMode::LongEdge;
        request.Output.Size.Edge = 250;
        TExportResult result;
        const QImage out = DecodedByVipsTool(Export(request, QStringLiteral("small.png"), &result));
        ASSERT_EQ(out.size(), QSize(250, 188));
        EXPECT_EQ(result.Pixels, QSize(250, 188));

        imaging::TPicture resized;
        ASSERT_TRUE(resized.Load(canRedraw ? base : copy));
        resized.Resample(250, 188);
        QImage expected = resized.ToQImage().convertToFormat(QImage::Format_RGB32);
        if (canRedraw) {
            DrawOverlays(expected, expected.rect(), marks.OverlaysFor(expected, nullptr));
        }
        EXPECT_EQ(GapBetween(out, expected).Max, 0) << (canRedraw ? "drawn again" : "scaled");
    }
}

// Each level sharpens more than the one below it, after the resample: across a step from
// grey 80 to grey 170 the undershoot and overshoot grow level by level, and beyond what the
// resample's own ringing gives.
TEST_F(ExportTest, SharpeningLevelsSteepenEdgesInTurn) {
    QImage step(800, 600, QImage::Format_RGB32);
    step.fill(qRgb(80, 80, 80));
    QPainter(&step).fillRect(400, 0, 400, 600, QColor(170, 170, 170));
    const QString source = Scratch(QStringLiteral("in/step.png"));
    ASSERT_TRUE(step.save(source, "PNG"));
    int lastLow = 256;
    int lastHigh = -1;
    for (const auto level : {imaging::TSharpen::Off, imaging::TSharpen::Low,
                             imaging::TSharpen::Standard, imaging::TSharpen::High}) {
        TExportRequest request;
        request.Path = source;
        request.Format = TPicFormat::Png;
        request.Output.Size.Mode = TSizeMode::LongEdge;
        request.Output.Size.Edge = 400;
        request.Output.Sharpen = level;
        const QImage out = DecodedByVipsTool(
            Export(request, QStringLiteral("s%1.png").arg(static_cast<int>(level))));
        ASSERT_EQ(out.size(), QSize(400, 300));
        int low = 255;
        int high = 0;
        for (int x = 0; x < out.width(); ++x) {
            low = std::min(low, qGray(out.pixel(x, 150)));
            high = std::max(high, qGray(out.pixel(x, 150)));
        }
        EXPECT_LT(low, lastLow) << "level " << static_cast<int>(level);
        EXPECT_GT(high, lastHigh) << "level " << static_cast<int>(level);
        lastLow = low;
        lastHigh = high;
    }
    EXPECT_GT(lastLow, 30) << "no halo deeper than the step's own height";
}

// Detail a codec cannot make small: a gradient under fine noise.
QImage NoisyImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 26) - 32;
            image.setPixel(x, y,
                           qRgb(std::clamp(x * 255 / width + noise, 0, 255),
                                std::clamp(y * 255 / height - noise, 0, 255),
                                std::clamp(128 + noise, 0, 255)));
        }
    }
    return image;
}

// Under a size limit every file fits and the quality above the one taken does not; a photo
// that cannot fit even at the floor is a failure with a sentence, never a ruined file.
TEST_F(ExportTest, LimitedFilesFitAtTheHighestQualityThatDoes) {
    const QString source = Scratch(QStringLiteral("in/photo.png"));
    ASSERT_TRUE(NoisyImage(600, 400).save(source, "PNG"));
    for (const TPicFormat format : {TPicFormat::Jpeg, TPicFormat::Webp}) {
        for (const int limitKB : {40, 80}) {
            TExportRequest request;
            request.Path = source;
            request.Format = format;
            request.Quality = 95;
            request.Output.LimitKB = limitKB;
            request.Output.QualityFloor = 20;
            const TExportResult fitted = imaging::ExportPhoto(request);
            ASSERT_TRUE(fitted.Ok()) << fitted.Error.toStdString();
            EXPECT_LE(fitted.Bytes.size(), limitKB * 1024);
            ASSERT_LT(fitted.Quality, 95) << "the limit bites at this size";
            EXPECT_GE(fitted.Quality, 20);
            TExportRequest above = request;
            above.Output.LimitKB = 0;
            above.Quality = fitted.Quality + 1;
            const TExportResult next = imaging::ExportPhoto(above);
            ASSERT_TRUE(next.Ok());
            EXPECT_GT(next.Bytes.size(), limitKB * 1024)
                << static_cast<int>(format) << " at " << fitted.Quality + 1;
            // The file written is the one measured.
            const QString path = Scratch(QStringLiteral("out/fit.bin"));
            WriteBytes(path, fitted.Bytes);
            EXPECT_EQ(imaging::FormatFromContent(path), format);
        }
        TExportRequest tiny;
        tiny.Path = source;
        tiny.Format = format;
        tiny.Output.LimitKB = 2;
        tiny.Output.QualityFloor = 60;
        const TExportResult refused = imaging::ExportPhoto(tiny);
        EXPECT_FALSE(refused.Ok());
        EXPECT_EQ(refused.Error,
                  QStringLiteral("photo.png does not fit in 2 KB even at quality 60"));
    }
}

// Progressive scans and full-resolution colour, as an independent reader sees them.
TEST_F(ExportTest, ProgressiveAndChromaFollowTheSettings) {
    const struct {
        int width;
        imaging::TProgressive progressive;
        int quality;
        const char* process;
        const char* subsampling;
    } cases[] = {
        {2048, imaging::TProgressive::Auto, 90, "Progressive", "4:4:4"},
        {2049, imaging::TProgressive::Auto, 89, "Baseline", "4:2:0"},
        {2049, imaging::TProgressive::On, 95, "Progressive", "4:4:4"},
        {600, imaging::TProgressive::Off, 60, "Baseline", "4:2:0"},
    };
    for (const auto& c : cases) {
        const QString source = Scratch(QStringLiteral("in/w%1.png").arg(c.width));
        ASSERT_TRUE(PatternImage(c.width, 64).save(source, "PNG"));
        TExportRequest request;
        request.Path = source;
        request.Format = TPicFormat::Jpeg;
        request.Quality = c.quality;
        request.Output.Progressive = c.progressive;
        const QString out = Export(request, QStringLiteral("w%1.jpg").arg(c.width));
        const QString read = ExifTool({QStringLiteral("-s3"), QStringLiteral("-EncodingProcess"),
                                       QStringLiteral("-YCbCrSubSampling"), out});
        EXPECT_TRUE(read.contains(QLatin1String(c.process)))
            << c.width << ": " << read.toStdString();
        EXPECT_TRUE(read.contains(QLatin1String(c.subsampling)))
            << c.width << ": " << read.toStdString();
    }
}

// A change of metadata alone keeps the JPEG's encoded pixels: no second loss.
TEST_F(ExportTest, AMetadataChangeAloneKeepsTheEncodedPixels) {
    const QString source = Scratch(QStringLiteral("in/j.jpg"));
    WritePattern(source, 320, 240, 85);
    TExportRequest request;
    request.Path = source;
    request.Format = TPicFormat::Jpeg;
    request.Quality = 85;
    request.Output.Metadata.RemoveLocation = true;
    EXPECT_TRUE(imaging::OutputChanges(source, TPicFormat::Jpeg, request.Output));
    TExportResult result;
    const QString out = Export(request, QStringLiteral("j.jpg"), &result);
    EXPECT_EQ(result.Quality, 85);
    EXPECT_EQ(GapBetween(DecodedByVipsTool(out), DecodedByVipsTool(source)).Max, 0);

    imaging::TOutputSettings nothing;
    EXPECT_FALSE(imaging::OutputChanges(source, TPicFormat::Jpeg, nothing));
    nothing.Size.Mode = TSizeMode::LongEdge;
    nothing.Size.Edge = 1000;  // larger: not enlarged, so no change
    EXPECT_FALSE(imaging::OutputChanges(source, TPicFormat::Jpeg, nothing));
    nothing.Size.Edge = 160;
    EXPECT_TRUE(imaging::OutputChanges(source, TPicFormat::Jpeg, nothing));
}

// The image libraries' failures come back as a reason, never as an exception.
TEST_F(ExportTest, AFileThatIsNoPictureIsAReason) {
    const QString broken = Scratch(QStringLiteral("in/broken.jpg"));
    WriteBytes(broken, QByteArray("\xff\xd8\xff\xe0 not really", 16));
    TExportRequest request;
    request.Path = broken;
    request.Output.Size.Mode = TSizeMode::LongEdge;
    request.Output.Size.Edge = 100;
    const TExportResult result = imaging::ExportPhoto(request);
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(result.Error.contains(QLatin1String("broken.jpg"))) << result.Error.toStdString();
}
