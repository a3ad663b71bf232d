/*
 * Checks WriteOutputMetadata, which rewrites an encoded output image's bytes in place with
 * metadata drawn from the source photo and from user settings. Each test builds a photo with
 * exiv2, exiftool or vips, passes the output bytes through the function, writes the result to a
 * scratch file and reads every tag back as exiftool JSON. Text and KeysMatching turn that JSON
 * into strings that are compared with the expected values. A parameterised suite crosses three
 * output formats with six keep/remove choices; the fixed tests cover contact routing, IPTC length
 * limits, PNG text chunks, Latin-1 IPTC, failure reporting, other source formats and oversized
 * XMP.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include "imaging/formats.h"
#include "imaging/metadataout.h"
#include "support/imagemaker.h"
#include "support/tempdata.h"

using namespace imaging;

namespace {

// Written into the camera photo and later expected back verbatim, so a single constant serves as
// both input and expected value.
const QString kOwner = QStringLiteral("Photo Owner");
const QString kOwnerRights = QStringLiteral("(c) Photo Owner");
const QString kTitle = QStringLiteral("Garden at home");
// Size of the encoded output; every test expects ExifImageWidth/Height to read these numbers, not
// the photo's stale 4000x3000.
const QSize kPixels(64, 48);

// Returns the program's stdout; a timeout or nonzero exit only records a non-fatal failure
// carrying stderr, so callers still get whatever output exists (possibly empty) and the test goes
// on.
QByteArray ToolBytes(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // 120000 ms is two minutes; a program that fails to start also makes waitForFinished return
    // false.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0)
        << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Every tag exiftool finds in the file, keyed "Group:Tag" (IFD0:Artist, XMP-dc:Creator,
// IPTC:By-line, GPS:GPSLatitude, ...), numbers as numbers.
QJsonObject ExifTool(const QString& file) {
    // -j gives JSON, -G1 prefixes each tag with its specific group (IFD0, XMP-dc, IPTC), -a keeps
    // duplicate tags from different stores, and -n prints raw numbers, so Orientation reads 1
    // rather than a text label.
    const QByteArray json =
        ToolBytes(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-G1"),
                                               QStringLiteral("-a"), QStringLiteral("-n"), file});
    // exiftool prints a one-element array per file; unparsable or empty output yields an empty
    // array and so an empty object, which the tests catch with ASSERT_FALSE(tags.isEmpty()).
    const QJsonArray all = QJsonDocument::fromJson(json).array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// A tag's value as text; a list of one item (XMP's dc:creator) as that item.
QString Text(const QJsonObject& tags, const char* key) {
    // A missing key gives an undefined value whose variant converts to an empty string, so an
    // absent tag compares equal to QString(); the tests rely on this to assert absence.
    const QJsonValue value = tags.value(QLatin1String(key));
    if (value.isArray()) {
        QStringList items;
        for (const QJsonValue& item : value.toArray()) {
            items << item.toVariant().toString();
        }
        // Several items come back as "A|B", so a doubled creator fails an equality check against a
        // single name.
        return items.join(QLatin1Char('|'));
    }
    // Numbers become text through QVariant, e.g. width 64 becomes "64".
    return value.toVariant().toString();
}

// The keys that match, joined: empty when none does.
std::string KeysMatching(const QJsonObject& tags, const QRegularExpression& pattern) {
    QStringList found;
    // QJsonObject iterates its keys in sorted order, so the joined string is stable and names the
    // offending tags in a failure message.
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (pattern.match(it.key()).hasMatch()) {
            found << it.key();
        }
    }
    return found.join(QStringLiteral(", ")).toStdString();
}

// Where a photo was taken, in whatever store and name exiftool shows it.
const QRegularExpression kPlaceTag(
    QStringLiteral("^GPS:|:GPS|:(City|Sub-location|Province-State|Country-PrimaryLocationName|"
                   "Country-PrimaryLocationCode|Country|CountryCode|State|Location|"
                   "LocationShown.*|LocationCreated.*)$"));
// Unanchored and case-insensitive, so it also catches LensSerialNumber, BodySerialNumber and
// Canon:SerialNumber in any group.
const QRegularExpression kSerialTag(QStringLiteral("SerialNumber|SerialNO"),
                                    QRegularExpression::CaseInsensitiveOption);
// IFD1 is EXIF's thumbnail directory; any key from it, or any embedded thumbnail or preview image,
// means a preview of the unprocessed photo went out.
const QRegularExpression kPreviewTag(
    QStringLiteral("^IFD1:|ThumbnailImage|PreviewImage|PhotoshopThumbnail"));

// A camera photo as a careless upload would publish it: GPS and places in EXIF, XMP and IPTC,
// the body's and lens' serials in EXIF, XMP and a Canon maker note, title and owner in all
// three, a turned orientation, stale pixel dimensions, and thumbnails in EXIF and in
// Photoshop's resources beside the IPTC.
void WriteCameraPhoto(const QString& path, const QString& thumbPath) {
    // The main picture at kPixels, plus a 16x12 picture that is embedded below as both the EXIF
    // and the Photoshop thumbnail.
    WritePattern(path, kPixels.width(), kPixels.height());
    WritePattern(thumbPath, 16, 12);
    // exiftool cannot start a maker note; exiv2 writes one where the make says whose it is.
    RunTool(
        QStringLiteral("exiv2"),
        {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Ascii Canon"),
         QStringLiteral("-M"), QStringLiteral("set Exif.Canon.SerialNumber Long 8844221"), path});
    // "#=" writes the raw number 6 as Orientation, "<=" loads a tag's value from the thumbnail
    // file, and CodedCharacterSet=UTF8 marks the IPTC text as UTF-8.
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"),
             QStringLiteral("-overwrite_original"),
             QStringLiteral("-IPTC:CodedCharacterSet=UTF8"),
             QStringLiteral("-EXIF:Model=Canon EOS R5"),
             QStringLiteral("-EXIF:Orientation#=6"),
             QStringLiteral("-XMP-tiff:Orientation#=6"),
             QStringLiteral("-ExifIFD:ExifImageWidth=4000"),
             QStringLiteral("-ExifIFD:ExifImageHeight=3000"),
             QStringLiteral("-GPSLatitude=48.137"),
             QStringLiteral("-GPSLatitudeRef=N"),
             QStringLiteral("-GPSLongitude=11.575"),
             QStringLiteral("-GPSLongitudeRef=E"),
             QStringLiteral("-GPSAltitude=519"),
             QStringLiteral("-XMP-exif:GPSLatitude=48.137 N"),
             QStringLiteral("-XMP-exif:GPSLongitude=11.575 E"),
             QStringLiteral("-IPTC:City=Munich"),
             QStringLiteral("-IPTC:Sub-location=Garden"),
             QStringLiteral("-IPTC:Province-State=Bavaria"),
             QStringLiteral("-IPTC:Country-PrimaryLocationName=Germany"),
             QStringLiteral("-IPTC:Country-PrimaryLocationCode=DEU"),
             QStringLiteral("-XMP-photoshop:City=Munich"),
             QStringLiteral("-XMP-photoshop:State=Bavaria"),
             QStringLiteral("-XMP-photoshop:Country=Germany"),
             QStringLiteral("-XMP-iptcCore:Location=Garden"),
             QStringLiteral("-XMP-iptcCore:CountryCode=DEU"),
             QStringLiteral("-XMP-iptcExt:LocationShownCity=Munich"),
             QStringLiteral("-XMP-iptcExt:LocationCreatedCity=Munich"),
             QStringLiteral("-ExifIFD:SerialNumber=BODY123"),
             QStringLiteral("-ExifIFD:LensSerialNumber=LENS456"),
             QStringLiteral("-XMP-aux:SerialNumber=BODY123"),
             QStringLiteral("-XMP-aux:LensSerialNumber=LENS456"),
             QStringLiteral("-XMP-exifEX:BodySerialNumber=BODY123"),
             QStringLiteral("-EXIF:ImageDescription=") + kTitle,
             QStringLiteral("-XMP-dc:Title=") + kTitle,
             QStringLiteral("-IPTC:ObjectName=") + kTitle,
             QStringLiteral("-EXIF:Artist=") + kOwner,
             QStringLiteral("-XMP-dc:Creator=") + kOwner,
             QStringLiteral("-IPTC:By-line=") + kOwner,
             QStringLiteral("-EXIF:Copyright=") + kOwnerRights,
             QStringLiteral("-XMP-dc:Rights=") + kOwnerRights,
             QStringLiteral("-IPTC:CopyrightNotice=") + kOwnerRights,
             QStringLiteral("-ThumbnailImage<=") + thumbPath,
             QStringLiteral("-Photoshop:PhotoshopThumbnail<=") + thumbPath,
             path});
}

// The output as an encoder makes it: sRGB with its profile embedded, and whatever metadata
// the encoder carried over from the photo.
QByteArray EncodedOutput(const QString& photo, const QString& out) {
    // A transform from sRGB to sRGB leaves the colours alone but makes the output embed an sRGB
    // profile; vips picks the output format from the extension of out.
    RunTool(QStringLiteral("vips"),
            {QStringLiteral("icc_transform"), photo, out, QStringLiteral("srgb"),
             QStringLiteral("--input-profile"), QStringLiteral("srgb")});
    return ReadBytes(out);
}

// -b prints the ICC_Profile tag as raw bytes, empty when the file has none, so profiles can be
// compared byte for byte.
QByteArray IccOf(const QString& file) {
    return ToolBytes(QStringLiteral("exiftool"),
                     {QStringLiteral("-b"), QStringLiteral("-ICC_Profile"), file});
}

TMetadataSettings UserFields(TMetadataSettings settings) {
    settings.Artist = QStringLiteral("Jane Doe");
    settings.Copyright = QStringLiteral("© 2026 Jürgen Example");
    settings.Credit = QStringLiteral("Studio Example");
    settings.Contact = QStringLiteral("jane@example.com");
    return settings;
}

// One row of settings for the parameterised test; Name becomes part of the generated test name.
struct TChoice {
    const char* Name;
    TMetadataKeep Keep;
    bool RemoveLocation;
    bool RemoveSerials;
    bool UserFields;
};

// Extension names the scratch files so that vips and exiftool choose the matching writer and
// reader.
struct TFormatCase {
    const char* Name;
    TPicFormat Format;
    const char* Extension;
};

// gtest calls these overloads so a failing row prints its Name instead of a byte dump of the
// struct.
void PrintTo(const TFormatCase& format, std::ostream* out) {
    *out << format.Name;
}

void PrintTo(const TChoice& choice, std::ostream* out) {
    *out << choice.Name;
}

}  // namespace

// Combines the scratch-file fixture with a (format, choice) parameter pair.
class MetadataOutTest : public TTempDataTest,
                        public ::testing::WithParamInterface<std::tuple<TFormatCase, TChoice>> {};

TEST_P(MetadataOutTest, ExiftoolReadsBackWhatWasChosen) {
    const auto& [format, choice] = GetParam();
    const QString photo = Scratch(QStringLiteral("camera.jpg"));
    WriteCameraPhoto(photo, Scratch(QStringLiteral("thumb.jpg")));
    const QByteArray photoBytes = ReadBytes(photo);
    const QString encoded = Scratch(QStringLiteral("encoded.") + format.Extension);
    // These are the encoder's bytes that WriteOutputMetadata rewrites in place; the encoder may
    // already have carried metadata over from the photo.
    QByteArray file = EncodedOutput(photo, encoded);
    const QByteArray icc = IccOf(encoded);
    // Without this guard the later profile comparison could pass by comparing two empty arrays.
    ASSERT_GT(icc.size(), 100) << "the encoder embeds its sRGB profile";

    TMetadataSettings settings;
    settings.Keep = choice.Keep;
    settings.RemoveLocation = choice.RemoveLocation;
    settings.RemoveSerials = choice.RemoveSerials;
    if (choice.UserFields) {
        // Assigning the copy back keeps the Keep and Remove fields just set above.
        settings = UserFields(settings);
    }
    QString error;
    ASSERT_TRUE(WriteOutputMetadata(file, format.Format, photo, settings, kPixels, &error))
        << error.toStdString();
    const QString out = Scratch(QStringLiteral("out.") + format.Extension);
    WriteBytes(out, file);
    const QJsonObject tags = ExifTool(out);
    ASSERT_FALSE(tags.isEmpty());
    // exiftool adds a Warning tag when it meets malformed metadata structures, so its absence
    // shows the written blocks parse cleanly.
    EXPECT_FALSE(tags.contains(QStringLiteral("ExifTool:Warning")))
        << Text(tags, "ExifTool:Warning").toStdString();
    const bool iptc = format.Format != TPicFormat::Webp;  // WebP holds no IPTC
    const bool all = choice.Keep == TMetadataKeep::All;
    const bool rights = choice.Keep != TMetadataKeep::None;

    // The picture stays right whatever goes out.
    EXPECT_EQ(photoBytes, ReadBytes(photo)) << "the photo itself is only read";
    // The metadata rewrite must keep the encoder's profile exactly, neither dropping it nor
    // replacing it with the photo's.
    EXPECT_EQ(IccOf(out), icc) << "the output's own colour profile stays";
    // The photo's Orientation of 6 must not reach the output; every choice, None included, expects
    // an explicit 1 in IFD0.
    EXPECT_EQ(Text(tags, "IFD0:Orientation"), QStringLiteral("1"));
    // XMP may leave orientation out entirely, but if it is present it must also be 1.
    EXPECT_TRUE(Text(tags, "XMP-tiff:Orientation").isEmpty() ||
                Text(tags, "XMP-tiff:Orientation") == QStringLiteral("1"));
    // Holds for every choice: the output states its own 64x48, never the photo's 4000x3000.
    EXPECT_EQ(Text(tags, "ExifIFD:ExifImageWidth"), QString::number(kPixels.width()));
    EXPECT_EQ(Text(tags, "ExifIFD:ExifImageHeight"), QString::number(kPixels.height()));
    // The regex joins any preview keys it finds, so the message names each thumbnail that
    // survived.
    EXPECT_EQ(KeysMatching(tags, kPreviewTag), "") << "no thumbnail of the unmarked photo";

    // Location.
    const std::string places = KeysMatching(tags, kPlaceTag);
    if (choice.RemoveLocation || !all) {
        EXPECT_EQ(places, "");
    } else {
        EXPECT_TRUE(tags.contains(QStringLiteral("GPS:GPSLatitude")));
        EXPECT_TRUE(tags.contains(QStringLiteral("XMP-exif:GPSLatitude")));
        EXPECT_EQ(Text(tags, "XMP-photoshop:City"), QStringLiteral("Munich"));
        EXPECT_EQ(Text(tags, "XMP-iptcExt:LocationShownCity"), QStringLiteral("Munich"));
        // IPTC is checked only for JPEG and PNG.
        if (iptc) {
            EXPECT_EQ(Text(tags, "IPTC:City"), QStringLiteral("Munich"));
        }
    }

    // Serial numbers, the maker note's among them.
    const std::string serials = KeysMatching(tags, kSerialTag);
    // Serials follow the same rule as places: only All with RemoveSerials off keeps them, in every
    // store.
    if (choice.RemoveSerials || !all) {
        EXPECT_EQ(serials, "");
    } else {
        EXPECT_EQ(Text(tags, "ExifIFD:SerialNumber"), QStringLiteral("BODY123"));
        EXPECT_EQ(Text(tags, "ExifIFD:LensSerialNumber"), QStringLiteral("LENS456"));
        EXPECT_EQ(Text(tags, "XMP-aux:SerialNumber"), QStringLiteral("BODY123"));
        // The maker note's Long comes back as a JSON number thanks to -n and is compared
        // numerically.
        EXPECT_EQ(Text(tags, "Canon:SerialNumber").toLongLong(), 8844221);
    }

    // The rest of the photo's own description goes with "all" only.
    EXPECT_EQ(Text(tags, "XMP-dc:Title"), all ? kTitle : QString());
    EXPECT_EQ(Text(tags, "IFD0:ImageDescription"), all ? kTitle : QString());
    EXPECT_EQ(Text(tags, "IFD0:Model"), all ? QStringLiteral("Canon EOS R5") : QString());
    if (iptc) {
        EXPECT_EQ(Text(tags, "IPTC:ObjectName"), all ? kTitle : QString());
    }

    // The author and rights: the user's where given, else the photo's own unless none goes.
    const TMetadataSettings user = UserFields({});
    const QString artist = choice.UserFields ? user.Artist : rights ? kOwner : QString();
    const QString copyright = choice.UserFields ? user.Copyright
                              : rights          ? kOwnerRights
                                                : QString();
    EXPECT_EQ(Text(tags, "IFD0:Artist"), artist);
    EXPECT_EQ(Text(tags, "XMP-dc:Creator"), artist);
    EXPECT_EQ(Text(tags, "IFD0:Copyright"), copyright);
    EXPECT_EQ(Text(tags, "XMP-dc:Rights"), copyright);
    if (iptc) {
        EXPECT_EQ(Text(tags, "IPTC:By-line"), artist);
        EXPECT_EQ(Text(tags, "IPTC:CopyrightNotice"), copyright);
    }
    // With user fields, the credit, a rights-marked flag and the contact sorted into its email
    // field must all appear.
    if (choice.UserFields) {
        EXPECT_EQ(Text(tags, "XMP-photoshop:Credit"), user.Credit);
        // Lowercased so that either capitalisation of the boolean passes.
        EXPECT_EQ(Text(tags, "XMP-xmpRights:Marked").toLower(), QStringLiteral("true"));
        EXPECT_EQ(Text(tags, "XMP-iptcCore:CreatorWorkEmail"), user.Contact);
        if (iptc) {
            EXPECT_EQ(Text(tags, "IPTC:Credit"), user.Credit);
            EXPECT_EQ(Text(tags, "IPTC:Contact"), user.Contact);
        }
    }
}

// Each choice of what to keep, with and without the location, over the three formats; the
// serials and the user's own fields vary between the rows.
INSTANTIATE_TEST_SUITE_P(
    , MetadataOutTest,
    ::testing::Combine(::testing::Values(TFormatCase{"Jpeg", TPicFormat::Jpeg, "jpg"},
                                         TFormatCase{"Png", TPicFormat::Png, "png"},
                                         TFormatCase{"Webp", TPicFormat::Webp, "webp"}),
                       ::testing::Values(TChoice{"All", TMetadataKeep::All, false, false, false},
                                         TChoice{"AllNoPlaceNoSerialsOwnFields", TMetadataKeep::All,
                                                 true, true, true},
                                         TChoice{"CopyrightOnly", TMetadataKeep::CopyrightOnly,
                                                 false, false, false},
                                         TChoice{"CopyrightOnlyNoPlaceOwnFields",
                                                 TMetadataKeep::CopyrightOnly, true, false, true},
                                         TChoice{"None", TMetadataKeep::None, false, false, false},
                                         TChoice{"NoneNoPlaceOwnFields", TMetadataKeep::None, true,
                                                 true, true})),
    [](const auto& info) {
        // Gives names such as "Webp_NoneNoPlaceOwnFields"; gtest accepts only letters, digits and
        // underscores, which these names keep.
        return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
    });

// Fixture for the single-case tests below, which share the scratch-file support only.
class MetadataOutFieldsTest : public TTempDataTest {};

// Each contact string must land in exactly one XMP Creator field chosen by its form, while
// IPTC:Contact receives the text unchanged.
TEST_F(MetadataOutFieldsTest, ContactGoesInTheFieldOfItsKind) {
    const QString photo = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    // The plain JPEG serves as both source photo and encoded output, and Keep is None, so only the
    // user's contact can appear.
    const QByteArray encoded = ReadBytes(photo);
    const struct {
        const char* Contact;
        const char* Tag;
    } cases[] = {
        {"jane@example.com", "XMP-iptcCore:CreatorWorkEmail"},
        {"https://example.com/jane", "XMP-iptcCore:CreatorWorkURL"},
        {"www.example.com", "XMP-iptcCore:CreatorWorkURL"},
        {"+49 (89) 123-456", "XMP-iptcCore:CreatorWorkTelephone"},
        {"Jane Doe, Studio 4, Munich", "XMP-iptcCore:CreatorAddress"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Contact);
        TMetadataSettings settings;
        settings.Keep = TMetadataKeep::None;
        settings.Contact = QString::fromUtf8(c.Contact);
        // A fresh copy each round, since the function rewrites the bytes it is given.
        QByteArray file = encoded;
        QString error;
        ASSERT_TRUE(WriteOutputMetadata(file, TPicFormat::Jpeg, photo, settings, kPixels, &error))
            << error.toStdString();
        // The same scratch path is overwritten on each round.
        const QString out = Scratch(QStringLiteral("contact.jpg"));
        WriteBytes(out, file);
        const QJsonObject tags = ExifTool(out);
        EXPECT_EQ(Text(tags, c.Tag), settings.Contact);
        EXPECT_EQ(Text(tags, "IPTC:Contact"), settings.Contact);
        // The regex finds every XMP-iptcCore:Creator key, and the joined result must equal the one
        // expected tag, so writing the contact into a second field, email and URL for example,
        // fails.
        EXPECT_EQ(KeysMatching(tags, QRegularExpression(QStringLiteral("^XMP-iptcCore:Creator"))),
                  std::string(c.Tag))
            << "one contact field only";
    }
}

// IPTC By-line holds 32 bytes; here é takes bytes 32 and 33 in UTF-8, so the field must be cut to
// the 31 a's rather than keep half of é.
TEST_F(MetadataOutFieldsTest, LongFieldsAreCutToWhatIptcHoldsWithoutSplittingACharacter) {
    const QString photo = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    QByteArray file = ReadBytes(photo);
    TMetadataSettings settings;
    settings.Keep = TMetadataKeep::None;
    // 31 bytes of ASCII, then a two-byte letter that would end past By-line's 32 bytes.
    settings.Artist = QString(31, QLatin1Char('a')) + QStringLiteral("é and more");
    QString error;
    ASSERT_TRUE(WriteOutputMetadata(file, TPicFormat::Jpeg, photo, settings, kPixels, &error));
    const QString out = Scratch(QStringLiteral("long.jpg"));
    WriteBytes(out, file);
    const QJsonObject tags = ExifTool(out);
    EXPECT_EQ(Text(tags, "IPTC:By-line"), QString(31, QLatin1Char('a')));
    // The full text, é included, must still appear in XMP.
    EXPECT_EQ(Text(tags, "XMP-dc:Creator"), settings.Artist) << "XMP has no such limit";
    EXPECT_FALSE(tags.contains(QStringLiteral("ExifTool:Warning")))
        << Text(tags, "ExifTool:Warning").toStdString();
}

// An encoder's PNG carries text chunks of the owner's name and a place; the output must not keep
// them when Keep is None.
TEST_F(MetadataOutFieldsTest, TextsAnEncoderCopiedIntoAPngDoNotGoOut) {
    const QString photo = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    const QString encoded = Scratch(QStringLiteral("encoded.png"));
    WritePattern(encoded, kPixels.width(), kPixels.height());
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-PNG:Author=") + kOwner,
             QStringLiteral("-PNG:Comment=Taken at home, Munich"), encoded});
    // Confirms the chunks were really written, so their absence later is due to the function.
    ASSERT_EQ(Text(ExifTool(encoded), "PNG:Author"), kOwner);
    QByteArray file = ReadBytes(encoded);
    TMetadataSettings settings;
    settings.Keep = TMetadataKeep::None;
    settings.Artist = QStringLiteral("Jane Doe");
    QString error;
    ASSERT_TRUE(WriteOutputMetadata(file, TPicFormat::Png, photo, settings, kPixels, &error))
        << error.toStdString();
    const QString out = Scratch(QStringLiteral("out.png"));
    WriteBytes(out, file);
    const QJsonObject tags = ExifTool(out);
    // The user's artist still goes out, through XMP, rather than through the removed chunk.
    EXPECT_EQ(KeysMatching(tags, QRegularExpression(QStringLiteral("^PNG:(Author|Comment)$"))), "");
    EXPECT_EQ(Text(tags, "XMP-dc:Creator"), settings.Artist);
}

TEST_F(MetadataOutFieldsTest, ThePhotosLatin1IptcReadsRightBesideOurUtf8) {
    const QString photo = Scratch(QStringLiteral("latin1.jpg"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    // An older program's IPTC: Latin-1 bytes and no character set.
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-charset"), QStringLiteral("iptc=Latin"),
             QStringLiteral("-IPTC:Caption-Abstract=Brücke über den Fluss"), photo});
    QByteArray file = ReadBytes(photo);
    TMetadataSettings settings;
    settings.Copyright = QStringLiteral("© Jürgen");
    QString error;
    ASSERT_TRUE(WriteOutputMetadata(file, TPicFormat::Jpeg, photo, settings, kPixels, &error))
        << error.toStdString();
    const QString out = Scratch(QStringLiteral("out.jpg"));
    WriteBytes(out, file);
    const QJsonObject tags = ExifTool(out);
    EXPECT_EQ(Text(tags, "IPTC:Caption-Abstract"), QStringLiteral("Brücke über den Fluss"));
    EXPECT_EQ(Text(tags, "IPTC:CopyrightNotice"), settings.Copyright);
}

// Each failing case must return false, leave the bytes untouched and give a full sentence ending
// in a period; a missing photo's path must appear in the message.
TEST_F(MetadataOutFieldsTest, WhatCannotBeDoneIsASentenceAndTheOutputStaysAsItWas) {
    const QString photo = Scratch(QStringLiteral("plain.jpg"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    const QByteArray jpeg = ReadBytes(photo);
    // Never created, so any read of it fails.
    const QString missing = Scratch(QStringLiteral("gone.jpg"));
    struct {
        const char* Name;
        QByteArray File;
        TPicFormat Format;
        QString From;
        TMetadataKeep Keep;
        bool Written;
    } cases[] = {
        {"the photo is gone", jpeg, TPicFormat::Jpeg, missing, TMetadataKeep::All, false},
        {"no photo is needed for none", jpeg, TPicFormat::Jpeg, missing, TMetadataKeep::None, true},
        {"a JPEG said to be a PNG", jpeg, TPicFormat::Png, photo, TMetadataKeep::All, false},
        {"a JPEG cut short", jpeg.left(40), TPicFormat::Jpeg, photo, TMetadataKeep::All, false},
        {"no metadata in HEIF output", jpeg, TPicFormat::Heif, photo, TMetadataKeep::All, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Copied so that the check below can show a failed call changed nothing.
        QByteArray file = c.File;
        TMetadataSettings settings;
        settings.Keep = c.Keep;
        QString error;
        EXPECT_EQ(WriteOutputMetadata(file, c.Format, c.From, settings, kPixels, &error),
                  c.Written);
        if (c.Written) {
            EXPECT_TRUE(error.isEmpty());
            continue;
        }
        // On failure the output must match the bytes passed in, not a partly rewritten file.
        EXPECT_EQ(file, c.File);
        EXPECT_TRUE(error.endsWith(QLatin1Char('.'))) << error.toStdString();
        EXPECT_GT(error.size(), 20) << error.toStdString();
        if (c.From == missing) {
            EXPECT_TRUE(error.contains(missing)) << error.toStdString();
        }
    }
}

// Metadata must be read from HEIF, PNG, WebP and TIFF photos alike; the output is always the
// camera JPEG's bytes.
TEST_F(MetadataOutFieldsTest, PhotosOfEveryFormatTheProgramReadsGiveTheirMetadata) {
    const QString camera = Scratch(QStringLiteral("camera.jpg"));
    WriteCameraPhoto(camera, Scratch(QStringLiteral("thumb.jpg")));
    for (const char* extension : {"heic", "png", "webp", "tif"}) {
        SCOPED_TRACE(extension);
        // The vips tool carries the EXIF, XMP and IPTC it can into each format; exiftool
        // gives a TIFF what vips leaves out there.
        const QString photo = Scratch(QStringLiteral("camera.") + QLatin1String(extension));
        RunTool(QStringLiteral("vips"), {QStringLiteral("copy"), camera, photo});
        if (photo.endsWith(QLatin1String(".tif"))) {
            RunTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                     QStringLiteral("-tagsFromFile"), camera, QStringLiteral("-all:all"), photo});
        }
        for (const bool removeLocation : {false, true}) {
            SCOPED_TRACE(removeLocation ? "location removed" : "location kept");
            // These bytes already hold GPS, so the removed-location round passes only if the
            // function strips the output's own places as well.
            QByteArray file = ReadBytes(camera);
            TMetadataSettings settings;
            settings.RemoveLocation = removeLocation;
            QString error;
            ASSERT_TRUE(
                WriteOutputMetadata(file, TPicFormat::Jpeg, photo, settings, kPixels, &error))
                << error.toStdString();
            const QString out = Scratch(QStringLiteral("out.jpg"));
            WriteBytes(out, file);
            const QJsonObject tags = ExifTool(out);
            EXPECT_EQ(Text(tags, "IFD0:Artist"), kOwner);
            EXPECT_EQ(Text(tags, "XMP-dc:Title"), kTitle);
            EXPECT_EQ(tags.contains(QStringLiteral("GPS:GPSLatitude")), !removeLocation);
            if (removeLocation) {
                EXPECT_EQ(KeysMatching(tags, kPlaceTag), "");
            }
            // A TIFF's own layout describes its strips, not the output's.
            EXPECT_EQ(KeysMatching(tags, QRegularExpression(QStringLiteral(
                                             "^IFD0:(ImageWidth|ImageHeight|BitsPerSample|"
                                             "StripOffsets|StripByteCounts|Compression)$"))),
                      "");
            // The width must be the output's 64 even when copied from a TIFF.
            EXPECT_EQ(Text(tags, "ExifIFD:ExifImageWidth"), QString::number(kPixels.width()));
        }
    }
}

TEST_F(MetadataOutFieldsTest, AnEditorsPiledUpHistoryMakesRoomInAJpeg) {
    // A PNG holds XMP of any size; a JPEG holds 64 KB of it in one segment.
    const QString photo = Scratch(QStringLiteral("edited.png"));
    WritePattern(photo, kPixels.width(), kPixels.height());
    QStringList ancestors;
    // 3000 ids of at least 40 characters each come to about 120 KB, well past one 64 KB JPEG
    // segment.
    for (int i = 0; i < 3000; ++i) {
        ancestors << QStringLiteral("xmp.did:%1").arg(i, 32, 16, QLatin1Char('0'));
    }
    RunTool(QStringLiteral("exiftool"),
            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-sep"),
             QStringLiteral(","), QStringLiteral("-XMP-dc:Title=") + kTitle,
             QStringLiteral("-XMP-photoshop:DocumentAncestors=") + ancestors.join(QLatin1Char(',')),
             photo});
    // Confirms the PNG really holds the oversized XMP before the function sees it.
    ASSERT_GT(ReadBytes(photo).size(), 100000);
    const QString encoded = Scratch(QStringLiteral("encoded.jpg"));
    WritePattern(encoded, kPixels.width(), kPixels.height());
    QByteArray file = ReadBytes(encoded);
    QString error;
    // Default settings are used here, and the title is expected to come through with them.
    ASSERT_TRUE(
        WriteOutputMetadata(file, TPicFormat::Jpeg, photo, TMetadataSettings(), kPixels, &error))
        << error.toStdString();
    const QString out = Scratch(QStringLiteral("out.jpg"));
    WriteBytes(out, file);
    const QJsonObject tags = ExifTool(out);
    EXPECT_EQ(Text(tags, "XMP-dc:Title"), kTitle);
    // The title still arrives while the bulky ancestor list is left out, so the rest of the XMP
    // fits the JPEG.
    EXPECT_FALSE(tags.contains(QStringLiteral("XMP-photoshop:DocumentAncestors")));
}
