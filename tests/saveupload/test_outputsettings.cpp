/*
 * Tests how output settings for saving and for uploading are read from and written to the
 * program's ini file, and how a set of settings becomes a one-line summary. Save and Upload have
 * their own sections and defaults, while the credits sit in one shared Credits section that both
 * read. Values edited by hand are clamped into range, and values that can't be read fall back to
 * the destination's default. Reading with no file writes nothing.
 */
#include <QFile>

#include "core/btconfig.h"
#include "core/datafolder.h"
#include "saveupload/engine/outputsettingsfile.h"
#include "saveupload/engine/outputsummary.h"
#include "support/tempdata.h"

using namespace imaging;

namespace {

// DataFolder is joined with no separator, so it must end with one.
QString IniPath() {
    return DataFolder() + QStringLiteral("brontail.ini");
}

// Settings with every field away from its default, so a field that is not kept shows.
TOutputSettings EveryFieldChanged() {
    TOutputSettings s;
    s.Metadata.Keep = TMetadataKeep::CopyrightOnly;
    s.Metadata.RemoveLocation = true;
    s.Metadata.RemoveSerials = true;
    s.Metadata.Artist = QStringLiteral("Jane Doe");
    // The {date:yyyy} placeholder is stored as written and must come back unchanged.
    s.Metadata.Copyright = QStringLiteral("\u00a9 {date:yyyy} Jane Doe");
    s.Metadata.Credit = QStringLiteral("Doe Pictures");
    s.Metadata.Contact = QStringLiteral("jane@example.org");
    s.Colour = TColourMode::KeepProfile;
    // FitInside uses Width and Height, shown in the summary as fit in 1280×720; Edge is not used
    // by it but must still be kept. DontEnlarge false shows as may enlarge.
    s.Size = {.Mode = TSizeMode::FitInside,
              .Edge = 1600,
              .Width = 1280,
              .Height = 720,
              .Megapixels = 12.5,
              .DontEnlarge = false};
    s.Sharpen = TSharpen::High;
    s.LimitKB = 750;
    s.QualityFloor = 42;
    s.Progressive = TProgressive::Off;
    return s;
}

}  // namespace

class OutputSettingsFileTest : public TTempDataTest {};

TEST_F(OutputSettingsFileTest, EachDestinationStartsFromItsOwnDefaults) {
    // A config with no ini file behind it, so each destination gives its own defaults.
    const TBTConfig config;
    EXPECT_EQ(ReadOutputSettings(config, TOutputFor::Save), TOutputSettings());
    const TOutputSettings upload = ReadOutputSettings(config, TOutputFor::Upload);
    EXPECT_EQ(upload, UploadOutputDefaults());
    EXPECT_TRUE(upload.Metadata.RemoveLocation) << "an upload leaves the location out";
    EXPECT_FALSE(ReadOutputSettings(config, TOutputFor::Save).Metadata.RemoveLocation);
    EXPECT_FALSE(QFile::exists(IniPath())) << "reading writes nothing";
}

TEST_F(OutputSettingsFileTest, BothDestinationsComeBackAsTheyWereWrittenAcrossRuns) {
    TOutputSettings save = EveryFieldChanged();
    TOutputSettings upload = TOutputSettings();
    upload.Size.Mode = TSizeMode::Megapixels;
    upload.Size.Megapixels = 0.3;
    upload.Sharpen = TSharpen::Low;
    upload.Progressive = TProgressive::On;
    upload.Metadata.Keep = TMetadataKeep::None;
    // A false against the upload default must survive the reread rather than turn back into the
    // default.
    upload.Metadata.RemoveLocation = false;         // against the upload's own default
    // Credits are stored once for both, so the upload must carry the save's credits, or the reread
    // upload would not equal it.
    upload.Metadata.Artist = save.Metadata.Artist;  // the credits are one for both
    upload.Metadata.Copyright = save.Metadata.Copyright;
    upload.Metadata.Credit = save.Metadata.Credit;
    upload.Metadata.Contact = save.Metadata.Contact;
    {
        // The writing config lives only in this block; the file is read, and read again by a new
        // config, after it is gone.
        TBTConfig config;
        WriteOutputSettings(config, TOutputFor::Save, save, false);
        WriteOutputSettings(config, TOutputFor::Upload, upload, true);
    }
    const QString text = QString::fromUtf8(ReadBytes(IniPath()));
    // Sections and choice words appear as listed, with choices written in lower case.
    for (const char* line : {"[SaveOutput]", "[UploadOutput]", "[Credits]", "Metadata=copyright",
                             "Metadata=none", "Size=fitinside", "Sharpen=high", "Progressive=off",
                             "Colour=keep", "Megapixels=0.3", "Artist=Jane Doe"}) {
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
    }
    const TBTConfig reread;
    EXPECT_EQ(ReadOutputSettings(reread, TOutputFor::Save), save);
    EXPECT_EQ(ReadOutputSettings(reread, TOutputFor::Upload), upload);
}

TEST_F(OutputSettingsFileTest, HandEditedValuesAreHeldToTheirRanges) {
    struct TCase {
        const char* Key;
        const char* Value;
        std::function<bool(const TOutputSettings&)> Holds;
    };
    // Fallback cases compare with d. Each case writes a file with that one key under a lower-case
    // section name, which is still read as the save's.
    const TOutputSettings d;  // the save's defaults
    // Edge, Width and Height are held to 16..65535: spaces are trimmed, and overflow or trailing
    // text gives the default. Megapixels are held to 0.1..500, and nan, inf or a comma gives the
    // default. LimitKB 0 means no limit; below 0 or unreadable becomes 0, otherwise 10..100000.
    // QualityFloor is held to 1..100. Unknown choice words give the default choice, and Size
    // matches LongEdge in any case. For booleans, 0 reads as false while no leaves DontEnlarge on.
    const TCase cases[] = {
        {"Edge", "3", [](auto& s) { return s.Size.Edge == 16; }},
        {"Edge", "70000", [](auto& s) { return s.Size.Edge == 65535; }},
        {"Edge", "99999999999999999999", [&](auto& s) { return s.Size.Edge == d.Size.Edge; }},
        {"Edge", "1600px", [&](auto& s) { return s.Size.Edge == d.Size.Edge; }},
        {"Edge", " 1600 ", [](auto& s) { return s.Size.Edge == 1600; }},
        {"Width", "-5", [](auto& s) { return s.Size.Width == 16; }},
        {"Height", "65536", [](auto& s) { return s.Size.Height == 65535; }},
        {"Megapixels", "0.01", [](auto& s) { return s.Size.Megapixels == 0.1; }},
        {"Megapixels", "1e9", [](auto& s) { return s.Size.Megapixels == 500.0; }},
        {"Megapixels", "nan", [&](auto& s) { return s.Size.Megapixels == d.Size.Megapixels; }},
        {"Megapixels", "inf", [&](auto& s) { return s.Size.Megapixels == d.Size.Megapixels; }},
        {"Megapixels", "2,5", [&](auto& s) { return s.Size.Megapixels == d.Size.Megapixels; }},
        {"LimitKB", "0", [](auto& s) { return s.LimitKB == 0; }},
        {"LimitKB", "-20", [](auto& s) { return s.LimitKB == 0; }},
        {"LimitKB", "3", [](auto& s) { return s.LimitKB == 10; }},
        {"LimitKB", "250000", [](auto& s) { return s.LimitKB == 100000; }},
        {"LimitKB", "lots", [](auto& s) { return s.LimitKB == 0; }},
        {"QualityFloor", "0", [](auto& s) { return s.QualityFloor == 1; }},
        {"QualityFloor", "101", [](auto& s) { return s.QualityFloor == 100; }},
        {"Size", "LongEdge", [](auto& s) { return s.Size.Mode == TSizeMode::LongEdge; }},
        {"Size", "huge", [](auto& s) { return s.Size.Mode == TSizeMode::Original; }},
        {"Colour", "cmyk", [](auto& s) { return s.Colour == TColourMode::ConvertToSrgb; }},
        {"Sharpen", "extreme", [](auto& s) { return s.Sharpen == TSharpen::Off; }},
        {"Progressive", "yes", [](auto& s) { return s.Progressive == TProgressive::Auto; }},
        {"Metadata", "some", [](auto& s) { return s.Metadata.Keep == TMetadataKeep::All; }},
        {"DontEnlarge", "no", [](auto& s) { return s.Size.DontEnlarge; }},
        {"DontEnlarge", "0", [](auto& s) { return !s.Size.DontEnlarge; }},
        {"RemoveSerials", "2", [](auto& s) { return !s.Metadata.RemoveSerials; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        WriteBytes(IniPath(), QByteArray("[saveoutput]\n") + c.Key + "=" + c.Value + "\n");
        const TBTConfig config;
        EXPECT_TRUE(c.Holds(ReadOutputSettings(config, TOutputFor::Save)));
    }

    // A word the program does not know reads as the upload's own default, not the save's.
    WriteBytes(IniPath(), "[UploadOutput]\nRemoveLocation=maybe\nSize=tiny\n");
    const TBTConfig config;
    EXPECT_EQ(ReadOutputSettings(config, TOutputFor::Upload), UploadOutputDefaults());
}

TEST_F(OutputSettingsFileTest, CreditsFromAHandEditedFileAreOneLineOfBoundedLength) {
    // The tab becomes a space and the control character is dropped. 2000 c's are cut to
    // kMaxCreditLength, a missing Credit is empty, and Contact's spaces are trimmed.
    WriteBytes(IniPath(), QByteArray("[Credits]\nArtist=Jane\tDoe\x01\nCopyright=") +
                              QByteArray(2000, 'c') + "\nContact=  j@example.org  \n");
    const TBTConfig config;
    const TMetadataSettings credits = ReadCredits(config);
    EXPECT_EQ(credits.Artist, QStringLiteral("Jane Doe"));
    EXPECT_EQ(credits.Copyright, QString(kMaxCreditLength, QLatin1Char('c')));
    EXPECT_EQ(credits.Credit, QString());
    EXPECT_EQ(credits.Contact, QStringLiteral("j@example.org"));
    // The upload reads the same Credits section.
    EXPECT_EQ(ReadOutputSettings(config, TOutputFor::Upload).Metadata.Artist, credits.Artist);
}

TEST(OutputSummaryTest, NamesWhatIsSetInOneLine) {
    // The summary always names colour and size, then only what differs from the save defaults.
    // Here long edge shows the upload's edge of 2048, and no location comes from the upload
    // default.
    TOutputSettings longEdge = UploadOutputDefaults();
    longEdge.Size.Mode = TSizeMode::LongEdge;
    TOutputSettings none = EveryFieldChanged();
    // With Keep set to None only no metadata is named; the location and serials removal still set
    // are left out, as are the cleared credits.
    none.Metadata.Keep = TMetadataKeep::None;
    none.Metadata.Artist.clear();
    none.Metadata.Copyright.clear();
    none.Metadata.Credit.clear();
    none.Metadata.Contact.clear();
    TOutputSettings mp;
    mp.Size.Mode = TSizeMode::Megapixels;
    mp.Size.Megapixels = 2.5;
    // Standard sharpening, Progressive On and a single credit field each add a part; DontEnlarge
    // at its default adds nothing.
    mp.Sharpen = TSharpen::Standard;
    mp.Progressive = TProgressive::On;
    mp.Metadata.Credit = QStringLiteral("x");
    const struct {
        TOutputSettings Settings;
        const char* Summary;
    } cases[] = {
        {TOutputSettings(), "sRGB \u00b7 original size"},
        {longEdge, "sRGB \u00b7 long edge 2048 \u00b7 no location"},
        {EveryFieldChanged(),
         "own profile \u00b7 fit in 1280\u00d7720 \u00b7 may enlarge \u00b7 copyright only \u00b7 "
         "no location \u00b7 no serials \u00b7 your credits \u00b7 sharpen high \u00b7 at most "
         "750 KB \u00b7 not progressive"},
        {none,
         "own profile \u00b7 fit in 1280\u00d7720 \u00b7 may enlarge \u00b7 no metadata \u00b7 "
         "sharpen high \u00b7 at most 750 KB \u00b7 not progressive"},
        {mp, "sRGB \u00b7 2.5 MP \u00b7 your credits \u00b7 sharpen standard \u00b7 progressive"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputSummary(c.Settings).toStdString(), std::string(c.Summary));
    }
}
